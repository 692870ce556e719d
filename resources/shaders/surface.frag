#version 450
// A translucent surface, lit like the atoms from the viewer. Drawn twice: first the side facing
// away (lit as seen from inside), then the side facing the viewer over it.

layout(constant_id = 0) const int NEAR_SIDE = 1;

layout(location = 0) in vec4 fragColor;
layout(location = 1) in vec3 fragNormal;

layout(location = 0) out vec4 outColor;

const float AMBIENT = 0.25;
const vec3 KEY_LIGHT = vec3(-0.57735, 0.57735, 0.57735);
const float SHININESS = 48.0;
const float HIGHLIGHT = 0.45;

void main() {
    float len = length(fragNormal);
    vec3 n = len > 1e-6 ? fragNormal / len : vec3(0.0, 0.0, 1.0);
    // Orthographic view: the viewer lies along +z in camera space.
    bool facing = n.z > 0.0;
    if (facing != (NEAR_SIDE == 1))
        discard;
    if (!facing)
        n = -n;
    float diffuse = max(n.z, 0.0);
    vec3 halfway = normalize(KEY_LIGHT + vec3(0.0, 0.0, 1.0));
    float specular = HIGHLIGHT * pow(max(dot(n, halfway), 0.0), SHININESS);
    outColor = vec4(fragColor.rgb * (AMBIENT + (1.0 - AMBIENT) * diffuse) + vec3(specular),
                    fragColor.a);
}
