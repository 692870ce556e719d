#version 450
// Places a mesh instance in the world and passes what the shading needs.

layout(binding = 0) uniform UniformBlock {
    mat4 model;
    mat4 view;
    mat4 proj;
} ubo;

layout(location = 0) in vec3 inPos;
layout(location = 1) in vec3 inNormal;
layout(location = 2) in vec2 inTexCoord;
layout(location = 3) in vec3 instPosition;
layout(location = 4) in vec3 instColor;
layout(location = 5) in vec3 instScale;
layout(location = 6) in vec3 instAxis;
layout(location = 7) in float instAngle;
layout(location = 8) in uint instSelected;

layout(location = 0) out vec3 fragColor;
layout(location = 1) out vec3 fragNormal; // camera space; zero means unlit
layout(location = 2) out vec2 fragTexCoord;
layout(location = 3) flat out uint fragSelected;

// Rotation by angle about axis. The axis is the unnormalised cross product of +z with the
// direction, so it vanishes for directions along z: no turn for +z, a half turn for -z.
vec3 turn(vec3 v, vec3 axis, float angle) {
    float len = length(axis);
    if (len < 1e-6) {
        if (cos(angle) < 0.0)
            return vec3(v.x, -v.y, -v.z); // half turn about x
        return v;
    }
    vec3 k = axis / len;
    float c = cos(angle);
    float s = sin(angle);
    return v * c + cross(k, v) * s + k * dot(k, v) * (1.0 - c);
}

void main() {
    vec3 world = turn(inPos * instScale, instAxis, instAngle) + instPosition;
    mat4 modelView = ubo.view * ubo.model;
    gl_Position = ubo.proj * modelView * vec4(world, 1.0);
    // Normals of a stretched mesh scale inversely.
    vec3 normal = turn(inNormal / max(abs(instScale), vec3(1e-6)), instAxis, instAngle);
    fragNormal = mat3(modelView) * normal;
    fragColor = instColor;
    fragTexCoord = inTexCoord;
    fragSelected = instSelected;
}
