/*
 * Holds the shader texts of the built-in effects and hands out one program per key, built on first
 * request. forFilter uses a fixed key for a built-in filter type and a key made of both texts for
 * a custom one; glyph quads have a key of their own. The built-in programs share one vertex text
 * and differ in the fragment text. ShaderProgram::setUniforms fills filter values by name, so a
 * uniform's name in a text and in the filter record must agree.
 */
#include "runtime/graphics/displaylist/render/ShaderProgramCache.h"

#include "base/RuntimeLog.h"
#include "runtime/graphics/displaylist/FilterRecord.h"

#include <algorithm>

namespace tolvan {

namespace {

// Target pixels, y down, to clip space through projectionVector = (w / 2, -h / 2); the
// alpha is the first component of aColor.
const char* kFilterVertex = R"(
attribute vec2 aVertexPosition;
attribute vec2 aTextureCoord;
attribute vec2 aColor;
uniform vec2 projectionVector;
varying vec2 vTextureCoord;
varying vec4 vColor;
const vec2 center = vec2(-1.0, 1.0);
void main(void) {
    gl_Position = vec4((aVertexPosition / projectionVector) + center, 0.0, 1.0);
    vTextureCoord = aTextureCoord;
    vColor = vec4(aColor.x, aColor.x, aColor.x, aColor.x);
})";

// The row vector of the straight colour times the matrix, plus the offset; premultiplied again.
const char* kColourTransform = R"(
precision mediump float;
varying vec2 vTextureCoord;
varying vec4 vColor;
uniform mat4 matrix;
uniform vec4 colorAdd;
uniform sampler2D uSampler;
void main(void) {
    vec4 c = texture2D(uSampler, vTextureCoord);
    if (c.a > 0.0) {
        c.rgb /= c.a;
    }
    vec4 l = clamp(c * matrix + colorAdd, 0.0, 1.0);
    gl_FragColor = vColor * vec4(l.rgb * l.a, l.a);
})";

// Glyphs are white coverage or colour pictures, premultiplied; the tint is the text's colour.
const char* kGlyphs = R"(
precision mediump float;
varying vec2 vTextureCoord;
varying vec4 vColor;
uniform vec4 uTint;
uniform sampler2D uSampler;
void main(void) {
    gl_FragColor = texture2D(uSampler, vTextureCoord) * uTint * vColor;
})";

// One direction per pass: 11 equal samples spread over `blur` pixels.
const char* kBlur = R"(
precision mediump float;
varying vec2 vTextureCoord;
varying vec4 vColor;
uniform vec2 blur;
uniform vec2 uTextureSize;
uniform sampler2D uSampler;
void main(void) {
    vec2 stride = blur / uTextureSize / 5.0;
    vec4 sum = vec4(0.0);
    for (int i = -5; i <= 5; i++) {
        sum += texture2D(uSampler, vTextureCoord + float(i) * stride);
    }
    gl_FragColor = sum / 11.0;
})";

// Alpha gathered along 12 turned directions, 7 steps each, weighted toward the centre; the
// per-fragment turn breaks up the banding of so few directions.
const char* kGlow = R"(
precision highp float;
varying vec2 vTextureCoord;
varying vec4 vColor;
uniform sampler2D uSampler;
uniform float dist;
uniform float angle;
uniform vec4 color;
uniform float alpha;
uniform float blurX;
uniform float blurY;
uniform float strength;
uniform float inner;
uniform float knockout;
uniform float hideObject;
uniform vec2 uTextureSize;
const float PI = 3.14159265358979;
float random(vec3 scale, float seed) {
    return fract(sin(dot(gl_FragCoord.xyz + seed, scale)) * 43758.5453 + seed);
}
void main(void) {
    vec2 px = vec2(1.0 / uTextureSize.x, 1.0 / uTextureSize.y);
    const float linearSamplingTimes = 7.0;
    const float circleSamplingTimes = 12.0;
    vec4 ownColor = texture2D(uSampler, vTextureCoord);
    vec4 curColor;
    float totalAlpha = 0.0;
    float maxTotalAlpha = 0.0;
    float offsetX = dist * cos(angle) * px.x;
    float offsetY = dist * sin(angle) * px.y;
    float cosAngle;
    float sinAngle;
    float offset = PI * 2.0 / circleSamplingTimes * random(vec3(12.9898, 78.233, 151.7182), 0.0);
    float stepX = blurX * px.x / linearSamplingTimes;
    float stepY = blurY * px.y / linearSamplingTimes;
    for (float a = 0.0; a <= PI * 2.0; a += PI * 2.0 / circleSamplingTimes) {
        cosAngle = cos(a + offset);
        sinAngle = sin(a + offset);
        for (float i = 1.0; i <= linearSamplingTimes; i++) {
            curColor = texture2D(uSampler, vec2(vTextureCoord.x + i * stepX * cosAngle - offsetX,
                                                vTextureCoord.y + i * stepY * sinAngle + offsetY));
            totalAlpha += (linearSamplingTimes - i) * curColor.a;
            maxTotalAlpha += (linearSamplingTimes - i);
        }
    }
    ownColor.a = max(ownColor.a, 0.0001);
    ownColor.rgb = ownColor.rgb / ownColor.a;
    float outerGlowAlpha = (totalAlpha / maxTotalAlpha) * strength * alpha * (1.0 - inner)
        * max(min(hideObject, knockout), 1.0 - ownColor.a);
    float innerGlowAlpha = ((maxTotalAlpha - totalAlpha) / maxTotalAlpha) * strength * alpha * inner * ownColor.a;
    ownColor.a = max(ownColor.a * knockout * (1.0 - hideObject), 0.0001);
    vec3 mix1 = mix(ownColor.rgb, color.rgb, innerGlowAlpha / (innerGlowAlpha + ownColor.a));
    vec3 mix2 = mix(mix1, color.rgb, outerGlowAlpha / (innerGlowAlpha + ownColor.a + outerGlowAlpha));
    float resultAlpha = min(ownColor.a + outerGlowAlpha + innerGlowAlpha, 1.0);
    gl_FragColor = vec4(mix2 * resultAlpha, resultAlpha);
})";

} // namespace

// The texts matter only on the first request for a key. A later call returns the cached program
// without comparing them, so a key must always stand for the same pair.
ShaderProgram& ShaderProgramCache::get(const std::string& key, const std::string& vertexSource,
                                       const std::string& fragmentSource)
{
    // A new key gets a null slot here. The program itself lives on the heap, so the reference
    // returned stays good while other keys are added, until clear().
    std::unique_ptr<ShaderProgram>& slot = programs_[key];
    if (!slot)
        slot = std::make_unique<ShaderProgram>(vertexSource, fragmentSource);
    return *slot;
}

ShaderProgram& ShaderProgramCache::forGlyphs() { return get("glyphs", kFilterVertex, kGlyphs); }

// Null only for a type without a program. A custom filter whose texts were refused or failed still
// gets an object, so the caller must check valid() before drawing.
ShaderProgram* ShaderProgramCache::forFilter(const FilterRecord& filter)
{
    switch (filter.type) {
    // The shader computes c * matrix, so each output channel is the dot product of the colour with
    // one column: the first four floats of the uploaded matrix weigh r, g, b and a into red.
    case FilterRecord::ColourTransform: return &get("colorTransform", kFilterVertex, kColourTransform);
    // Samples lie at -5 to 5 strides of blur / 5 pixels: a blur of 10 reads every 2 pixels, up to
    // 10 on either side. With both components set they follow a diagonal, not a box.
    case FilterRecord::Blur: return &get("blur", kFilterVertex, kBlur);
    // The weights fall from 6 at the first step to 0 at the seventh, and the sum is divided by the
    // total weight, so full coverage gives 1 before strength and alpha apply.
    case FilterRecord::Glow: return &get("glow", kFilterVertex, kGlow);
    case FilterRecord::Custom: break;
    default: return nullptr;
    }
    // Both texts in the key: two custom filters share a program only when both texts agree.
    const std::string key = "custom\n" + filter.vertexSource + '\0' + filter.fragmentSource;
    // The prefix keeps custom keys apart from the built-in ones, and the zero byte marks where the
    // first text ends: without it "ab" + "c" and "a" + "bc" would share a program.
    std::unique_ptr<ShaderProgram>& slot = programs_[key];
    if (!slot) {
        const size_t longest = std::max(filter.vertexSource.size(), filter.fragmentSource.size());
        if (longest > kMaxSourceLength) {
            runtimeLog(LogLevel::Error, "filter custom: shader source of %zu bytes refused (limit %zu)", longest,
                       kMaxSourceLength);
            // An empty program fills the slot, so the next request for these texts finds it and
            // neither logs nor tries again.
            slot = std::make_unique<ShaderProgram>();
        } else {
            slot = std::make_unique<ShaderProgram>(filter.vertexSource, filter.fragmentSource);
        }
    }
    return slot.get();
}

} // namespace tolvan
