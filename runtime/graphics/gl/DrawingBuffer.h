#pragma once
// A tiny presenter: copies one texture (the colour target of a canvas or WebGL context that
// draws offscreen) onto a GL context's default framebuffer with a full-viewport quad, once per
// frame in which something was drawn.

#include <cstdint>

namespace tolvan {

class GLContextBase;

class DrawingBuffer {
public:
    explicit DrawingBuffer(GLContextBase* context);
    ~DrawingBuffer();
    DrawingBuffer(const DrawingBuffer&) = delete;
    DrawingBuffer& operator=(const DrawingBuffer&) = delete;

    // Compiles one shader; 0 (logged with at most 200 bytes of the compiler's log) on failure.
    static uint32_t createShader(uint32_t type, const char* source);
    // The quad's vertex shader (a_position, a_coord to v_coord), for other textured quads.
    static const char* vertexShaderSource();

    bool init();
    // `topRowFirst`: the texture holds its top row first (a 2D canvas), not GL's bottom row.
    void bindTexture(uint32_t texture, bool topRowFirst = false);
    void draw();

    uint32_t texture() const { return texture_; }
    uint32_t program() const { return program_; }

private:
    GLContextBase* context_;
    uint32_t texture_ = 0;
    bool topRowFirst_ = false;
    uint32_t program_ = 0;
    uint32_t vertexShader_ = 0;
    uint32_t fragmentShader_ = 0;
    uint32_t vertexBuffer_ = 0;
    int32_t positionLocation_ = -1;
    int32_t coordLocation_ = -1;
};

} // namespace tolvan
