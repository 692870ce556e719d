#version 450
// A bond as a cylinder impostor: one quad facing the viewer, along the cylinder's outline from
// end to end; the fragment shader finds the surface under each pixel.

layout(binding = 0) uniform UniformBlock {
    mat4 model;
    mat4 view;
    mat4 proj;
} ubo;

layout(location = 0) in vec3 inPos; // quad corner, x and y in -1..1
layout(location = 1) in vec3 inNormal;
layout(location = 2) in vec2 inTexCoord;
layout(location = 3) in vec3 instPosition;
layout(location = 4) in vec3 instColor;
layout(location = 5) in vec3 instScale; // radius, radius, length
layout(location = 6) in vec3 instAxis;
layout(location = 7) in float instAngle;
layout(location = 8) in uint instSelected;

layout(location = 0) out vec2 fragPoint; // camera space x and y of the pixel
layout(location = 1) flat out vec3 fragColor;
layout(location = 2) flat out vec3 fragStart;  // camera space start of the axis
layout(location = 3) flat out vec4 fragAxis;   // camera space unit axis, length
layout(location = 4) flat out float fragRadius;
layout(location = 5) flat out vec2 fragDepth; // window depth = z * x + y
// Where the pixel lies on the quad: along the axis from the middle and across it, camera space
// units, and how far along the outline is straight (the ends' ellipses left out).
layout(location = 6) out vec2 fragOnQuad;
layout(location = 7) flat out vec2 fragStraight; // half length, radius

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
    mat4 modelView = ubo.view * ubo.model;
    float radius = instScale.x;
    float len = instScale.z;
    vec3 dir = normalize(mat3(modelView) * turn(vec3(0.0, 0.0, 1.0), instAxis, instAngle));
    vec3 start = (modelView * vec4(instPosition, 1.0)).xyz;
    vec3 end = start + dir * len;
    // On the screen: along the axis from one end to the other, a radius further at each, and a
    // radius to either side; an axis seen end-on shows a square around it.
    vec2 along = end.xy - start.xy;
    float shown = length(along);
    along = shown > 1e-6 * max(len, 1.0) ? along / shown : vec2(1.0, 0.0);
    vec2 across = vec2(-along.y, along.x);
    vec2 middle = (start.xy + end.xy) * 0.5;
    vec2 point = middle + along * inPos.x * (0.5 * shown + radius) + across * inPos.y * radius;
    vec4 corner = ubo.proj * vec4(point, max(start.z, end.z) + radius, 1.0);
    corner.z = clamp(corner.z, 0.0, 1.0); // see sphere.vert
    gl_Position = corner;
    fragPoint = point;
    fragColor = instColor;
    fragStart = start;
    fragAxis = vec4(dir, len);
    fragRadius = radius;
    fragDepth = vec2(ubo.proj[2][2], ubo.proj[3][2]);
    fragOnQuad = vec2(inPos.x * (0.5 * shown + radius), inPos.y * radius);
    fragStraight = vec2(0.5 * shown - radius * abs(dir.z), radius);
}
