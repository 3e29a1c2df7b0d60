/*
 * Loads images for scripts from a file path or base64 text and reports the outcome through onload
 * or onerror. Both loaders pass a LoadTask to startLoad, whose work step fills in the task without
 * touching the image's own state; finishLoad then checks the result, stores it in the image and
 * ends in fire, which calls the handler. The image is retained in startLoad and released in fire,
 * so a started load has to reach fire exactly once. Only the header is parsed here: the image
 * keeps its path or its encoded bytes, not decoded pixels.
 */
#include "runtime/graphics/image/Image.h"

#include "base/Base64.h"
#include "base/RuntimeLog.h"
#include "base/WorkerPool.h"
#include "runtime/core/JsValueHelpers.h"
#include "runtime/core/NativeContext.h"
#include "runtime/core/ScriptBinding.h"
#include "runtime/core/ScriptEngine.h"
#include "runtime/graphics/gl/GLCalls.h"
#include "runtime/graphics/gl/GLContextBase.h"
#include "runtime/graphics/gl/GraphicsEnvironment.h"
#include "runtime/graphics/image/ImageCodec.h"
#include "runtime/io/FileTool.h"
#include "runtime/io/ScriptPathPolicy.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <filesystem>
#include <cstdlib>
#include <strings.h>

namespace tolvan {
namespace {

// The last id given out. It is a plain integer with no lock, so images must be created on one
// thread.
int32_t imageCounter = 0;
const ScriptClass* imageScriptClass = nullptr;

bool isRemote(const std::string& text)
{
    return strncasecmp(text.c_str(), "http://", 7) == 0 || strncasecmp(text.c_str(), "https://", 8) == 0;
}

struct FormatRow {
    uint32_t internalFormat, format, type;
};

// Maps keys 1 to 4 to rows 0 to 3. Other keys, including the 0 of an image with nothing loaded,
// give null, which the public lookups turn into GL_INVALID_VALUE.
const FormatRow* formatRow(int32_t key)
{
    static const FormatRow rows[] = {
        {GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE},
        {GL_RGB, GL_RGB, GL_UNSIGNED_BYTE},
        {GL_LUMINANCE, GL_LUMINANCE, GL_UNSIGNED_BYTE},
        {GL_LUMINANCE_ALPHA, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE},
    };
    return key >= 1 && key <= 4 ? &rows[key - 1] : nullptr;
}

} // namespace

// What the worker finds; the main thread stores it in the image.
struct Image::LoadTask {
    // Kept alive by the reference startLoad takes, not by the task itself.
    Image* image = nullptr;
    std::string source;
    bool fromPath = false;
    bool found = false;
    ImageHeader header;
    ByteBuffer bytes;
};

// The key is a row number in formatRow, not the component count: 3 components give key 2, the
// GL_RGB row, and 1 component gives key 3, GL_LUMINANCE. The two tables must change together.
int32_t formatKeyOfComponents(int32_t components)
{
    switch (components) {
    case 1: return 3;
    case 2: return 4;
    case 3: return 2;
    case 4: return 1;
    default: return 0;
    }
}

uint32_t internalFormatOf(const Image* image)
{
    const FormatRow* row = image ? formatRow(image->formatKey) : nullptr;
    return row ? row->internalFormat : GL_INVALID_VALUE;
}

uint32_t formatOf(const Image* image)
{
    const FormatRow* row = image ? formatRow(image->formatKey) : nullptr;
    return row ? row->format : GL_INVALID_VALUE;
}

uint32_t typeOf(const Image* image)
{
    const FormatRow* row = image ? formatRow(image->formatKey) : nullptr;
    return row ? row->type : GL_INVALID_VALUE;
}

namespace {

// Why a file that is there gave no bytes: the file layer answers both cases alike.
std::string emptyReadReason(const std::string& path)
{
    // file_size would resolve a relative path against the working directory, which need not be
    // where the file layer looked, so no closer reason is given.
    if (!FileTool::isAbsolutePath(path))
        return "empty or unreadable file";
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    return !error && size == 0 ? "empty file" : "unreadable file";
}

} // namespace

Image::Image() { imageId = ++imageCounter; }

Image* Image::create()
{
    auto* image = new Image();
    // The runtime context's image system is where command streams look images up by id.
    if (NativeContext* context = NativeContext::current())
        context->registerImage(image, uint32_t(image->imageId));
    return image;
}

void Image::setScriptClass(const ScriptClass* scriptClass) { imageScriptClass = scriptClass; }

void Image::ensureJsObject(JSContextRef context)
{
    if (imageScriptClass)
        createJsObject(context, scriptClassRef(*imageScriptClass), this);
}

// Must mirror the pre-increment in the constructor: before any image exists the answer is 1.
int32_t Image::nextImageIdForTesting() { return imageCounter + 1; }

Image::~Image()
{
    dispose();
    // The texture of the canvas back end is a shared-group name: any runtime context may delete it.
    if (texture != -1 && currentGLContext())
        gl::deleteTextures(uint32_t(texture));
}

// Drops the source and its description and takes the image out of the id lookup. The texture is
// left alone; only the destructor deletes it.
void Image::dispose()
{
    encoded.clear();
    width = height = components = formatKey = 0;
    compressed = false;
    sourcePath.clear();
    sourceKind = SourceNone;
    if (NativeContext* context = NativeContext::current())
        context->unregisterImage(this, uint32_t(imageId));
}

void Image::loadByPath(const std::string& path)
{
    // A remote address starts no load here: no handler is called, and complete and the current
    // source stay as they were.
    if (isRemote(path))
        return;
    // Scripts name the file: it is read only inside the game's folders, and from where it
    // was checked. Anything else fails as a missing file does.
    ConfinedPath confined = confineScriptPath(path);
    if (confined.refused())
        runtimeLog(LogLevel::Warning, "Image: %s is outside the game's folders", path.c_str());
    auto* task = new LoadTask;
    task->source = std::move(confined.path);
    task->fromPath = true;
    startLoad(task);
}

void Image::loadByBase64(const std::string& text)
{
    if (isRemote(text))
        return;
    auto* task = new LoadTask;
    task->source = text;
    startLoad(task);
}

// Takes ownership of the task, which finishLoad deletes. The image's previous source stays in
// place until a new one has been accepted.
void Image::startLoad(LoadTask* task)
{
    complete = false;
    // Scripts may drop the image while the load is pending; this reference keeps task->image valid
    // until fire gives it back.
    NativeObject::retain(this);
    task->image = this;
    // Each early return leaves found false, which finishLoad turns into an onerror call, so no
    // failure has to be signalled from here.
    auto work = [task] {
        std::string failure;
        if (task->fromPath) {
            if (task->source.empty())
                return;
            if (!FileTool::isFileExist(task->source)) {
                runtimeLog(LogLevel::Debug, "------>>>>>>>>> %s", task->source.c_str());
                return;
            }
            ByteBuffer bytes = FileTool::readFileData(task->source);
            if (bytes.empty())
                failure = emptyReadReason(task->source);
            if (bytes.empty() || !readImageHeader(bytes.data(), bytes.size(), task->header, failure)) {
                runtimeLog(LogLevel::Error, "%s%s: %s", "Could not load image ", task->source.c_str(), failure.c_str());
                return;
            }
            // The file's bytes are dropped at this point; the image will remember only the path.
            task->found = true;
            return;
        }
        const std::string payload = dataUrlPayload(task->source);
        if (payload.empty())
            return;
        unsigned char* decoded = nullptr;
        const size_t length = base64DecodeAlloc(payload.data(), payload.size(), &decoded);
        ByteBuffer bytes;
        if (decoded)
            bytes.adopt(decoded, length);
        if (!readImageHeader(bytes.data(), bytes.size(), task->header, failure)) {
            runtimeLog(LogLevel::Error, "%s%s", "Could not load image ", failure.c_str());
            return;
        }
        // Unlike a file, base64 input has no path to read again, so the encoded bytes travel on to
        // the image.
        task->bytes = std::move(bytes);
        task->found = true;
    };
    if (!hasWorkerPool() || workerCount() == 0) {
        // Without workers (tools, tests) the load runs at once rather than never.
        work();
        // Here onload or onerror runs before loadByPath or loadByBase64 returns, so a handler has
        // to be set before the load starts.
        finishLoad(task);
        return;
    }
    postWorkerTask(&Image::finishLoad, task, work);
}

// Takes the task as void* to fit the worker pool's callback, and runs for failed loads as well as
// successful ones.
void Image::finishLoad(void* data)
{
    auto* task = static_cast<LoadTask*>(data);
    Image* image = task->image;
    bool success = false;
    if (task->found) {
        const ImageHeader& header = task->header;
        // The header comes from the file's contents, so its values are checked before any are
        // stored. A refused image keeps its earlier source and size, though complete stays false.
        if (header.components < 1 || header.components > 4) {
            runtimeLog(LogLevel::Error, "%s%s", "Could not load image ", "unsupported channel count");
        } else if (!imageSizeAllowed(header.width, header.height)) {
            runtimeLog(LogLevel::Error, "Image too large: %dx%d", header.width, header.height);
        } else {
            // A new source replaces the old one whole, so size, format and pixels always agree.
            image->encoded.clear();
            image->sourcePath.clear();
            if (task->fromPath) {
                image->sourcePath = task->source;
                image->sourceKind = SourcePath;
            } else {
                image->encoded = std::move(task->bytes);
                image->sourceKind = SourceMemory;
            }
            image->width = header.width;
            image->height = header.height;
            image->components = header.components;
            image->formatKey = formatKeyOfComponents(header.components);
            success = true;
        }
    }
    // Deleted before the handler runs; fire needs only the image, and a handler may start another
    // load with a task of its own.
    delete task;
    image->fire(success);
}

void Image::fire(bool success)
{
    // Set before the handler is called, so a script reading it inside onload already sees true.
    if (success)
        complete = true;
    if (jsObject && jsContext) {
        JSValueRef handler = getNamedProperty(jsContext, jsObject, success ? "onload" : "onerror");
        JSObjectRef function = jsValueIsObject(jsContext, handler) ? JSValueToObject(jsContext, handler, nullptr) : nullptr;
        // A handler that is unset or not callable is skipped; the load still finishes normally.
        if (function && JSObjectIsFunction(jsContext, function)) {
            JSValueRef thrown = nullptr;
            callFunction(jsContext, function, jsObject, 0, nullptr, &thrown);
            if (thrown)
                reportScriptException(jsContext, thrown);
        }
    }
    // Must stay the last statement: this may be the final reference, and the image could be gone
    // afterwards.
    NativeObject::release(this);
}

void saveDataUrlToPhotoAlbum(const std::string& name, const std::string& text)
{
    const std::string payload = dataUrlPayload(text);
    unsigned char* decoded = nullptr;
    const size_t length = base64DecodeAlloc(payload.data(), payload.size(), &decoded);
    ByteBuffer bytes;
    if (decoded)
        bytes.adopt(decoded, length);
    std::string safeName = name;
    // Keeps the name a single path component: "a/b" becomes "a_b".
    std::replace(safeName.begin(), safeName.end(), '/', '_');
    // Nothing is saved, and nothing reported, when the platform set no save hook or the text
    // decoded to no bytes.
    if (auto& save = graphicsEnvironment().saveImageToPhotosAlbum; save && !bytes.empty())
        save(safeName, bytes.data(), bytes.size());
}

} // namespace tolvan
