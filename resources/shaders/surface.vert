#version 450
// A translucent surface's corner: placed like the atoms, its normal turned into camera space.

layout(binding = 0) uniform UniformBlock {
    mat4 model;
    mat4 view;
    mat4 proj;
} ubo;

layout(location = 0) in vec3 inPos;
layout(location = 1) in vec3 inNormal;
layout(location = 2) in vec4 inColor;

layout(location = 0) out vec4 fragColor;
layout(location = 1) out vec3 fragNormal; // camera space

void main() {
    mat4 modelView = ubo.view * ubo.model;
    gl_Position = ubo.proj * modelView * vec4(inPos, 1.0);
    fragColor = inColor;
    fragNormal = mat3(modelView) * inNormal; // turns and moves only
}
