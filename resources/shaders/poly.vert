#version 450
// Selection rectangle and outline: panel unit coordinates are clip coordinates, in front of all.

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
layout(location = 1) out vec3 fragNormal;
layout(location = 2) out vec2 fragTexCoord;
layout(location = 3) flat out uint fragSelected;

void main() {
    gl_Position = vec4(instPosition + instScale * inPos, 1.0);
    fragColor = instColor;
    fragNormal = vec3(0.0); // drawn in its own colour, unlit
    fragTexCoord = inTexCoord;
    fragSelected = 0u;
}
