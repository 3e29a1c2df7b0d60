#pragma once
// A real JavaScriptCore context over headless GL for the WebGL and image tests: the screen GL
// context at a fixed size with canvas pixels mapped one to one, the residency cache and the
// image registry in the graphics environment, the WebGL classes on tolvan_native, and a small
// script class for images (the real one belongs to the canvas bindings).

#include "runtime/core/ScriptRegistry.h"
#include "runtime/core/tests/support/ScriptTesting.h"
#include "runtime/graphics/gl/GLContext.h"
#include "runtime/graphics/gl/tests/support/HeadlessGL.h"
#include "runtime/graphics/webgl/ImageCache.h"

#include <memory>
#include <string>
#include <vector>

namespace tolvan {
class Image;
}

namespace tolvan::test {

class WebGLTest : public HeadlessGLTest {
protected:
    static constexpr int kWidth = 64;
    static constexpr int kHeight = 64;

    void SetUp() override;
    void TearDown() override;

    JSValueRef run(const std::string& source);
    double runNumber(const std::string& source) { return jsValueToNumber(context, run(source)); }
    std::string runString(const std::string& source) { return jsValueToStdString(context, run(source)); }
    bool runBool(const std::string& source) { return jsValueToBool(context, run(source)); }
    // Makes `image` the script global `name` (with the test's Image class).
    void exposeImage(Image* image, const std::string& name);
    // A pixel of the screen's colour storage, read in the screen context.
    Rgba screenPixel(int x, int y);

    LogCapture log;
    RecordingHost host;
    ScriptBindingTable bindings;
    std::unique_ptr<ScriptEngine> engine;
    JSGlobalContextRef context = nullptr;
    std::unique_ptr<GLContext> screen;
    std::unique_ptr<ImageCache> imageCache;
};

// RGBA pixels of a width x height image, each quadrant one colour: top-left, top-right,
// bottom-left, bottom-right (top = first rows).
std::vector<uint8_t> quadrantImage(int width, int height, Rgba topLeft, Rgba topRight, Rgba bottomLeft,
                                   Rgba bottomRight);
// Writes RGBA pixels as a PNG or JPEG file.
void writeImageFile(const std::string& path, const std::vector<uint8_t>& rgba, int width, int height, bool jpeg);
// The script source of a program that draws a textured or single-coloured quad over the
// viewport: `gl` must exist; it defines drawQuad(texture or null, [r,g,b,a], z).
extern const char* const kQuadScript;

// A script class for Image objects: `new tolvan_native.Image()`, load(path), loadData(url),
// and width / height / complete.
void registerTestImageClass(JSContextRef context, JSObjectRef target);

} // namespace tolvan::test
