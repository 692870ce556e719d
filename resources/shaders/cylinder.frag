#version 450
// The open cylinder under the pixel, as its mesh showed it from outside: the near side of its
// wall between the two ends, with exact outline (each sample tested on its own), depth and
// normal, and the same headlight shading as every surface.

layout(constant_id = 0) const int SAMPLES = 1;

// The quad lies at the front of the surface, so the surface's depth is never less than the
// quad's: the depth test can still leave out hidden pixels before they are shaded.
layout(depth_greater) out float gl_FragDepth;

layout(location = 0) in vec2 fragPoint;
layout(location = 1) flat in vec3 fragColor;
layout(location = 2) flat in vec3 fragStart;
layout(location = 3) flat in vec4 fragAxis;
layout(location = 4) flat in float fragRadius;
layout(location = 5) flat in vec2 fragDepth;
layout(location = 6) in vec2 fragOnQuad;
layout(location = 7) flat in vec2 fragStraight;

layout(location = 0) out vec4 outColor;

const float AMBIENT = 0.25;
const vec3 KEY_LIGHT = vec3(-0.57735, 0.57735, 0.57735);
const float SHININESS = 48.0;
const float HIGHLIGHT = 0.45;

// The standard sample positions within a pixel, for 1, 2, 4 and 8 samples.
const vec2 POSITIONS[15] = vec2[](
    vec2(0.5, 0.5),
    vec2(0.75, 0.75), vec2(0.25, 0.25),
    vec2(0.375, 0.125), vec2(0.875, 0.375), vec2(0.125, 0.625), vec2(0.625, 0.875),
    vec2(0.5625, 0.3125), vec2(0.4375, 0.6875), vec2(0.8125, 0.5625), vec2(0.3125, 0.1875),
    vec2(0.1875, 0.8125), vec2(0.0625, 0.4375), vec2(0.6875, 0.9375), vec2(0.9375, 0.0625));

vec3 shade(vec3 base, vec3 n) {
    float diffuse = max(n.z, 0.0);
    vec3 halfway = normalize(KEY_LIGHT + vec3(0.0, 0.0, 1.0));
    float specular = HIGHLIGHT * pow(max(dot(n, halfway), 0.0), SHININESS);
    return base * (AMBIENT + (1.0 - AMBIENT) * diffuse) + vec3(specular);
}

// Where the viewer's ray through `point` (along -z) meets the wall's outer side first: its
// camera space z, and the outward normal. False when it misses or passes beyond an end.
bool hit(vec2 point, out float z, out vec3 normal) {
    vec3 w = fragAxis.xyz;
    vec3 q = vec3(point, 0.0) - fragStart;
    vec3 e = vec3(0.0, 0.0, 1.0);
    vec3 qp = q - dot(q, w) * w;
    vec3 ep = e - w.z * w;
    float a = dot(ep, ep);
    if (a < 1e-8)
        return false; // seen end-on: the open wall shows nothing
    float b = dot(qp, ep);
    float c = dot(qp, qp) - fragRadius * fragRadius;
    float disc = b * b - a * c;
    if (disc < 0.0)
        return false;
    z = (-b + sqrt(disc)) / a; // the nearer of the two crossings
    vec3 rel = q + z * e;
    float s = dot(rel, w);
    if (s < 0.0 || s > fragAxis.w)
        return false;
    normal = (rel - s * w) / fragRadius;
    return true;
}

void main() {
    vec2 dx = dFdx(fragPoint);
    vec2 dy = dFdy(fragPoint);
    float z;
    vec3 n;
    bool centre = hit(fragPoint, z, n);
    int first = SAMPLES == 1 ? 0 : SAMPLES == 2 ? 1 : SAMPLES == 4 ? 3 : SAMPLES == 8 ? 7 : -1;
    int mask = 0;
    // Well inside the straight part of the outline every sample is covered: most pixels of a
    // bond need no test of their own samples.
    float pixel = max(length(dx), length(dy));
    bool inner = centre && abs(fragOnQuad.y) < fragStraight.y - pixel &&
                 abs(fragOnQuad.x) < fragStraight.x - pixel;
    if (first < 0 || inner) {
        mask = centre ? -1 : 0;
    } else {
        for (int s = 0; s < SAMPLES; ++s) {
            float zs;
            vec3 ns;
            vec2 p = fragPoint + dx * (POSITIONS[first + s].x - 0.5) +
                     dy * (POSITIONS[first + s].y - 0.5);
            if (hit(p, zs, ns)) {
                mask |= 1 << s;
                if (!centre) { // a pixel whose centre misses shows its first covered sample
                    z = zs;
                    n = ns;
                    centre = true;
                }
            }
        }
    }
    if (mask == 0)
        discard;
    float depth = z * fragDepth.x + fragDepth.y;
    if (depth < 0.0 || depth > 1.0)
        discard; // beyond the near or far plane
    gl_SampleMask[0] = mask;
    gl_FragDepth = depth;
    outColor = vec4(shade(fragColor, normalize(n)), 1.0);
}
