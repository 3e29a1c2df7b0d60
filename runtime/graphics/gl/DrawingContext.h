#pragma once
// How a GL context sees the canvas or WebGL context that draws with it: the owner keeps its
// viewport and scissor boxes here (in canvas units) and the GL context only reads them.

#include <cstdint>
#include <memory>

namespace tolvan {

struct DrawingBox {
    int32_t x = 0, y = 0, width = 0, height = 0;
};

class DrawingContext {
public:
    explicit DrawingContext(bool isWebGL) : isWebGL(isWebGL) {}
    virtual ~DrawingContext() = default;

    // A 2D canvas turns its recorded drawing into GL work on the screen here, once per frame.
    virtual void flushToScreen() {}
    // Makes the GL context this context draws with current (attaching it first, as its first
    // operation would), so that another canvas can copy itself into the texture this context
    // has bound; false when there is none to draw with.
    virtual bool makeDrawingCurrent() { return false; }

    // A record that names this context elsewhere and must end with it (the GL batch's target):
    // the context owns it, so the name goes when the context goes.
    class Registration {
    public:
        virtual ~Registration() = default;
    };
    std::unique_ptr<Registration> batchTarget;

    DrawingBox viewport;
    DrawingBox scissorBox;
    const bool isWebGL;
};

} // namespace tolvan
