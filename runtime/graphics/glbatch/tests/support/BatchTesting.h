#pragma once
// A GL batch over headless GL for the glbatch tests: the screen GL context (16 x 16), a real
// JavaScriptCore context with the WebGL, canvas and batch classes on tolvan_native, one
// GLBatch, a WebGL context on the screen and an offscreen 2D context registered with it, and
// a builder of command words.

#include "runtime/core/ScriptRegistry.h"
#include "runtime/core/tests/support/ScriptTesting.h"
#include "runtime/graphics/gl/GLContext.h"
#include "runtime/graphics/gl/tests/support/HeadlessGL.h"
#include "runtime/graphics/glbatch/BatchCommands.h"

#include <bit>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace tolvan {
class CanvasContext2D;
class GLBatch;
class WebGLRenderingContext;
} // namespace tolvan

namespace tolvan::test {

// Command words as the script writer lays them out.
struct Words {
    std::vector<uint32_t> words;

    Words& op(uint32_t code, std::initializer_list<uint32_t> args = {})
    {
        words.push_back(code);
        words.insert(words.end(), args);
        return *this;
    }
    Words& floats(std::initializer_list<float> values)
    {
        for (float value : values)
            words.push_back(std::bit_cast<uint32_t>(value));
        return *this;
    }
    // The UTF-8 bytes, a NUL and padding to a whole word.
    Words& text(const std::string& value)
    {
        std::vector<uint8_t> bytes(value.begin(), value.end());
        bytes.resize(value.size() / 4 * 4 + 4, 0);
        for (size_t i = 0; i < bytes.size(); i += 4)
            words.push_back(uint32_t(bytes[i]) | uint32_t(bytes[i + 1]) << 8 | uint32_t(bytes[i + 2]) << 16
                            | uint32_t(bytes[i + 3]) << 24);
        return *this;
    }
    Words& clearTo(float r, float g, float b)
    {
        op(batch::webgl::clearColor).floats({r, g, b, 1});
        return op(batch::webgl::clear, {0x4000});
    }
};

class BatchTest : public HeadlessGLTest {
protected:
    static constexpr int kSize = 16;

    void SetUp() override;
    void TearDown() override;

    JSValueRef run(const std::string& source);
    std::string runString(const std::string& source) { return jsValueToStdString(context, run(source)); }
    // Runs the words as one batch of `count` words (all of them when negative).
    void runWords(const Words& words, int64_t count = -1);
    Rgba screenPixel(int x, int y);
    // Log lines written since the last call.
    std::vector<std::string> newLogLines();

    LogCapture log;
    size_t seenLines = 0;
    RecordingHost host;
    ScriptBindingTable bindings;
    std::vector<ScriptRegistration> registrations;
    std::unique_ptr<ScriptEngine> engine;
    JSGlobalContextRef context = nullptr;
    std::unique_ptr<GLContext> screen;
    GLBatch* batch = nullptr;
    WebGLRenderingContext* webgl = nullptr;
    CanvasContext2D* canvas = nullptr;
    uint32_t webglId = 0;
    uint32_t canvasId = 0;
};

} // namespace tolvan::test
