#version 450
// An atom as a sphere impostor: one quad facing the viewer, just covering the sphere's outline;
// the fragment shader finds the surface under each pixel.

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
layout(location = 5) in vec3 instScale;
layout(location = 6) in vec3 instAxis;
layout(location = 7) in float instAngle;
layout(location = 8) in uint instSelected;

layout(location = 0) out vec2 fragOffset; // across the outline, in radii from the centre
layout(location = 1) flat out vec3 fragColor;
layout(location = 2) flat out uint fragSelected;
layout(location = 3) flat out vec4 fragCenter; // camera space centre and radius
layout(location = 4) flat out vec2 fragDepth;  // window depth = z * x + y
layout(location = 5) flat out mat3 fragToObject; // camera space to the model's axes

void main() {
    mat4 modelView = ubo.view * ubo.model;
    vec3 center = (modelView * vec4(instPosition, 1.0)).xyz;
    float radius = instScale.x;
    // The quad lies at the sphere's front, kept inside the depth range so that it is not clipped
    // away while part of the sphere is still in view.
    vec4 corner = ubo.proj * vec4(center.xy + inPos.xy * radius, center.z + radius, 1.0);
    corner.z = clamp(corner.z, 0.0, 1.0);
    gl_Position = corner;
    fragOffset = inPos.xy;
    fragColor = instColor;
    fragSelected = instSelected;
    fragCenter = vec4(center, radius);
    fragDepth = vec2(ubo.proj[2][2], ubo.proj[3][2]);
    fragToObject = transpose(mat3(modelView)); // turns and moves only
}
