#include "runtime/graphics/canvas2d/CanvasBindings.h"

#include "base/RuntimeLog.h"
#include "runtime/core/ScriptRegistry.h"
#include "runtime/graphics/canvas2d/CanvasContext2D.h"
#include "runtime/graphics/gl/GraphicsEnvironment.h"
#include "runtime/graphics/image/Image.h"
#include "runtime/graphics/text/FontFace.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <vector>

namespace tolvan {

namespace {

using C = ScriptBinding<CanvasContext2D, "JSCanvasRenderingContext2D">;
using I = ScriptBinding<Image, "Image">;

// The image argument is read after every number: converting a number may run script (a
// valueOf), and the object found first could then be another one than the call ends with.
// The form follows the count of arguments given (3, 5 or 9).
void nativeDrawImage(CanvasContext2D* canvas, const ScriptArgs& args, JSValueRef source, float a1, float a2, float a3,
                     float a4, float a5, float a6, float a7, float a8)
{
    // Borrowed, not referenced: the script's value keeps the image alive for the call.
    NativeObject* object = privateNativeObject(args.context, source);
    Image* image = binding::nativeObjectAs<Image>(object);
    // Another canvas's 2D context stands for that canvas.
    if (auto* from = binding::nativeObjectAs<CanvasContext2D>(object)) {
        switch (args.count) {
        case 3: canvas->drawCanvas(from, a1, a2); return;
        case 5: canvas->drawCanvas(from, a1, a2, a3, a4); return;
        case 9: canvas->drawCanvas(from, a1, a2, a3, a4, a5, a6, a7, a8); return;
        default: break;
        }
    }
    switch (args.count) {
    case 3: canvas->drawImage(image, a1, a2); break;
    case 5: canvas->drawImage(image, a1, a2, a3, a4); break;
    case 9: canvas->drawImage(image, a1, a2, a3, a4, a5, a6, a7, a8); break;
    default: runtimeLog(LogLevel::Warning, "%s.%s() : wrong number of arguments", "JSCanvasRenderingContext2D",
                        "nativeDrawImage");
    }
}

// One colour word, or a gradient's type and its data. The data's array is taken after the
// type's conversion (which may run script that resizes it), as every lent array is.
void nativeSetFillStyle(CanvasContext2D* canvas, const ScriptArgs& args, int64_t colourOrType,
                        const TypedArrayView& gradient)
{
    if (args.count == 1) {
        canvas->setFillStyle(uint32_t(colourOrType));
    } else if (args.count == 2) {
        canvas->setFillGradient(int32_t(uint32_t(colourOrType)), gradient.data(), gradient.byteLength());
    } else {
        runtimeLog(LogLevel::Warning, "%s.%s() : wrong number of arguments", "JSCanvasRenderingContext2D",
                   "nativeSetFillStyle");
    }
}

void nativeArc(CanvasContext2D* canvas, float x, float y, float radius, float startAngle, float endAngle,
               bool anticlockwise)
{
    canvas->arc(anticlockwise, x, y, radius, startAngle, endAngle);
}

void nativeGetImageData(CanvasContext2D* canvas, int32_t x, int32_t y, int32_t width, int32_t height,
                        Uint8ArrayOutView& destination)
{
    canvas->getImageData(x, y, width, height, destination.data(), destination.byteLength());
}

void nativePutImageData(CanvasContext2D* canvas, const TypedArrayView& pixels, int32_t width, int32_t height,
                        int32_t dx, int32_t dy, int32_t dirtyX, int32_t dirtyY, int32_t dirtyWidth, int32_t dirtyHeight)
{
    canvas->putImageData(pixels.data(), pixels.byteLength(), width, height, dx, dy, dirtyX, dirtyY, dirtyWidth,
                         dirtyHeight);
}

// The WebGL context whose texImage2D or texSubImage2D took the canvas, passed after the
// copy's own arguments; none (the batched path) means the screen's.
DrawingContext* uploadDestination(NativeObject* object)
{
    auto* destination = dynamic_cast<DrawingContext*>(object);
    return destination && destination->isWebGL ? destination : nullptr;
}

void copyTexImage2D(CanvasContext2D* canvas, uint32_t target, uint32_t level, uint32_t internalformat,
                    NativeObject* destination)
{
    canvas->copyTexImage2DToCurrentTexture(target, level, internalformat, uploadDestination(destination));
}

void copyTexSubImage2D(CanvasContext2D* canvas, uint32_t target, uint32_t level, int32_t xoffset, int32_t yoffset,
                       NativeObject* destination)
{
    canvas->copyTexSubImage2DToCurrentTexture(target, level, xoffset, yoffset, uploadDestination(destination));
}

std::string toTempFilePathSync(CanvasContext2D* canvas, int32_t x, int32_t y, int32_t width, int32_t height,
                               int32_t destWidth, int32_t destHeight, bool jpeg, float quality)
{
    return canvas->toTempFilePathSync(x, y, width, height, destWidth, destHeight, jpeg, quality);
}

void setLineCap(CanvasContext2D* canvas, int32_t cap) { canvas->setLineCap(cap); }
void setStrokeStyle(CanvasContext2D* canvas, uint32_t colour) { canvas->setStrokeStyle(colour); }
void setGlobalAlpha(CanvasContext2D* canvas, float alpha) { canvas->setGlobalAlpha(alpha); }
void setFontInfo(CanvasContext2D* canvas, float size, bool bold, bool italic) { canvas->setFontInfo(size, bold, italic); }
void setFontPath(CanvasContext2D* canvas, const std::string& text) { canvas->setFontPath(text); }
float getTextWidth(CanvasContext2D* canvas, const std::string& text) { return canvas->measureTextWidth(text); }
void setTextBaseline(CanvasContext2D* canvas, const std::string& text) { canvas->setTextBaseline(text); }
void setTextAlign(CanvasContext2D* canvas, const std::string& text) { canvas->setTextAlign(text); }
void setCanvasWidth(CanvasContext2D* canvas, int32_t width) { canvas->setCanvasWidth(width); }
void setCanvasHeight(CanvasContext2D* canvas, int32_t height) { canvas->setCanvasHeight(height); }
void clearRect(CanvasContext2D* canvas, int32_t x, int32_t y, int32_t width, int32_t height)
{
    canvas->clearRect(x, y, width, height);
}

const NativeFunctionEntry canvasMethods[] = {
    C::method<"scale", &CanvasContext2D::scale>(),
    C::method<"rotate", &CanvasContext2D::rotate>(),
    C::method<"translate", &CanvasContext2D::translate>(),
    C::method<"transform", &CanvasContext2D::transform>(),
    C::method<"setTransform", &CanvasContext2D::setTransform>(),
    C::method<"save", &CanvasContext2D::save>(),
    C::method<"restore", &CanvasContext2D::restore>(),
    C::method<"nativeDrawImage", &nativeDrawImage>(),
    C::method<"nativeSetGlobalAlpha", &setGlobalAlpha>(),
    C::method<"nativeSetFillStyle", &nativeSetFillStyle>(),
    C::method<"nativeSetLineWidth", &CanvasContext2D::setLineWidth>(),
    C::method<"nativeSetLineCap", &setLineCap>(),
    C::method<"nativeSetStrokeStyle", &setStrokeStyle>(),
    C::method<"nativeSetFontInfo", &setFontInfo>(),
    C::method<"drawToDrawingBuffer", &CanvasContext2D::drawToDrawingBuffer>(),
    C::method<"setCanvasWidth", &setCanvasWidth>(),
    C::method<"setCanvasHeight", &setCanvasHeight>(),
    C::method<"clearRect", &clearRect>(),
    C::method<"beginPath", &CanvasContext2D::beginPath>(),
    C::method<"closePath", &CanvasContext2D::closePath>(),
    C::method<"clip", &CanvasContext2D::clip>(),
    C::method<"fill", &CanvasContext2D::fill>(),
    C::method<"fillRect", &CanvasContext2D::fillRect>(),
    C::method<"stroke", &CanvasContext2D::stroke>(),
    C::method<"rect", &CanvasContext2D::rect>(),
    C::method<"moveTo", &CanvasContext2D::moveTo>(),
    C::method<"lineTo", &CanvasContext2D::lineTo>(),
    C::method<"quadraticCurveTo", &CanvasContext2D::quadraticCurveTo>(),
    C::method<"bezierCurveTo", &CanvasContext2D::bezierCurveTo>(),
    C::method<"nativeArc", &nativeArc>(),
    C::method<"nativeSetFontPath", &setFontPath>(),
    C::method<"nativeGetTextWidth", &getTextWidth>(),
    C::method<"nativeSetTextBaseline", &setTextBaseline>(),
    C::method<"nativeSetTextAlign", &setTextAlign>(),
    C::method<"strokeText", &CanvasContext2D::strokeText>(),
    C::method<"fillText", &CanvasContext2D::fillText>(),
    C::method<"copyTexImage2DToCurrentTexture", &copyTexImage2D>(),
    C::method<"copyTexSubImage2DToCurrentTexture", &copyTexSubImage2D>(),
    C::method<"nativeGetImageData", &nativeGetImageData>(),
    C::method<"nativePutImageData", &nativePutImageData>(),
    C::method<"toDataURL", &CanvasContext2D::toDataURL>(),
    C::method<"toTempFilePathSync", &toTempFilePathSync>(),
};

ScriptValue createCanvas(bool isScreen) { return ScriptValue::makeObject(CanvasContext2D::create(isScreen), true); }

std::string gameLoadFont(const std::string& path) { return gameLoadFontJson(path); }

float getTextHeight(const std::string&, const std::string&, float size, bool, bool) { return size; }

const NativeFunctionEntry canvasStatics[] = {
    ScriptFunctions::function<"create", &createCanvas>(),
    ScriptFunctions::function<"gameLoadFont", &gameLoadFont>(),
    ScriptFunctions::function<"getTextHeight", &getTextHeight>(),
};

float imageWidth(Image* image) { return float(image->width); }
float imageHeight(Image* image) { return float(image->height); }
bool imageIsCompressed(Image*) { return false; }
float imageId(Image* image) { return float(image->imageId); }
void loadByBase64(Image* image, const std::string& text) { image->loadByBase64(text); }
void loadByPath(Image* image, const std::string& path) { image->loadByPath(path); }
void dispose(Image* image) { image->dispose(); }

const NativePropertyEntry imageProperties[] = {
    I::property<"width", &imageWidth>(),
    I::property<"height", &imageHeight>(),
    I::property<"isCompressed", &imageIsCompressed>(),
    I::property<"imageId", &imageId>(),
};

const NativeFunctionEntry imageMethods[] = {
    I::method<"loadByBase64", &loadByBase64>(),
    I::method<"loadByPath", &loadByPath>(),
    I::method<"dispose", &dispose>(),
};

} // namespace

const ScriptClass imageScriptClass = {
    .name = "Image",
    .methods = imageMethods,
    .properties = imageProperties,
    .constructor = I::constructor<&Image::create>(),
};

const ScriptClass canvasRenderingContext2DScriptClass = {
    .name = "CanvasRenderingContext2D",
    .methods = canvasMethods,
    .staticFunctions = canvasStatics,
};

void CanvasContext2D::ensureJsObject(JSContextRef context)
{
    createJsObject(context, scriptClassRef(canvasRenderingContext2DScriptClass), this);
}

std::span<const ScriptRegistration> canvasScriptRegistrations()
{
    Image::setScriptClass(&imageScriptClass);
    static const ScriptRegistration rows[] = {
        {ScriptTarget::Native, ScriptMode::Always, &imageScriptClass},
        {ScriptTarget::Native, ScriptMode::Always, &canvasRenderingContext2DScriptClass},
    };
    return rows;
}

std::string gameLoadFontJson(const std::string& scriptPath)
{
    const auto& resolve = graphicsEnvironment().resolveFontFile;
    const std::string path = resolve ? resolve(scriptPath) : std::string();
    const std::string name = FontFace::fontNameOfFile(path);
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    writer.Key("name");
    writer.String(name.c_str(), rapidjson::SizeType(name.size()));
    writer.Key("path");
    writer.String(path.c_str(), rapidjson::SizeType(path.size()));
    writer.EndObject();
    return buffer.GetString();
}

} // namespace tolvan
