/*
 * Holds the GLSL text of both stages as string bodies with no version line, so kHeader has to come
 * first: it also defines UNIFORMARRAY_SIZE, which sizes `frag`. Option defines placed between
 * header and body pick one fragment main at compile time, testing FAST_SOLID, then FAST_CIRCLE,
 * then FAST_IMAGE, with the general shader as the fallback. The fast variants never read the
 * scissor slots, and FAST_IMAGE also skips the texType conversion, so its texels must already be
 * premultiplied. The frag[n] macros repeat the Slot enum by hand, and the numbers compared with
 * shaderType repeat Type; change both sides together.
 */
#include "runtime/graphics/vector/VectorShaders.h"

namespace tolvan::vectorshaders {

// Maps view coordinates to clip space, so neither component of viewSize may be zero. With a view
// 100 high, vertex.y = 0 becomes 1 under SCREEN_TARGET and -1 without it; a positive flipY then
// negates whichever result came out. x is treated alike in both cases: 25 of 100 becomes -0.5.
// fpos passes the vertex on before this mapping because the fragment stage multiplies it by
// scissorMat and paintMat, which therefore have to start from view coordinates, not clip space.
// Flipping the output thus leaves gradients and scissors attached to their shapes.
const char* const kVertexBody = R"(
uniform vec2 viewSize;
uniform int flipY;
attribute vec2 vertex;
attribute vec2 tcoord;
attribute vec4 vcolor;
varying vec2 ftcoord;
varying vec2 fpos;
varying vec4 fcolor;

void main(void) {
    ftcoord = tcoord;
    fcolor = vcolor;
    fpos = vertex;
#ifdef SCREEN_TARGET
    float y = 1.0 - 2.0 * vertex.y / viewSize.y;
#else
    float y = 2.0 * vertex.y / viewSize.y - 1.0;
#endif
    if (flipY > 0)
        y = -y;
    gl_Position = vec4(2.0 * vertex.x / viewSize.x - 1.0, y, 0.0, 1.0);
}
)";

// Colours arrive premultiplied. The stroke mask turns the u ramp across a ribbon into
// coverage: 0 at its edges, 1 one fringe inside. A radial gradient between two circles
// follows the HTML canvas rule: the colour at a point is that of the largest w for which the
// point lies on the circle interpolated at w with a radius of at least 0.
const char* const kFragmentBody = R"(
#ifdef GL_FRAGMENT_PRECISION_HIGH
precision highp float;
#else
precision mediump float;
#endif
uniform vec4 frag[UNIFORMARRAY_SIZE];
uniform sampler2D tex;
varying vec2 ftcoord;
varying vec2 fpos;
// The colour of a vertex of a batch of solid fills (premultiplied); white for every other call.
varying vec4 fcolor;

#define scissorMat mat3(frag[0].xyz, frag[1].xyz, frag[2].xyz)
#define paintMat mat3(frag[3].xyz, frag[4].xyz, frag[5].xyz)
#define innerCol frag[6]
#define outerCol frag[7]
#define scissorExt frag[8].xy
#define scissorScale frag[8].zw
#define extent frag[9].xy
#define radius frag[9].z
#define feather frag[9].w
#define strokeMult frag[10].x
#define strokeThr frag[10].y
#define texType int(frag[10].z)
#define shaderType int(frag[10].w)

float roundedBoxDistance(vec2 pt, vec2 ext, float rad) {
    vec2 inner = ext - vec2(rad, rad);
    vec2 d = abs(pt) - inner;
    return min(max(d.x, d.y), 0.0) + length(max(d, 0.0)) - rad;
}

float scissorMask(vec2 p) {
    vec2 sc = abs((scissorMat * vec3(p, 1.0)).xy) - scissorExt;
    sc = vec2(0.5, 0.5) - sc * scissorScale;
    return clamp(sc.x, 0.0, 1.0) * clamp(sc.y, 0.0, 1.0);
}

vec4 sampleTexture(vec2 uv) {
    vec4 color = texture2D(tex, uv);
    if (texType == 1)
        color = vec4(color.rgb * color.a, color.a);
    if (texType == 2)
        color = vec4(color.x);
    return color;
}

// The canvas parameter w of a two-circle radial gradient; w.y is 0 where nothing is painted.
vec2 radialParameter(vec2 p) {
    vec2 centres = extent;
    float r0 = radius;
    float dr = feather - radius;
    float a = dot(centres, centres) - dr * dr;
    float b = dot(p, centres) + r0 * dr;
    float c = dot(p, p) - r0 * r0;
    if (abs(a) < 1e-6) {
        if (abs(b) < 1e-6)
            return vec2(0.0, 0.0);
        float w = c / (2.0 * b);
        return vec2(w, r0 + w * dr >= 0.0 ? 1.0 : 0.0);
    }
    float disc = b * b - a * c;
    if (disc < 0.0)
        return vec2(0.0, 0.0);
    float s = sqrt(disc);
    float w1 = (b + s) / a;
    float w2 = (b - s) / a;
    float hi = max(w1, w2);
    float lo = min(w1, w2);
    if (r0 + hi * dr >= 0.0)
        return vec2(hi, 1.0);
    if (r0 + lo * dr >= 0.0)
        return vec2(lo, 1.0);
    return vec2(0.0, 0.0);
}

#if defined(FAST_SOLID)
// A solid colour, its colour on the vertices, without scissor: most of a game's fills.
void main(void) {
#ifdef EDGE_AA
    float strokeAlpha = min(1.0, (1.0 - abs(ftcoord.x * 2.0 - 1.0)) * strokeMult) * min(1.0, ftcoord.y);
    if (strokeAlpha < strokeThr)
        discard;
#else
    float strokeAlpha = 1.0;
#endif
    gl_FragColor = innerCol * fcolor * strokeAlpha;
}
#elif defined(FAST_CIRCLE)
// A circle of a solid colour, its colour on the vertices: full inside, falling off across the
// pixel its edge crosses, as the fringe of its path would.
void main(void) {
    float coverage = clamp(radius + 0.5 - length(ftcoord), 0.0, 1.0);
    gl_FragColor = innerCol * fcolor * coverage;
}
#elif defined(FAST_IMAGE)
// An image quad without scissor.
void main(void) {
    gl_FragColor = texture2D(tex, ftcoord) * (innerCol.a * fcolor.a);
}
#else
void main(void) {
    vec4 result;
    float scissor = scissorMask(fpos);
#ifdef EDGE_AA
    float strokeAlpha = min(1.0, (1.0 - abs(ftcoord.x * 2.0 - 1.0)) * strokeMult) * min(1.0, ftcoord.y);
    if (strokeAlpha < strokeThr)
        discard;
#else
    float strokeAlpha = 1.0;
#endif
    int type = shaderType;
    if (type == 0) {
        vec2 pt = (paintMat * vec3(fpos, 1.0)).xy;
        float d = clamp((roundedBoxDistance(pt, extent, radius) + feather * 0.5) / feather, 0.0, 1.0);
        result = mix(innerCol, outerCol, d) * strokeAlpha * scissor;
    } else if (type == 1) {
        vec2 pt = (paintMat * vec3(fpos, 1.0)).xy / extent;
        result = sampleTexture(pt) * innerCol * strokeAlpha * scissor;
    } else if (type == 2) {
        result = vec4(1.0, 1.0, 1.0, 1.0);
    } else if (type == 3) {
        result = sampleTexture(ftcoord) * innerCol * scissor;
    } else if (type == 4) {
        vec2 w = radialParameter((paintMat * vec3(fpos, 1.0)).xy);
        result = sampleTexture(vec2(clamp(w.x, 0.0, 1.0), 0.5)) * innerCol * (strokeAlpha * scissor * w.y);
    } else {
        result = sampleTexture(ftcoord) * (innerCol.a * scissor);
    }
    gl_FragColor = result * fcolor;
}
#endif
)";

} // namespace tolvan::vectorshaders
