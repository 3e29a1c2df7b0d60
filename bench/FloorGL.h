#pragma once
// What the plain GL floors of the bench pages share: shader programs and textures as owned
// objects, the quads' element indices, vertex attributes at buffer offsets, and the labels'
// white coverage texture. Plain OpenGL ES calls only, with the benchmark's context current.

#include <epoxy/gl.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace tolvan::bench {

// The labels' texture: ten cells of "Score 12340" at 12px, about 66 pixels wide each.
constexpr int kLabels = 10;
constexpr int kLabelWidth = 66;
constexpr int kLabelHeight = 14;

// Pixel positions go to clip space with y down, as a canvas of 800x600.
inline const char* const kTexturedVertex =
    "attribute vec2 a_pos; attribute vec2 a_uv; attribute vec4 a_colour; varying vec2 v_uv; varying vec4 v_colour;"
    "void main() { v_uv = a_uv; v_colour = a_colour;"
    " gl_Position = vec4(a_pos * vec2(2.0 / 800.0, -2.0 / 600.0) + vec2(-1.0, 1.0), 0.0, 1.0); }";
inline const char* const kTexturedFragment =
    "precision mediump float; varying vec2 v_uv; varying vec4 v_colour; uniform sampler2D u_tex;"
    "void main() { gl_FragColor = texture2D(u_tex, v_uv) * v_colour; }";

struct TexturedVertex {
    float x, y, u, v;
    uint8_t rgba[4];
};

// Four corners of (x, y, w, h), with texture corners (u0, v0)-(u1, v1), in index order.
inline void pushQuad(std::vector<TexturedVertex>& out, float x, float y, float w, float h, float u0, float v0,
                     float u1, float v1)
{
    out.push_back({x, y, u0, v0, {255, 255, 255, 255}});
    out.push_back({x + w, y, u1, v0, {255, 255, 255, 255}});
    out.push_back({x, y + h, u0, v1, {255, 255, 255, 255}});
    out.push_back({x + w, y + h, u1, v1, {255, 255, 255, 255}});
}

inline GLuint compileShader(GLenum type, const char* source)
{
    GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    return shader;
}

// Attributes: 0 a_pos, 1 a_uv or a_local, 2 a_colour.
struct Program {
    Program(const char* vertex, const char* fragment)
    {
        vs = compileShader(GL_VERTEX_SHADER, vertex);
        fs = compileShader(GL_FRAGMENT_SHADER, fragment);
        id = glCreateProgram();
        glAttachShader(id, vs);
        glAttachShader(id, fs);
        glBindAttribLocation(id, 0, "a_pos");
        glBindAttribLocation(id, 1, "a_uv");
        glBindAttribLocation(id, 1, "a_local");
        glBindAttribLocation(id, 2, "a_colour");
        glLinkProgram(id);
    }
    ~Program()
    {
        glDeleteProgram(id);
        glDeleteShader(vs);
        glDeleteShader(fs);
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    GLuint id = 0, vs = 0, fs = 0;
};

// Sampled nearest: every quad of the floors lands one texel on one pixel.
struct Texture {
    Texture(int width, int height, const std::vector<uint8_t>& texels)
    {
        glGenTextures(1, &id);
        glBindTexture(GL_TEXTURE_2D, id);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    ~Texture() { glDeleteTextures(1, &id); }
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    GLuint id = 0;
};

// White glyph-like coverage for the labels, premultiplied: a stripe pattern of about the ink a
// 12px label has.
inline std::vector<uint8_t> labelTexels()
{
    std::vector<uint8_t> texels(size_t(kLabelWidth * kLabelHeight * kLabels) * 4);
    for (int y = 0; y < kLabelHeight * kLabels; ++y)
        for (int x = 0; x < kLabelWidth; ++x) {
            const int row = y % kLabelHeight;
            const uint8_t ink = (row >= 3 && row <= 11 && (x % 7) < 2 + (y / kLabelHeight) % 3) ? 255 : 0;
            std::memset(&texels[size_t(y * kLabelWidth + x) * 4], ink, 4);
        }
    return texels;
}

// The vertex buffer, bound for the frames' uploads, and the element indices of `quads` quads of
// four corners each (two triangles), uploaded once; the vertex attributes are turned off again
// when they go.
struct QuadBuffers {
    explicit QuadBuffers(int quads)
    {
        glGenBuffers(1, &vertices);
        glGenBuffers(1, &indices);
        std::vector<uint16_t> elements;
        elements.reserve(size_t(quads) * 6);
        for (int q = 0; q < quads; ++q) {
            const auto base = uint16_t(q * 4);
            for (uint16_t corner : {0, 1, 2, 2, 1, 3})
                elements.push_back(uint16_t(base + corner));
        }
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(elements.size() * sizeof(uint16_t)), elements.data(),
                     GL_STATIC_DRAW);
        glBindBuffer(GL_ARRAY_BUFFER, vertices);
    }
    ~QuadBuffers()
    {
        for (GLuint index : {0u, 1u, 2u})
            glDisableVertexAttribArray(index);
        glDeleteBuffers(1, &vertices);
        glDeleteBuffers(1, &indices);
    }
    QuadBuffers(const QuadBuffers&) = delete;
    QuadBuffers& operator=(const QuadBuffers&) = delete;

    GLuint vertices = 0, indices = 0;
};

// The pages' screen: the whole 800x600 viewport, premultiplied blending, cleared to #202020;
// `textured` samples texture unit 0 and is in use.
inline void prepareScreen(int width, int height, const Program& textured)
{
    glViewport(0, 0, width, height);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glClearColor(0x20 / 255.0f, 0x20 / 255.0f, 0x20 / 255.0f, 1.0f);
    glUseProgram(textured.id);
    glUniform1i(glGetUniformLocation(textured.id, "u_tex"), 0);
}

inline void attribute(GLuint index, GLint size, GLenum type, GLboolean normalised, GLsizei stride, size_t offset)
{
    glEnableVertexAttribArray(index);
    glVertexAttribPointer(index, size, type, normalised, stride, reinterpret_cast<const void*>(offset));
}

// The textured program's attributes over TexturedVertex records from `base` bytes on.
inline void texturedAttributes(size_t base)
{
    attribute(0, 2, GL_FLOAT, GL_FALSE, sizeof(TexturedVertex), base + offsetof(TexturedVertex, x));
    attribute(1, 2, GL_FLOAT, GL_FALSE, sizeof(TexturedVertex), base + offsetof(TexturedVertex, u));
    attribute(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(TexturedVertex), base + offsetof(TexturedVertex, rgba));
}

} // namespace tolvan::bench
