#include "runtime/core/RuntimeServices.h"

#include "base/Base64.h"
#include "base/PlatformHelpers.h"
#include "base/RuntimeLog.h"
#include "base/RuntimeOptions.h"
#include "base/Utf8.h"
#include "platform/AdvertisingIdentifier.h"
#include "platform/IdleTimer.h"
#include "platform/SystemInfo.h"
#include "platform/VendorIdentifier.h"
#include "runtime/core/ScreenAdapter.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace tolvan {
namespace {

const char* const orientationNames[] = {"portrait", "landscapeRight", "portraitUpsideDown", "landscapeLeft"};

// A desktop window has no status-bar orientation: a screen wider than tall stands for the
// landscape the game would see on a device held that way. (The stored screen size is in
// portrait order, so it cannot tell.)
const char* orientationName() { return ScreenAdapter::landscape() ? orientationNames[3] : orientationNames[0]; }

} // namespace

const std::string& userAgent()
{
    // A function-local static: its first initialisation is guarded by the language.
    static const std::string agent = "Mozilla/5.0 (X11; Linux " + cpuArchName()
        + ") AppleWebKit/537.36 (KHTML, like Gecko) Chrome/61.0.2883.95 Mobile Safari/537.36 TolvanNative";
    return agent;
}

std::string platformModelName() { return "Linux"; }

std::string systemInfoJson()
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    auto text = [&writer](const char* key, const std::string& value) {
        writer.Key(key);
        writer.String(value.c_str(), rapidjson::SizeType(value.size()));
    };
    writer.StartObject();
    text("brand", "Linux");
    text("model", SystemInfo::machineArch());
    text("platform", "linux");
    const std::string version = SystemInfo::osVersion();
    text("system", version.empty() ? SystemInfo::osName() : SystemInfo::osName() + " " + version);
    text("orientation", orientationName());
    const std::string language = RuntimeOptions::findOptionValue("systemLanguage").value_or("");
    text("language", language.empty() ? "zh" : language);
    writer.Key("physicalScreen");
    writer.StartObject();
    writer.Key("width");
    writer.Double(double(ScreenAdapter::screenWidth()));
    writer.Key("height");
    writer.Double(double(ScreenAdapter::screenHeight()));
    writer.EndObject();
    if (ScreenAdapter::cutout()) {
        writer.Key("cutout");
        writer.StartObject();
        writer.Key("width");
        writer.Double(double(ScreenAdapter::cutoutWidth()));
        writer.Key("height");
        writer.Double(double(ScreenAdapter::cutoutHeight()));
        writer.EndObject();
    }
    text("idfv", VendorIdentifier::uuidString());
    text("idfa", AdvertisingIdentifier::uuidString());
    writer.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

std::string btoaAtob(const std::string& text, bool encode)
{
    if (encode) {
        std::string latin1;
        latin1.reserve(text.size());
        const char* cursor = text.data();
        const char* end = cursor + text.size();
        while (cursor < end) {
            const int length = utf8SequenceLength(uint8_t(*cursor));
            // A sequence cut off by the end of the text is not a character of it.
            if (length > end - cursor)
                return {};
            const uint32_t codePoint = utf8DecodeCodePoint(cursor);
            if (codePoint > 255)
                return {};
            latin1.push_back(char(codePoint));
            cursor += length;
        }
        return base64EncodeString(latin1.data(), latin1.size());
    }
    const std::string bytes = base64DecodeString(text.data(), text.size());
    std::string utf8;
    utf8.reserve(bytes.size() * 2);
    for (unsigned char byte : bytes) {
        char encoded[6];
        const int length = utf8EncodeCodePoint(byte, encoded);
        utf8.append(encoded, size_t(length));
    }
    return utf8;
}

void scriptConsoleLog(int level, const std::string& text)
{
    if (level < 0 || level > 3)
        return;
    // Games log tokens and order data: release builds keep their lines out of the system log.
    if (isDevelopmentBuild())
        jsConsoleLog(level, text);
    else
        writeLogFileLine(level == 0 ? "JS:DEBUG" : level == 1 ? "JS:INFO" : level == 2 ? "JS:WARNING" : "JS:ERROR",
                         text.c_str());
}

void setKeepScreenOn(bool on) { IdleTimer::setDisabled(on); }

bool nativeRenderSwitch() { return RuntimeOptions::getBoolOption("nativeRender", false); }

bool glBatchSwitch() { return RuntimeOptions::getBoolOption("nativeGLBatch", false); }

} // namespace tolvan
