#pragma once
// The native WebGL 1.0 context behind a script canvas's "webgl" context. It draws either
// straight into the screen GL context or into an offscreen GL context of its own whose colour
// texture the screen presents; it holds counted references to what the script bound, and it
// is the one entry point of every WebGL operation (the script bindings, the GL batch and the
// display-list renderer all call it). Each operation first makes its GL context current.
// GL errors stay in GL for getError; the context adds its own only where WebGL forbids what
// GL would do with client memory. Main thread only.

#include "runtime/core/NativeObject.h"
#include "runtime/core/ScriptValue.h"
#include "runtime/core/TypedArrayView.h"
#include "runtime/graphics/gl/DrawingContext.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tolvan {

class ExtensionRegistry;
class GLContextBase;
class Image;
class WebGLBuffer;
class WebGLExtension;
class WebGLFramebuffer;
class WebGLObject;
class WebGLProgram;
class WebGLRenderbuffer;
class WebGLShader;
class WebGLTexture;

struct WebGLActiveInfo {
    std::string name;
    int32_t size = 0;
    uint32_t type = 0;
};

struct WebGLPrecisionFormat {
    int32_t rangeMin = 0;
    int32_t rangeMax = 0;
    int32_t precision = 0;
};

// What the drawing buffer is, for getContextAttributes.
struct WebGLContextAttributes {
    bool alpha = false;
    bool depth = false;
    bool stencil = false;
    bool antialias = false;
    bool premultipliedAlpha = true;
    bool preserveDrawingBuffer = true;
};

struct WebGLReadPair {
    uint32_t format = 0;
    uint32_t type = 0;
};

class WebGLRenderingContext : public NativeObject, public DrawingContext {
public:
    // isScreen: attach to the screen GL context now and keep one reference for the screen.
    static WebGLRenderingContext* create(bool isScreen);
    ~WebGLRenderingContext() override;
    void ensureJsObject(JSContextRef context) override;

    int webglVersion() const { return 1; }
    // Null chooses: the screen when free and not in mini-game mode, else an own offscreen context.
    void attachGLContext(GLContextBase* context);
    void ensureCurrent();
    // Attaches as ensureCurrent would; false when the context is lost. A context is lost when
    // the platform could not make its GL context: the script bindings then answer for it
    // without calling in (native callers ask first too).
    bool ensureAttached();
    bool isContextLost() const { return lost_; }
    // getError of a lost context: CONTEXT_LOST_WEBGL once, then NO_ERROR.
    uint32_t takeLostError();

    bool makeDrawingCurrent() override;

    // Size and presentation.
    void setCanvasWidth(int32_t width);
    void setCanvasHeight(int32_t height);
    void drawToDrawingBuffer();

    // Objects: each returns the new object with its creation reference.
    WebGLBuffer* createBuffer();
    WebGLFramebuffer* createFramebuffer();
    WebGLProgram* createProgram();
    WebGLRenderbuffer* createRenderbuffer();
    WebGLShader* createShader(uint32_t type);
    WebGLTexture* createTexture();
    void deleteBuffer(WebGLBuffer* buffer);
    void deleteFramebuffer(WebGLFramebuffer* framebuffer);
    void deleteProgram(WebGLProgram* program);
    void deleteRenderbuffer(WebGLRenderbuffer* renderbuffer);
    void deleteShader(WebGLShader* shader);
    void deleteTexture(WebGLTexture* texture);

    // The operations that only forward to one GL function (the script's forward rows, and
    // native callers): the context made current and the call's rule kept, then `Function`
    // with the arguments as given. Where WebGL 1.0 lists fewer values than OpenGL ES 3 takes,
    // a value off the list raises INVALID_ENUM and the call answers the neutral result.
    enum class ForwardRule {
        Plain,
        Draws, // marks the frame drawn
        Capability, // every argument a capability WebGL 1.0 has
        BlendEquation, // every argument a blend equation WebGL 1.0 has
    };
    template <auto& Function, ForwardRule Rule = ForwardRule::Plain, typename... Args>
    auto forward(Args... args)
    {
        ensureCurrent();
        if constexpr (Rule == ForwardRule::Draws)
            markDrawn();
        if constexpr (Rule == ForwardRule::Capability || Rule == ForwardRule::BlendEquation) {
            if (!(forwardedEnumAllowed(Rule, uint32_t(args)) && ...))
                return decltype(Function(args...))();
        }
        return Function(args...);
    }

    // State.
    void hint(uint32_t target, uint32_t mode);
    void scissor(int32_t x, int32_t y, int32_t width, int32_t height);
    void viewport(int32_t x, int32_t y, int32_t width, int32_t height);

    // Buffers.
    void bindBuffer(uint32_t target, WebGLBuffer* buffer);
    void bufferData(uint32_t target, const ScriptValue& data, uint32_t usage);
    void bufferDataBytes(uint32_t target, const void* data, size_t length, uint32_t usage);
    void bufferSubData(uint32_t target, int64_t offset, const void* data, size_t length);

    // Shaders and programs.
    void shaderSource(WebGLShader* shader, const std::string& source);
    void compileShader(WebGLShader* shader);
    void attachShader(WebGLProgram* program, WebGLShader* shader);
    void detachShader(WebGLProgram* program, WebGLShader* shader);
    void bindAttribLocation(WebGLProgram* program, uint32_t index, const std::string& name);
    void linkProgram(WebGLProgram* program);
    void useProgram(WebGLProgram* program);
    void validateProgram(WebGLProgram* program);

    // Uniforms: arrays as data and element count.
    void uniformfv(int components, int32_t location, const float* data, size_t length);
    void uniformiv(int components, int32_t location, const int32_t* data, size_t length);
    void uniformMatrixfv(int size, int32_t location, bool transpose, const float* data, size_t length);

    // Vertex attributes.
    void vertexAttribfv(int components, uint32_t index, const float* data, size_t length);
    void vertexAttribPointer(uint32_t index, int32_t size, uint32_t type, bool normalized, int32_t stride,
                             int64_t offset);

    // Drawing.
    void clear(uint32_t mask);
    void drawArrays(uint32_t mode, int32_t first, int32_t count);
    void drawElements(uint32_t mode, int32_t count, uint32_t type, int64_t offset);

    // Textures, pixel store, framebuffers.
    void bindTexture(uint32_t target, WebGLTexture* texture);
    void texParameterf(uint32_t target, uint32_t pname, float value);
    void texParameteri(uint32_t target, uint32_t pname, int32_t value);
    void pixelStorei(uint32_t pname, int32_t value);
    void texImage2DImage(uint32_t target, int32_t level, int32_t internalFormat, uint32_t format, uint32_t type,
                         Image* image);
    void texImage2D(uint32_t target, int32_t level, int32_t internalFormat, int32_t width, int32_t height,
                    int32_t border, uint32_t format, uint32_t type, const void* pixels, size_t length);
    void texSubImage2DImage(uint32_t target, int32_t level, int32_t xoffset, int32_t yoffset, uint32_t format,
                            uint32_t type, Image* image);
    void texSubImage2D(uint32_t target, int32_t level, int32_t xoffset, int32_t yoffset, int32_t width,
                       int32_t height, uint32_t format, uint32_t type, const void* pixels, size_t length);
    void compressedTexImage2D(uint32_t target, int32_t level, uint32_t internalFormat, int32_t width, int32_t height,
                              int32_t border, const void* data, size_t length);
    void compressedTexSubImage2D(uint32_t target, int32_t level, int32_t xoffset, int32_t yoffset, int32_t width,
                                 int32_t height, uint32_t format, const void* data, size_t length);
    void copyTexImage2D(uint32_t target, int32_t level, uint32_t internalFormat, int32_t x, int32_t y, int32_t width,
                        int32_t height, int32_t border);
    void copyTexSubImage2D(uint32_t target, int32_t level, int32_t xoffset, int32_t yoffset, int32_t x, int32_t y,
                           int32_t width, int32_t height);
    // A canvas as the image of a texture upload: this context's drawing goes into the texture
    // `destination` (the uploading WebGL context) has bound to TEXTURE_2D, whole or at an
    // offset of the given level; without a destination (the batched path), the screen's.
    void copyTexImage2DToCurrentTexture(DrawingContext* destination = nullptr);
    void copyTexSubImage2DToCurrentTexture(int32_t level, int32_t xoffset, int32_t yoffset,
                                           DrawingContext* destination = nullptr);
    void bindFramebuffer(uint32_t target, WebGLFramebuffer* framebuffer);
    void bindRenderbuffer(uint32_t target, WebGLRenderbuffer* renderbuffer);
    void renderbufferStorage(uint32_t target, uint32_t internalFormat, int32_t width, int32_t height);
    void generateMipmap(uint32_t target);
    // The bound framebuffer's completeness as WebGL 1 judges it.
    uint32_t checkFramebufferStatus(uint32_t target);
    void framebufferTexture2D(uint32_t target, uint32_t attachment, uint32_t textarget, WebGLTexture* texture,
                              int32_t level);
    void framebufferRenderbuffer(uint32_t target, uint32_t attachment, uint32_t renderbuffertarget,
                                 WebGLRenderbuffer* renderbuffer);

    // Queries and extensions.
    WebGLExtension* getExtension(const std::string& name);
    const std::vector<std::string>& getSupportedExtensions();
    ExtensionRegistry& extensionRegistry();
    ScriptValue getParameter(uint32_t pname);
    // Of the bound script framebuffer's attachment: its object type, object, level or cube face.
    ScriptValue getFramebufferAttachmentParameter(uint32_t target, uint32_t attachment, uint32_t pname);
    WebGLContextAttributes getContextAttributes();
    uint32_t getError();
    bool isBuffer(WebGLBuffer* buffer);
    bool isFramebuffer(WebGLFramebuffer* framebuffer);
    bool isProgram(WebGLProgram* program);
    bool isRenderbuffer(WebGLRenderbuffer* renderbuffer);
    bool isShader(WebGLShader* shader);
    bool isTexture(WebGLTexture* texture);
    int32_t getBufferParameter(uint32_t target, uint32_t pname);
    int32_t getRenderbufferParameter(uint32_t target, uint32_t pname);
    int32_t getTexParameter(uint32_t target, uint32_t pname);
    int64_t getVertexAttribOffset(uint32_t index, uint32_t pname);
    WebGLPrecisionFormat getShaderPrecisionFormat(uint32_t shaderType, uint32_t precisionType);
    int32_t getProgramParameter(WebGLProgram* program, uint32_t pname);
    int32_t getShaderParameter(WebGLShader* shader, uint32_t pname);
    std::string getProgramInfoLog(WebGLProgram* program);
    std::string getShaderInfoLog(WebGLShader* shader);
    int32_t getAttribLocation(WebGLProgram* program, const std::string& name);
    int32_t getUniformLocation(WebGLProgram* program, const std::string& name);
    bool getActiveAttrib(WebGLProgram* program, uint32_t index, WebGLActiveInfo& info);
    bool getActiveUniform(WebGLProgram* program, uint32_t index, WebGLActiveInfo& info);

    // Read-back and export. `pixels` of `length` bytes of a script array of element `kind`.
    void readPixels(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t format, uint32_t type, void* pixels,
                    size_t length, ElementKind kind);
    void readPixelsInto(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t format, uint32_t type,
                        void* destination, size_t length, size_t elementSize);
    // The format and type besides RGBA/UNSIGNED_BYTE that readPixels takes for the bound
    // framebuffer, as getParameter reports them: GL's choice when WebGL 1.0 has it, else
    // RGBA/UNSIGNED_BYTE.
    WebGLReadPair implementationReadPair();
    std::string toDataURL();
    // quality on the script scale of 0 to 1 (JPEG only).
    std::string toTempFilePathSync(int32_t x, int32_t y, int32_t width, int32_t height, int32_t destWidth,
                                   int32_t destHeight, bool asJpeg, double quality);

    // The GL context drawn with; null until attached.
    GLContextBase* glContext() const { return glContext_; }
    bool isAttachedToScreen() const;
    WebGLTexture* offscreenTexture() const { return offscreenTexture_; }
    int32_t canvasWidth() const { return canvasWidth_; }
    int32_t canvasHeight() const { return canvasHeight_; }
    bool unpackPremultiply() const { return unpackPremultiply_; }
    int32_t maxTextureSize() const { return maxTextureSize_; }
    WebGLBuffer* boundArrayBuffer() const { return arrayBuffer_; }
    WebGLBuffer* boundElementArrayBuffer() const { return elementArrayBuffer_; }
    WebGLFramebuffer* boundFramebuffer() const { return framebuffer_; }
    WebGLProgram* currentProgram() const { return currentProgram_; }

    // Bytes GL reads or writes for a width x height image of format and type with rows padded
    // to `alignment`; 0 for a format or type WebGL 1.0 does not know.
    static uint64_t imageByteSize(int32_t width, int32_t height, uint32_t format, uint32_t type, int32_t alignment);
    static int32_t bytesPerPixel(uint32_t format, uint32_t type);

    // Raised by every change of texture or renderbuffer storage, texture parameters and
    // framebuffer attachments (in any context: the objects are shared): what the texture
    // sampling and framebuffer completeness rules worked out before it is worked out again.
    static void storageChanged();
    static uint64_t storageGeneration();

private:
    WebGLRenderingContext();
    void allocateColorStorage();
    // The WebGL errors the context raises itself; getError reports them before GL's.
    void synthesizeError(uint32_t error);
    // WebGL 1.0's fixed lists where OpenGL ES 3 takes more.
    static bool isBufferTarget(uint32_t target);
    static bool isCapability(uint32_t cap);
    static bool isBlendEquation(uint32_t mode);
    // A forwarded call's argument against its rule's list; false with the error raised.
    bool forwardedEnumAllowed(ForwardRule rule, uint32_t value);
    enum class EnumList {
        TextureTarget,
        ImageTarget,
        TextureParameter,
        TextureFormat,
        CompressedFormat,
        TextureType,
        Attachment,
        ShaderType
    };
    static bool inList(EnumList list, uint32_t value);
    // texImage2D's and texSubImage2D's format and type (and internalformat, when `internalFormat`
    // is not null) checked against those lists; false with the error raised.
    bool textureFormatAllowed(const uint32_t* internalFormat, uint32_t format, uint32_t type);
    // The texture target and parameter, and the framebuffer target and attachment, against the
    // lists; false with the error raised.
    bool texParameterAllowed(uint32_t target, uint32_t pname);
    bool framebufferAttachmentAllowed(uint32_t target, uint32_t attachment);
    // Bytes of a vertex component type WebGL 1.0 takes; 0 for any other type.
    static int32_t vertexTypeSize(uint32_t type);
    // The script's buffer for a target, when GL has it bound; else the error is raised.
    WebGLBuffer* bufferFor(uint32_t target);
    // Whether every enabled attribute has a buffer and, when vertices are drawn, the ones the
    // program reads hold vertex `lastVertex`.
    bool verticesInRange(bool anyVertex, uint64_t lastVertex);
    bool scaledToScreen() const;
    // A box in canvas units as screen pixels, for the screen's own framebuffer.
    static void scaleToScreen(int32_t& x, int32_t& y, int32_t& width, int32_t& height);
    void applyBox(const DrawingBox& box, bool isViewport);
    // The screen context made current and its TEXTURE_2D binding read; 0 without a screen.
    static uint32_t screenBoundTexture2D();
    // The destination's context made current and its TEXTURE_2D binding on the active unit
    // read (the screen's without a destination); 0 when none is bound.
    static uint32_t destinationTexture2D(DrawingContext* destination);
    // The canvas's drawing, top row first, in RGBA bytes (none for an empty canvas); false
    // when the canvas is too large to read.
    bool readCanvasRows(std::vector<uint8_t>& pixels);
    void markDrawn();
    // New renderbuffer storage cleared to zeros.
    void clearNewRenderbuffer(const WebGLRenderbuffer& renderbuffer, uint32_t storage);
    // WebGL 1's framebuffer completeness (OpenGL ES 2.0 section 4.4.5 and WebGL 1.0 section 6.6),
    // where OpenGL ES 3 is more lenient; then GL's own.
    uint32_t framebufferStatus(WebGLFramebuffer& framebuffer);
    // False, with INVALID_FRAMEBUFFER_OPERATION raised, when a script framebuffer is bound that
    // WebGL 1 calls incomplete: draws, clears, reads and copies then do nothing.
    bool framebufferReady();
    // The script's framebuffer when GL has it bound; null for the canvas's own.
    WebGLFramebuffer* boundScriptFramebuffer() const;
    // The delete of a texture or renderbuffer, past its bindings.
    void deleteAttachable(WebGLObject& object, bool isTexture);
    // The texture unbound in GL from the units the script bound it on.
    void unbindFromUnits(const WebGLTexture& texture);
    // The level-0 size of a texture image (a face for cube maps); false when GL cannot say.
    static bool textureImageSize(uint32_t texture, uint32_t textarget, int32_t& width, int32_t& height);
    // Around a draw: textures WebGL 1 may not sample (OpenGL ES 2.0 section 3.8.2) are swapped
    // for opaque black ones on their units, and put back after.
    struct SwappedTexture {
        uint32_t unit;
        uint32_t target;
        uint32_t name;
    };
    void swapOutUnsampledTextures(std::vector<SwappedTexture>& swapped);
    void putBackSwappedTextures(const std::vector<SwappedTexture>& swapped);
    template <typename Draw>
    void drawWithSampledTextures(Draw&& draw);
    // Before every draw: the textures it may sample marked in use.
    void touchTextures();
    // Counted references of the bindings the script made.
    template <typename T>
    void hold(T*& slot, T* object)
    {
        NativeObject::addRef(object);
        T* old = slot;
        slot = object;
        NativeObject::unref(old);
    }

    std::unique_ptr<ExtensionRegistry> extensions_;
    int32_t maxViewportDims_[2] = {0, 0};
    int32_t maxTextureSize_ = 0;
    bool unpackPremultiply_ = false;
    WebGLProgram* currentProgram_ = nullptr;
    uint32_t usedProgramName_ = 0;
    WebGLBuffer* arrayBuffer_ = nullptr;
    WebGLBuffer* elementArrayBuffer_ = nullptr;
    // The buffer each attribute array reads, by index: held while GL has it there, as the
    // script may keep no reference of its own.
    std::vector<WebGLBuffer*> attribBuffers_;
    WebGLRenderbuffer* renderbuffer_ = nullptr;
    WebGLFramebuffer* framebuffer_ = nullptr;
    GLContextBase* glContext_ = nullptr;
    std::unique_ptr<GLContextBase> ownGLContext_;
    uint32_t defaultFramebuffer_ = 0;
    int32_t canvasWidth_ = 1;
    int32_t canvasHeight_ = 1;
    WebGLTexture* offscreenTexture_ = nullptr;
    uint32_t pendingError_ = 0;
    bool lost_ = false;
    bool lostErrorReported_ = false;
    // Framebuffers made here delete their names in this GL context; an own GL context clears
    // the link when it goes, and their names with it.
    std::shared_ptr<GLContextBase*> ownContextLink_;
};

} // namespace tolvan
