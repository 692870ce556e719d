#version 450
// Headlight shading with a small highlight; selected atoms carry the selection pattern.

layout(binding = 1) uniform sampler2D selectedTexture;

layout(location = 0) in vec3 fragColor;
layout(location = 1) in vec3 fragNormal;
layout(location = 2) in vec2 fragTexCoord;
layout(location = 3) flat in uint fragSelected;

layout(location = 0) out vec4 outColor;

const float AMBIENT = 0.25;
// The highlight comes from a light above and to the left of the viewer, so a sphere's centre
// shows its own colour unchanged.
const vec3 KEY_LIGHT = vec3(-0.57735, 0.57735, 0.57735);
const float SHININESS = 48.0;
const float HIGHLIGHT = 0.45;
const float PATTERN = 0.65;

void main() {
    vec3 base = fragColor;
    if (fragSelected == 1u)
        base = mix(base, texture(selectedTexture, fragTexCoord).rgb, PATTERN);
    float len = length(fragNormal);
    if (len < 1e-4) {
        outColor = vec4(base, 1.0);
        return;
    }
    vec3 n = fragNormal / len;
    // Orthographic view: the viewer, and the headlight, lie along +z in camera space.
    float diffuse = max(n.z, 0.0);
    vec3 halfway = normalize(KEY_LIGHT + vec3(0.0, 0.0, 1.0));
    float specular = HIGHLIGHT * pow(max(dot(n, halfway), 0.0), SHININESS);
    outColor = vec4(base * (AMBIENT + (1.0 - AMBIENT) * diffuse) + vec3(specular), 1.0);
}
