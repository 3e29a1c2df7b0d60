// The WebGL scene of the frame-rate goal, three ways: 2,000 textured 16x16 quads into an
// 800x600 canvas, one uniform and one draw call each per frame. The floor is the same scene
// as plain OpenGL ES calls; then through the native WebGL context; then from a script through
// the WebGL bindings on JavaScriptCore. Each frame ends with glFinish, so that the figures are
// whole frames. Headless (EGL surfaceless on Mesa).

#include "bench/HeadlessScreen.h"
#include "platform/GLPlatform.h"
#include "runtime/core/ScreenMetrics.h"
#include "runtime/core/ScriptEngine.h"
#include "runtime/core/ScriptEngineHost.h"
#include "runtime/core/ScriptRegistry.h"
#include "runtime/graphics/gl/GLCalls.h"
#include "runtime/graphics/gl/GLContext.h"
#include "runtime/graphics/gl/GraphicsEnvironment.h"
#include "runtime/graphics/webgl/ImageCache.h"
#include "runtime/graphics/webgl/WebGLBindings.h"
#include "runtime/graphics/webgl/WebGLBuffer.h"
#include "runtime/graphics/webgl/WebGLProgram.h"
#include "runtime/graphics/webgl/WebGLRenderingContext.h"
#include "runtime/graphics/webgl/WebGLShader.h"
#include "runtime/graphics/webgl/WebGLTexture.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <memory>
#include <string>
#include <vector>

namespace tolvan {
namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr int kQuads = 2000;

const char* const kVertexShader =
    "attribute vec2 a_pos; uniform vec2 u_offset; varying vec2 v_uv;"
    "void main() { v_uv = a_pos; gl_Position = vec4(a_pos * vec2(32.0 / 800.0, 32.0 / 600.0) + u_offset, 0.0, 1.0); }";
const char* const kFragmentShader =
    "precision mediump float; varying vec2 v_uv; uniform sampler2D u_tex;"
    "void main() { gl_FragColor = texture2D(u_tex, v_uv); }";

// Where quad i goes, in clip space.
void offsetOf(int i, float& x, float& y)
{
    x = -1.0f + float((i * 37) % 784) * 2.0f / 800.0f;
    y = -1.0f + float((i * 53) % 584) * 2.0f / 600.0f;
}

std::vector<uint8_t> texels()
{
    std::vector<uint8_t> data(16 * 16 * 4);
    for (size_t i = 0; i < data.size(); i += 4) {
        data[i] = uint8_t(i);
        data[i + 1] = uint8_t(255 - i);
        data[i + 2] = 128;
        data[i + 3] = 255;
    }
    return data;
}

struct BenchHost : ScriptEngineHost {
    const ScriptBindingTable* scriptBindings() const override
    {
        static const ScriptBindingTable table = {nullptr, webGLScriptRegistrations()};
        return &table;
    }
    bool boolOption(const char*) const override { return false; }
    bool isMiniGame() const override { return false; }
};

struct Headless {
    Headless()
    {
        if (!display.valid())
            return;
        screen = display.context();
        imageCache = std::make_unique<ImageCache>();
        graphicsEnvironment().screen = screen;
        graphicsEnvironment().imageCache = imageCache.get();
    }
    ~Headless()
    {
        graphicsEnvironment() = {};
        imageCache.reset();
    }

    bench::HeadlessScreen display{kWidth, kHeight};
    GLContext* screen = nullptr;
    std::unique_ptr<ImageCache> imageCache;
};

Headless& headless()
{
    static Headless instance;
    return instance;
}

GLuint compile(GLenum type, const char* source)
{
    GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    return shader;
}

void BM_PlainGLES(benchmark::State& state)
{
    if (!headless().screen) {
        state.SkipWithError("no headless GL");
        return;
    }
    headless().screen->makeContextCurrent();
    GLuint program = glCreateProgram();
    GLuint vs = compile(GL_VERTEX_SHADER, kVertexShader), fs = compile(GL_FRAGMENT_SHADER, kFragmentShader);
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    GLuint buffer = 0, texture = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    const float quad[] = {0, 0, 1, 0, 0, 1, 1, 1};
    glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    const auto data = texels();
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 16, 16, 0, GL_RGBA, GL_UNSIGNED_BYTE, data.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glUseProgram(program);
    const GLint pos = glGetAttribLocation(program, "a_pos");
    const GLint offset = glGetUniformLocation(program, "u_offset");
    glEnableVertexAttribArray(GLuint(pos));
    glVertexAttribPointer(GLuint(pos), 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    glViewport(0, 0, kWidth, kHeight);
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT);
        for (int i = 0; i < kQuads; ++i) {
            float x, y;
            offsetOf(i, x, y);
            glUniform2f(offset, x, y);
            glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        }
        glFinish();
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    glDisableVertexAttribArray(GLuint(pos));
    glDeleteTextures(1, &texture);
    glDeleteBuffers(1, &buffer);
    glDeleteProgram(program);
    glDeleteShader(vs);
    glDeleteShader(fs);
}
BENCHMARK(BM_PlainGLES)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_NativeWebGLContext(benchmark::State& state)
{
    if (!headless().screen) {
        state.SkipWithError("no headless GL");
        return;
    }
    WebGLRenderingContext* gl = WebGLRenderingContext::create(false);
    WebGLProgram* program = gl->createProgram();
    WebGLShader* vs = gl->createShader(GL_VERTEX_SHADER);
    WebGLShader* fs = gl->createShader(GL_FRAGMENT_SHADER);
    gl->shaderSource(vs, kVertexShader);
    gl->shaderSource(fs, kFragmentShader);
    gl->compileShader(vs);
    gl->compileShader(fs);
    gl->attachShader(program, vs);
    gl->attachShader(program, fs);
    gl->linkProgram(program);
    WebGLBuffer* buffer = gl->createBuffer();
    gl->bindBuffer(GL_ARRAY_BUFFER, buffer);
    const float quad[] = {0, 0, 1, 0, 0, 1, 1, 1};
    gl->bufferDataBytes(GL_ARRAY_BUFFER, quad, sizeof quad, GL_STATIC_DRAW);
    WebGLTexture* texture = gl->createTexture();
    gl->bindTexture(GL_TEXTURE_2D, texture);
    const auto data = texels();
    gl->texImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 16, 16, 0, GL_RGBA, GL_UNSIGNED_BYTE, data.data(), data.size());
    gl->texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl->texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl->useProgram(program);
    const int32_t pos = gl->getAttribLocation(program, "a_pos");
    const int32_t offset = gl->getUniformLocation(program, "u_offset");
    gl->forward<gl::enableVertexAttribArray>(uint32_t(pos));
    gl->vertexAttribPointer(uint32_t(pos), 2, GL_FLOAT, false, 0, 0);
    gl->viewport(0, 0, kWidth, kHeight);
    for (auto _ : state) {
        gl->forward<gl::clear, WebGLRenderingContext::ForwardRule::Draws>(uint32_t(GL_COLOR_BUFFER_BIT));
        for (int i = 0; i < kQuads; ++i) {
            float x, y;
            offsetOf(i, x, y);
            gl->forward<glUniform2f>(offset, x, y);
            gl->drawArrays(GL_TRIANGLE_STRIP, 0, 4);
        }
        gl->forward<glFlush>();
        glFinish();
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    gl->forward<gl::disableVertexAttribArray>(uint32_t(pos));
    for (NativeObject* object : std::initializer_list<NativeObject*>{program, vs, fs, buffer, texture})
        NativeObject::unref(object);
    NativeObject::unref(gl);
}
BENCHMARK(BM_NativeWebGLContext)->Unit(benchmark::kMillisecond)->UseRealTime();

const char* const kSceneScript = R"(
var gl = tolvan_native.WebGLRenderingContext.create(false);
function shader(type, source) { var s = gl.createShader(type); gl.shaderSource(s, source); gl.compileShader(s); return s; }
var program = gl.createProgram();
gl.attachShader(program, shader(0x8B31, VS));
gl.attachShader(program, shader(0x8B30, FS));
gl.linkProgram(program);
var buffer = gl.createBuffer();
gl.bindBuffer(0x8892, buffer);
gl.bufferData(0x8892, new Float32Array([0, 0, 1, 0, 0, 1, 1, 1]), 0x88E4);
var texture = gl.createTexture();
gl.bindTexture(0x0DE1, texture);
var data = new Uint8Array(16 * 16 * 4);
for (var i = 0; i < data.length; ++i) data[i] = (i * 7) & 255;
gl.texImage2D(0x0DE1, 0, 0x1908, 16, 16, 0, 0x1908, 0x1401, data);
gl.texParameteri(0x0DE1, 0x2801, 0x2600);
gl.texParameteri(0x0DE1, 0x2800, 0x2600);
gl.useProgram(program);
var pos = gl.getAttribLocation(program, 'a_pos');
var offset = gl.getUniformLocation(program, 'u_offset');
gl.enableVertexAttribArray(pos);
gl.vertexAttribPointer(pos, 2, 0x1406, false, 0, 0);
gl.viewport(0, 0, 800, 600);
var xs = new Float32Array(2000), ys = new Float32Array(2000);
for (var q = 0; q < 2000; ++q) { xs[q] = -1 + ((q * 37) % 784) * 2 / 800; ys[q] = -1 + ((q * 53) % 584) * 2 / 600; }
function frame() {
    gl.clear(0x4000);
    for (var q = 0; q < 2000; ++q) {
        gl.uniform2f(offset, xs[q], ys[q]);
        gl.drawArrays(5, 0, 4);
    }
    gl.finish();
}
)";

void BM_ScriptWebGL(benchmark::State& state)
{
    if (!headless().screen) {
        state.SkipWithError("no headless GL");
        return;
    }
    BenchHost host;
    ScriptEngine engine(host);
    engine.createGlobalContext();
    JSGlobalContextRef context = engine.globalContext();
    const std::string setup = std::string("var VS = '") + kVertexShader + "', FS = '" + kFragmentShader + "';"
        + kSceneScript;
    engine.evaluateReporting(setup.c_str(), "bench://scene.js", 1);
    JSStringRef call = JSStringCreateWithUTF8CString("frame()");
    for (auto _ : state) {
        JSValueRef exception = nullptr;
        JSEvaluateScript(context, call, nullptr, nullptr, 1, &exception);
        glFinish();
        if (exception) {
            state.SkipWithError("the scene script threw");
            break;
        }
    }
    JSStringRelease(call);
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    engine.destroy();
}
BENCHMARK(BM_ScriptWebGL)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace tolvan

BENCHMARK_MAIN();
