#version 450
// The sphere under the pixel: exact outline (each sample of the pixel tested on its own), exact
// depth and normal, then the same headlight shading and selection pattern as every surface.

layout(binding = 1) uniform sampler2D selectedTexture;

// The quad lies at the front of the surface, so the surface's depth is never less than the
// quad's: the depth test can still leave out hidden pixels before they are shaded.
layout(depth_greater) out float gl_FragDepth;

layout(constant_id = 0) const int SAMPLES = 1;

layout(location = 0) in vec2 fragOffset;
layout(location = 1) flat in vec3 fragColor;
layout(location = 2) flat in uint fragSelected;
layout(location = 3) flat in vec4 fragCenter;
layout(location = 4) flat in vec2 fragDepth;
layout(location = 5) flat in mat3 fragToObject;

layout(location = 0) out vec4 outColor;

const float AMBIENT = 0.25;
// The highlight comes from a light above and to the left of the viewer, so a sphere's centre
// shows its own colour unchanged.
const vec3 KEY_LIGHT = vec3(-0.57735, 0.57735, 0.57735);
const float SHININESS = 48.0;
const float HIGHLIGHT = 0.45;
const float PATTERN = 0.65;
const float PI = 3.14159265358979;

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

// Where the selection pattern lies on the sphere: longitude and latitude about the model's axes,
// so the pattern turns with the molecule.
vec2 patternCoord(vec3 n) {
    vec3 o = normalize(fragToObject * n);
    float u = atan(o.y, o.x) / (2.0 * PI);
    return vec2(u < 0.0 ? u + 1.0 : u, acos(clamp(o.z, -1.0, 1.0)) / PI);
}

void main() {
    // A pixel whose centre lies just outside the outline shows the rim.
    vec2 xy = fragOffset;
    float d2 = dot(xy, xy);
    if (d2 > 1.0) {
        xy /= sqrt(d2);
        d2 = 1.0;
    }
    vec3 n = vec3(xy, sqrt(1.0 - d2));

    // Slopes first: everything below may leave the pixel out.
    vec2 dx = dFdx(fragOffset);
    vec2 dy = dFdy(fragOffset);
    // Only selected atoms carry the pattern (the same for the whole quad, so its slopes are
    // well defined).
    vec2 uv = vec2(0.0), gx = vec2(0.0), gy = vec2(0.0);
    if (fragSelected == 1u) {
        uv = patternCoord(n);
        // The longitude jumps from 1 to 0 behind the seam: take the slopes from a copy that
        // does not, so the seam picks no coarse mip level.
        gx = dFdx(uv);
        gy = dFdy(uv);
        vec2 seam = vec2(fract(uv.x + 0.5), uv.y);
        vec2 sx = dFdx(seam), sy = dFdy(seam);
        if (abs(sx.x) + abs(sy.x) < abs(gx.x) + abs(gy.x)) {
            gx = sx;
            gy = sy;
        }
    }

    // Each sample of the pixel is covered where it lies inside the outline.
    int first = SAMPLES == 1 ? 0 : SAMPLES == 2 ? 1 : SAMPLES == 4 ? 3 : SAMPLES == 8 ? 7 : -1;
    int mask = 0;
    if (first < 0) {
        mask = dot(fragOffset, fragOffset) <= 1.0 ? -1 : 0;
    } else {
        for (int s = 0; s < SAMPLES; ++s) {
            vec2 p = fragOffset + dx * (POSITIONS[first + s].x - 0.5) +
                     dy * (POSITIONS[first + s].y - 0.5);
            if (dot(p, p) <= 1.0)
                mask |= 1 << s;
        }
    }
    float z = fragCenter.z + fragCenter.w * n.z;
    float depth = z * fragDepth.x + fragDepth.y;
    // Nothing covered, or beyond the near or far plane.
    if (mask == 0 || depth < 0.0 || depth > 1.0)
        discard;
    gl_SampleMask[0] = mask;
    gl_FragDepth = depth;

    vec3 base = fragColor;
    if (fragSelected == 1u)
        base = mix(base, textureGrad(selectedTexture, uv, gx, gy).rgb, PATTERN);
    outColor = vec4(shade(base, n), 1.0);
}
