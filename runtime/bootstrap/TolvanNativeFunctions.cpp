#include "runtime/bootstrap/TolvanNativeFunctions.h"

#include "base/FrameTasks.h"
#include "base/RuntimeLog.h"
#include "base/RuntimeOptions.h"
#include "platform/Battery.h"
#include "platform/Clipboard.h"
#include "platform/DisplayInfo.h"
#include "runtime/bootstrap/LaunchGame.h"
#include "runtime/core/ExternalInterface.h"
#include "runtime/core/ImageOutput.h"
#include "runtime/core/NativeAlertQueue.h"
#include "runtime/core/NativeContext.h"
#include "runtime/core/NativeRendererApi.h"
#include "runtime/core/ObjectRef.h"
#include "runtime/core/RuntimeServices.h"
#include "runtime/core/ScreenMetrics.h"
#include "runtime/core/ScriptCall.h"
#include "runtime/core/ScriptEngine.h"
#include "runtime/core/ScriptEngineHost.h"
#include "runtime/core/Timers.h"
#include "runtime/io/NetworkReachability.h"
#include "runtime/io/ScriptFiles.h"
#include "runtime/io/ScriptPathPolicy.h"
#include "runtime/io/ScriptRequestFunctions.h"
#include "runtime/io/ScriptStorageFunctions.h"
#include "runtime/io/fs/PackageFiles.h"

#include <cmath>
#include <limits>
#include <memory>
#include <optional>

namespace tolvan {
namespace {


// Script-given longs for the int32 setters of the metrics: clamped, never wrapped.
int32_t clampToInt32(int64_t value)
{
    return value < std::numeric_limits<int32_t>::min() ? std::numeric_limits<int32_t>::min()
        : value > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max()
                                                      : int32_t(value);
}

void unsupported(const char* name) { runtimeLog(LogLevel::Error, "TolvanNative::%s", name); }

ScriptEngine* engineOf(JSContextRef context) { return ScriptEngine::fromContext(context); }

// System, runtime and console.
std::string getUserAgent() { return userAgent(); }
std::string getPlatform() { return platformModelName(); }
std::string getSystemInfo() { return systemInfoJson(); }
const char* getVersion() { return "1.0.1"; }
void loglevel(std::string) {}

void reload(JSContextRef context, JSValueRef url)
{
    // No argument (or undefined) reloads the current entry rather than the URL "undefined".
    const JSType type = jsValueGetType(context, url);
    const std::string text = type == kJSTypeUndefined || type == kJSTypeNull ? std::string() : jsValueToStdString(context, url);
    if (NativeContext* runtime = NativeContext::current())
        runtime->requestReload(text);
}

void alert(std::string message)
{
    // Without a display (headless runs) there is nowhere to show it, and a dialog made
    // anyway would end the process.
    if (!displayAvailable()) {
        runtimeLog(LogLevel::Warning, "alert without a display: %s", message.c_str());
        return;
    }
    showAlert(message);
}

void enableConsole(JSContextRef context, bool on)
{
    if (ScriptEngine* engine = engineOf(context))
        engine->enableConsole(on);
}

bool loadArchive(std::string path) { return loadSubpackArchive(path); }
void keepScreenOn(bool on) { setKeepScreenOn(on); }
// "onSuccess" with {"isCharging":..,"level":..} (percent), or "onError" where the machine has
// no battery; with `async` in a later frame, else before the call returns.
void getBatteryInfo(NativeObject* callback, bool async)
{
    if (!callback)
        return;
    const std::optional<Battery::State> battery = Battery::read();
    std::string text;
    if (battery) {
        text = std::string("{\"isCharging\":") + (battery->isCharging ? "true" : "false")
            + ",\"level\":" + std::to_string(int(std::lround(battery->level))) + "}";
    } else {
        unsupported("getBatteryInfo");
    }
    auto held = std::make_shared<ObjectRef<NativeObject>>(callback);
    auto answer = [held, text] {
        const ScriptValue args[] = {ScriptValue::fromStringView(text)};
        callJsMethodByIndex(held->get(), ResultType::Ignore, text.empty() ? JsStringIndex::OnError : JsStringIndex::OnSuccess,
                            text.empty() ? 0 : 1, args);
    };
    if (async)
        postFrameTask(answer);
    else
        answer();
}
bool setClipboardData(std::string text) { return Clipboard::setText(text); }
std::string getClipboardData() { return Clipboard::text(); }
void onNetworkStatusChange(NativeObject* callback) { NetworkReachability::setScriptCallback(callback); }
std::string getNetworkType() { return NetworkReachability::currentStatus(); }
void setScreenBrightness(float) { unsupported("setScreenBrightness"); }

double getScreenBrightness()
{
    unsupported("getScreenBrightness");
    return 1;
}

void startSensor(int64_t, int64_t) { unsupported("startSensor"); }
void stopSensor(int64_t) { unsupported("stopSensor"); }
void vibrate(int64_t) { unsupported("vibrate"); }
std::string btoa_atob(std::string text, bool encode) { return btoaAtob(text, encode); }
std::string getLaunchOptionsSync() { return RuntimeOptions::findOptionValue("launchOptions").value_or(""); }

// Whether the script was found and run: script elements fire "load" or "error" on it.
bool require(JSContextRef context, std::string url)
{
    ScriptEngine* engine = engineOf(context);
    return engine && requireScript(*engine, url);
}

ScriptValue requireSource(JSContextRef context, std::string source, std::string name)
{
    ScriptEngine* engine = engineOf(context);
    return engine ? engine->evaluate(source.c_str(), name.c_str()) : ScriptValue::makeUndefined();
}

void gc(JSContextRef context)
{
    if (ScriptEngine* engine = engineOf(context))
        engine->collectGarbage();
}

// Screen and canvas metrics.
double getWindowInnerWidth() { return screenMetrics().windowWidth(); }
double getWindowInnerHeight() { return screenMetrics().windowHeight(); }
void setCanvasWidth(int64_t value) { screenMetrics().setCanvasWidth(clampToInt32(value)); }
void setCanvasHeight(int64_t value) { screenMetrics().setCanvasHeight(clampToInt32(value)); }
void setCanvasStyleLeft(int64_t value) { screenMetrics().setCanvasStyleLeft(clampToInt32(value)); }
void setCanvasStyleTop(int64_t value) { screenMetrics().setCanvasStyleTop(clampToInt32(value)); }
void setCanvasStyleWidth(int64_t value) { screenMetrics().setCanvasStyleWidth(clampToInt32(value)); }
void setCanvasStyleHeight(int64_t value) { screenMetrics().setCanvasStyleHeight(clampToInt32(value)); }
double getCanvasStyleTop() { return screenMetrics().styleTop(); }
double getCanvasStyleLeft() { return screenMetrics().styleLeft(); }
double getCanvasStyleWidth() { return screenMetrics().styleWidth(); }
double getCanvasStyleHeight() { return screenMetrics().styleHeight(); }

void setCanvasStyleTransform(float a, float b, float c, float d, float tx, float ty)
{
    screenMetrics().setCanvasStyleTransform(a, b, c, d, tx, ty);
}

double getDevicePixelRatio() { return screenMetrics().devicePixelRatio(); }
void nrSetCanvasScaleFactor(float factor, float x, float y) { screenMetrics().nrSetCanvasScaleFactor(factor, x, y); }

// Options, frame, requests, timers, storage and logging.
JSValueRef getOption(JSContextRef context, std::string name)
{
    const auto value = RuntimeOptions::findOptionValue(name);
    return value ? jsMakeString(context, *value) : jsMakeUndefined(context);
}

void setFrameRate(int64_t) { unsupported("setFrameRate"); }

void setOnUpdate(CoreFunction* callback)
{
    NativeContext* runtime = NativeContext::current();
    if (callback && runtime)
        runtime->setJsTick(callback);
}

void abortTask(int64_t id)
{
    if (id >= 0 && id <= std::numeric_limits<int32_t>::max())
        abortNetworkTask(int32_t(id));
}

void readResourceRow(std::string path, NativeObject* callback, int64_t type, bool async)
{
    readResource(path, callback, type, async);
}

uint32_t addTimer(CoreFunction* callback, int32_t interval, bool repeat)
{
    NativeContext* runtime = NativeContext::current();
    return runtime && runtime->timers() ? runtime->timers()->add(callback, interval, repeat) : 0;
}

void removeTimer(int32_t id)
{
    NativeContext* runtime = NativeContext::current();
    if (runtime && runtime->timers())
        runtime->timers()->remove(uint32_t(id));
}

double performanceNow()
{
    NativeContext* runtime = NativeContext::current();
    return runtime ? runtime->performance().now() : 0;
}

void log(int32_t level, std::string text) { scriptConsoleLog(level, text); }
void sendInfoToPlugin(std::string message) { ExternalInterface(message); }
bool capability(std::string) { return false; }

void sendFpsLog(JSContextRef context, std::string text, int32_t type)
{
    if (ScriptEngine* engine = engineOf(context))
        engine->host().sendFpsLog(type, text);
}

// Native display-list renderer: forwarded to the installed renderer.
void nrInit()
{
    if (NativeRendererApi* renderer = nativeRendererApi())
        renderer->nrInit();
}

// The renderer has a single mode.
void nrSetRenderMode(int64_t) {}

void nrResize(float width, float height)
{
    if (NativeRendererApi* renderer = nativeRendererApi())
        renderer->nrResize(width, height);
}

void nrUpdate(TypedArrayView& buffer)
{
    if (NativeRendererApi* renderer = nativeRendererApi())
        renderer->nrUpdate(buffer.data(), buffer.byteLength());
}

void nrUpdateCallbackList(float time)
{
    if (NativeRendererApi* renderer = nativeRendererApi())
        renderer->nrUpdateCallbackList(time);
}

void nrRender()
{
    if (NativeRendererApi* renderer = nativeRendererApi())
        renderer->nrRender();
    else
        runtimeLog(LogLevel::Error, "%s render root is nullptr", "customRender");
}

void nrRenderDisplayObject(int64_t id, float a, bool flag, float b, float c, float d, float e)
{
    if (NativeRendererApi* renderer = nativeRendererApi())
        renderer->nrRenderDisplayObject(id, a, flag, b, c, d, e);
}

void nrRenderDisplayObject2(int64_t id, float a, float b, bool flag)
{
    if (NativeRendererApi* renderer = nativeRendererApi())
        renderer->nrRenderDisplayObject2(id, a, b, flag);
}

void nrSendTextFieldData(int64_t, std::string)
{
    runtimeLog(LogLevel::Error, "%s DEPRECATE TEXTFIELD INTERFACE !! ", "sendTextFieldData");
}

std::string nrLocalToGlobal(int64_t id, float x, float y)
{
    return nativeRendererApi() ? nativeRendererApi()->nrLocalToGlobal(id, x, y) : std::string("0,0");
}

std::string nrGlobalToLocal(int64_t id, float x, float y)
{
    return nativeRendererApi() ? nativeRendererApi()->nrGlobalToLocal(id, x, y) : std::string("0,0");
}

void nrGetPixels(int64_t x, int64_t y, int64_t width, int64_t height, TypedArrayOutView& target)
{
    if (!nativeRendererApi() || !target.data())
        return;
    // Checked here, at the border: the renderer writes width x height RGBA pixels.
    if (width <= 0 || height <= 0 || width > int64_t(target.byteLength()) / 4 / height) {
        runtimeLog(LogLevel::Warning, "nrGetPixels: %lldx%lld pixels do not fit the %zu bytes given", (long long)width,
                   (long long)height, target.byteLength());
        return;
    }
    nativeRendererApi()->nrGetPixels(x, y, width, height, target.data(), target.byteLength());
}

void nrActiveBuffer(int64_t a, int64_t b, int64_t c)
{
    if (NativeRendererApi* renderer = nativeRendererApi())
        renderer->nrActiveBuffer(a, b, c);
}

double nrAddCustomImageData(TypedArrayView& data, int64_t width, int64_t height, int64_t mipmaps, int64_t format)
{
    // Compressed data has no fixed bytes per pixel; only the size itself can be checked.
    if (!nativeRendererApi() || width <= 0 || height <= 0 || data.empty())
        return -1;
    return nativeRendererApi()->nrAddCustomImageData(data.data(), data.byteLength(), width, height, mipmaps, format);
}

void nrSetCustomFont(std::string name, std::string path)
{
    if (!nativeRendererApi())
        return;
    // A font file is read from where the script says: the same confinement as every path,
    // and the renderer gets the one file that was checked.
    const ConfinedPath font = confineScriptPath(path);
    if (!font.allowed()) {
        runtimeLog(LogLevel::Error, "nrSetCustomFont: %s is outside the game's folders", path.c_str());
        return;
    }
    nativeRendererApi()->nrSetCustomFont(name, font.path);
}

// Sizes of text nodes: -1 with the warning while there is no display list.
double textMetric(double (NativeRendererApi::*metric)(int64_t), const char* name, int64_t id)
{
    if (!nativeRendererApi()) {
        runtimeLog(LogLevel::Warning, "%s no displaylist!", name);
        return -1;
    }
    return (nativeRendererApi()->*metric)(id);
}

double nrGetTextFieldWidth(int64_t id) { return textMetric(&NativeRendererApi::nrGetTextFieldWidth, "getTextFieldWidth", id); }
double nrGetTextFieldHeight(int64_t id) { return textMetric(&NativeRendererApi::nrGetTextFieldHeight, "getTextFieldHeight", id); }
double nrGetTextWidth(int64_t id) { return textMetric(&NativeRendererApi::nrGetTextWidth, "getTextWidth", id); }
double nrGetTextHeight(int64_t id) { return textMetric(&NativeRendererApi::nrGetTextHeight, "getTextHeight", id); }

// Image output.
std::string toDataUrlRow(TypedArrayView& pixels, int64_t width, int64_t height)
{
    return toDataUrl(pixels.data(), pixels.byteLength(), width, height);
}

// The script's name is not used: pictures are saved under a name of our own.
void saveToFile(std::string, std::string dataUrl) { saveDataUrlToPhotosAlbum(dataUrl); }

using F = ScriptFunctions;

const NativeFunctionEntry tolvanNativeFunctions[] = {
    // System, runtime and console (1-25).
    F::function<"getUserAgent", &getUserAgent>(),
    F::function<"getPlatform", &getPlatform>(),
    F::function<"getSystemInfo", &getSystemInfo>(),
    F::function<"getVersion", &getVersion>(),
    F::function<"loglevel", &loglevel>(),
    F::function<"reload", &reload>(),
    F::function<"alert", &alert>(),
    F::function<"enableConsole", &enableConsole>(),
    F::function<"loadArchive", &loadArchive>(),
    F::function<"setKeepScreenOn", &keepScreenOn>(),
    F::function<"getBatteryInfo", &getBatteryInfo>(),
    F::function<"setClipboardData", &setClipboardData>(),
    F::function<"getClipboardData", &getClipboardData>(),
    F::function<"onNetworkStatusChange", &onNetworkStatusChange>(),
    F::function<"getNetworkType", &getNetworkType>(),
    F::function<"setScreenBrightness", &setScreenBrightness>(),
    F::function<"getScreenBrightness", &getScreenBrightness>(),
    F::function<"startSensor", &startSensor>(),
    F::function<"stopSensor", &stopSensor>(),
    F::function<"vibrate", &vibrate>(),
    F::function<"btoa_atob", &btoa_atob>(),
    F::function<"getLaunchOptionsSync", &getLaunchOptionsSync>(),
    F::function<"require", &require>(),
    F::function<"requireSource", &requireSource>(),
    F::function<"gc", &gc>(),
    // Screen and canvas metrics (26-40).
    F::function<"getWindowInnerWidth", &getWindowInnerWidth>(),
    F::function<"getWindowInnerHeight", &getWindowInnerHeight>(),
    F::function<"setCanvasWidth", &setCanvasWidth>(),
    F::function<"setCanvasHeight", &setCanvasHeight>(),
    F::function<"setCanvasStyleLeft", &setCanvasStyleLeft>(),
    F::function<"setCanvasStyleTop", &setCanvasStyleTop>(),
    F::function<"setCanvasStyleWidth", &setCanvasStyleWidth>(),
    F::function<"setCanvasStyleHeight", &setCanvasStyleHeight>(),
    F::function<"getCanvasStyleTop", &getCanvasStyleTop>(),
    F::function<"getCanvasStyleLeft", &getCanvasStyleLeft>(),
    F::function<"getCanvasStyleWidth", &getCanvasStyleWidth>(),
    F::function<"getCanvasStyleHeight", &getCanvasStyleHeight>(),
    F::function<"setCanvasStyleTransform", &setCanvasStyleTransform>(),
    F::function<"getDevicePixelRatio", &getDevicePixelRatio>(),
    F::function<"nrSetCanvasScaleFactor", &nrSetCanvasScaleFactor>(),
    // Options, frame, requests, timers, storage and logging (41-64).
    F::function<"getOption", &getOption>(),
    F::function<"setFrameRate", &setFrameRate>(),
    F::function<"setOnUpdate", &setOnUpdate>(),
    F::function<"loadResource", &loadResource>(),
    F::function<"loadResourceSync", &loadResourceSync>(),
    F::function<"httpRequest", &httpRequest>(),
    F::function<"abortNetworkTask", &abortTask>(),
    F::function<"readResource", &readResourceRow>(),
    F::function<"addTimer", &addTimer>(),
    F::function<"removeTimer", &removeTimer>(),
    F::function<"performanceNow", &performanceNow>(),
    F::function<"log", &log>(),
    F::function<"sendInfoToPlugin", &sendInfoToPlugin>(),
    F::function<"localStorageGetItemKeyList", &localStorageGetItemKeyList>(),
    F::function<"localStorageSetItem", &localStorageSetItem>(),
    F::function<"localStorageGetItem", &localStorageGetItem>(),
    F::function<"localStorageRemoveItem", &localStorageRemoveItem>(),
    F::function<"localStorageClear", &localStorageClear>(),
    F::function<"sessionStorageSetItem", &sessionStorageSetItem>(),
    F::function<"sessionStorageGetItem", &sessionStorageGetItem>(),
    F::function<"sessionStorageRemoveItem", &sessionStorageRemoveItem>(),
    F::function<"sessionStorageClear", &sessionStorageClear>(),
    F::function<"capability", &capability>(),
    F::function<"sendFpsLog", &sendFpsLog>(),
    // Native display-list renderer (65-83).
    F::function<"nrInit", &nrInit>(),
    F::function<"nrSetRenderMode", &nrSetRenderMode>(),
    F::function<"nrResize", &nrResize>(),
    F::function<"nrUpdate", &nrUpdate>(),
    F::function<"nrUpdateCallbackList", &nrUpdateCallbackList>(),
    F::function<"nrRender", &nrRender>(),
    F::function<"nrRenderDisplayObject", &nrRenderDisplayObject>(),
    F::function<"nrRenderDisplayObject2", &nrRenderDisplayObject2>(),
    F::function<"nrSendTextFieldData", &nrSendTextFieldData>(),
    F::function<"nrLocalToGlobal", &nrLocalToGlobal>(),
    F::function<"nrGlobalToLocal", &nrGlobalToLocal>(),
    F::function<"nrGetPixels", &nrGetPixels>(),
    F::function<"nrActiveBuffer", &nrActiveBuffer>(),
    F::function<"nrAddCustomImageData", &nrAddCustomImageData>(),
    F::function<"nrSetCustomFont", &nrSetCustomFont>(),
    F::function<"nrGetTextFieldWidth", &nrGetTextFieldWidth>(),
    F::function<"nrGetTextFieldHeight", &nrGetTextFieldHeight>(),
    F::function<"nrGetTextWidth", &nrGetTextWidth>(),
    F::function<"nrGetTextHeight", &nrGetTextHeight>(),
    // Image output (84-85).
    F::function<"toDataUrl", &toDataUrlRow>(),
    F::function<"saveToFile", &saveToFile>(),
};

static_assert(std::size(tolvanNativeFunctions) == 85);

} // namespace

const ScriptFunctionSet& tolvanNativeFunctionSet()
{
    // Each script world starts following the clipboard, so that getClipboardData has the
    // text when a game first asks for it (reads never wait; see Clipboard).
    Clipboard::startWatching();
    static const ScriptFunctionSet functions = {"tolvan_native", tolvanNativeFunctions};
    return functions;
}

} // namespace tolvan
