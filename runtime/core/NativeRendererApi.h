#pragma once
// What the tolvan_native rows of the native display-list renderer call. The graphics
// subsystem installs its renderer here when it is built; until one is installed the rows
// answer as they do without a display list: -1 for sizes and image ids, "0,0" for points,
// the "no displaylist!" and "render root is nullptr" lines. Main thread only.

#include <cstddef>
#include <cstdint>
#include <string>

namespace tolvan {

class NativeRendererApi {
public:
    virtual ~NativeRendererApi() = default;

    virtual void nrInit() = 0;
    virtual void nrResize(float width, float height) = 0;
    virtual void nrUpdate(const uint8_t* buffer, size_t byteLength) = 0;
    virtual void nrUpdateCallbackList(float time) = 0;
    virtual void nrRender() = 0;
    virtual void nrRenderDisplayObject(int64_t id, float a, bool flag, float b, float c, float d, float e) = 0;
    virtual void nrRenderDisplayObject2(int64_t id, float a, float b, bool flag) = 0;
    virtual std::string nrLocalToGlobal(int64_t id, float x, float y) = 0;
    virtual std::string nrGlobalToLocal(int64_t id, float x, float y) = 0;
    virtual void nrGetPixels(int64_t x, int64_t y, int64_t width, int64_t height, uint8_t* target, size_t byteLength) = 0;
    virtual void nrActiveBuffer(int64_t a, int64_t b, int64_t c) = 0;
    virtual double nrAddCustomImageData(const uint8_t* data, size_t byteLength, int64_t a, int64_t b, int64_t c,
                                        int64_t d) = 0;
    virtual void nrSetCustomFont(const std::string& name, const std::string& path) = 0;
    virtual double nrGetTextFieldWidth(int64_t id) = 0;
    virtual double nrGetTextFieldHeight(int64_t id) = 0;
    virtual double nrGetTextWidth(int64_t id) = 0;
    virtual double nrGetTextHeight(int64_t id) = 0;
};

// The installed renderer, or null. The installer keeps ownership and clears it before
// the renderer goes away.
void setNativeRendererApi(NativeRendererApi* api);
NativeRendererApi* nativeRendererApi();

} // namespace tolvan
