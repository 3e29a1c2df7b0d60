// The floor of the start-up comparison: the least a process can do on this machine before the
// first frame of the small WebGL page is drawn, linked to the same JavaScriptCore and EGL/GLES
// libraries as the runner and to nothing else. It makes a script context and evaluates a tiny
// script while a helper thread starts headless EGL (as the runner does), then makes a GLES 2
// context and a small framebuffer, compiles and links one program, draws one triangle, reads
// one pixel back and prints the page's line. bench/startup/compare.sh runs it beside the
// runner and Chromium; it is never run by the tests.
//
//   bin/startup_floor      exit status 0 when the pixel is the triangle's colour

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>
#include <JavaScriptCore/JavaScript.h>

#include <cstdio>
#include <future>

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;

struct Display {
    EGLDisplay display = EGL_NO_DISPLAY;
    const char* error = nullptr;
};

// What GLPlatform::createHeadless does: Mesa's surfaceless platform, no configuration.
Display startEgl()
{
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getPlatformDisplay)
        return {EGL_NO_DISPLAY, "no eglGetPlatformDisplayEXT"};
    EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr))
        return {EGL_NO_DISPLAY, "cannot open the surfaceless display"};
    if (!eglBindAPI(EGL_OPENGL_ES_API))
        return {EGL_NO_DISPLAY, "no OpenGL ES"};
    return {display, nullptr};
}

bool runScript()
{
    JSGlobalContextRef context = JSGlobalContextCreate(nullptr);
    JSStringRef source = JSStringCreateWithUTF8CString("var frames = 0; frames + 1;");
    JSValueRef exception = nullptr;
    JSValueRef value = JSEvaluateScript(context, source, nullptr, nullptr, 1, &exception);
    const bool ok = value && !exception && JSValueToNumber(context, value, nullptr) == 1;
    JSStringRelease(source);
    JSGlobalContextRelease(context);
    return ok;
}

// The page's first frame: one orange triangle over a blue clear; the pixel at the middle.
bool drawFirstFrame()
{
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kWidth, kHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        return false;
    glViewport(0, 0, kWidth, kHeight);

    // The page's two shaders.
    const struct {
        GLenum type;
        const char* source;
    } shaders[] = {
        {GL_VERTEX_SHADER, "attribute vec2 a_pos; void main() { gl_Position = vec4(a_pos, 0.0, 1.0); }"},
        {GL_FRAGMENT_SHADER, "precision mediump float; void main() { gl_FragColor = vec4(1.0, 0.5, 0.0, 1.0); }"},
    };
    GLuint program = glCreateProgram();
    for (const auto& [type, source] : shaders) {
        GLuint shader = glCreateShader(type);
        glShaderSource(shader, 1, &source, nullptr);
        glCompileShader(shader);
        glAttachShader(program, shader);
    }
    glBindAttribLocation(program, 0, "a_pos");
    glLinkProgram(program);
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked)
        return false;
    glUseProgram(program);

    const GLfloat vertices[] = {-0.8f, -0.8f, 0.8f, -0.8f, 0.0f, 0.8f};
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof vertices, vertices, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);

    glClearColor(0.1f, 0.2f, 0.4f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    unsigned char pixel[4] = {};
    glReadPixels(kWidth / 2, kHeight / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    return pixel[0] == 255 && pixel[2] == 0;
}

} // namespace

int main()
{
    // Mesa's driver loads on the helper thread while this one starts the script engine.
    std::future<Display> egl = std::async(std::launch::async, startEgl);
    const bool scriptRan = runScript();
    const Display display = egl.get();
    if (!scriptRan) {
        std::fputs("startup_floor: the script did not run\n", stderr);
        return 1;
    }
    if (display.error) {
        std::fprintf(stderr, "startup_floor: EGL: %s\n", display.error);
        return 1;
    }
    const EGLint attributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    EGLContext context = eglCreateContext(display.display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
    if (context == EGL_NO_CONTEXT || !eglMakeCurrent(display.display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
        std::fprintf(stderr, "startup_floor: no GLES 2 context: 0x%X\n", eglGetError());
        return 1;
    }
    const bool drawn = drawFirstFrame();
    std::puts(drawn ? "startup first-frame-drawn" : "startup_floor: the triangle is not in the pixel");
    std::fflush(stdout);
    eglMakeCurrent(display.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(display.display, context);
    eglTerminate(display.display);
    return drawn ? 0 : 1;
}
