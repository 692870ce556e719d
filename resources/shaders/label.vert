#version 450
// One character of an atom label: a cell facing the viewer at the upper right of its atom, in
// front of the atom's surface, sized by the atom. Six vertices a character, no vertex buffer.

layout(binding = 0) uniform UniformBlock {
    mat4 model;
    mat4 view;
    mat4 proj;
} ubo;

layout(location = 0) in vec3 inCenter;
layout(location = 1) in float inRadius;
layout(location = 2) in float inCell;
layout(location = 3) in uint inGlyph;

layout(location = 0) out vec2 fragTexCoord;

// Must match the glyph atlas: GLYPH_COUNT cells side by side, each 7 x 9 font pixels.
const float GLYPH_COUNT = 13.0;
const float CELL_ASPECT = 7.0 / 9.0;
// Cell height, and the label's lower left corner, in atom radii; atoms drawn smaller than
// MIN_RADIUS get the label of an atom of that radius, so that it stays legible.
const float MIN_RADIUS = 0.5;
const float SIZE = 1.1;
const vec2 ANCHOR = vec2(0.45, 0.05);
// How far in front of the atom's centre the label lies, in radii: just before its surface.
const float LIFT = 1.02;

const vec2 CORNERS[6] = vec2[](vec2(0.0, 0.0), vec2(1.0, 0.0), vec2(1.0, 1.0),
                               vec2(0.0, 0.0), vec2(1.0, 1.0), vec2(0.0, 1.0));

void main() {
    vec2 corner = CORNERS[gl_VertexIndex];
    vec4 eye = ubo.view * ubo.model * vec4(inCenter, 1.0);
    float radius = max(inRadius, MIN_RADIUS);
    float height = SIZE * radius;
    vec2 cell = vec2(height * CELL_ASPECT, height);
    eye.xy += ANCHOR * radius + (vec2(inCell, 0.0) + corner) * cell;
    eye.z += LIFT * radius; // the viewer looks down -z
    gl_Position = ubo.proj * eye;
    fragTexCoord = vec2((float(inGlyph) + corner.x) / GLYPH_COUNT, 1.0 - corner.y);
}
