#version 450
// Light strokes edged in dark; everything else of the cell is left out.

layout(binding = 2) uniform sampler2D glyphs;

layout(location = 0) in vec2 fragTexCoord;

layout(location = 0) out vec4 outColor;

void main() {
    vec2 texel = texture(glyphs, fragTexCoord).rg;
    if (texel.g < 0.5)
        discard;
    outColor = vec4(vec3(smoothstep(0.3, 0.7, texel.r)), 1.0);
}
