#include "channel/sdkadapter/ChannelFile.h"

#include "base/RuntimeLog.h"
#include "platform/AppPaths.h"
#include "platform/BuildSettings.h"

// The low-level DES calls need no provider; single DES is only in OpenSSL's legacy provider.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/des.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace tolvan {
namespace {

// The DES key is 8 bytes: the key text's first 8 bytes, zero-filled when it is shorter. (The
// aggregator copies the text as a C string into a zero-filled 9-byte buffer, and the 9-letter
// key does not fit with its terminator; both sides are ours and define the key as the bytes
// that fit before the terminator.)
DES_key_schedule keySchedule(std::string_view keyText)
{
    DES_cblock key = {};
    for (size_t i = 0; i < sizeof key && i < keyText.size(); ++i)
        key[i] = static_cast<unsigned char>(keyText[i]);
    DES_key_schedule schedule;
    DES_set_key_unchecked(&key, &schedule);
    return schedule;
}

void crypt(std::string& text, DES_key_schedule& schedule, int mode)
{
    for (size_t at = 0; at < text.size(); at += 8) {
        auto* block = reinterpret_cast<DES_cblock*>(text.data() + at);
        DES_ecb_encrypt(block, block, &schedule, mode);
    }
}

} // namespace

std::optional<std::string> ChannelFile::encrypt(std::string_view data, std::string_view keyText)
{
    size_t pad = 8 - data.size() % 8;
    std::string text(data);
    text.append(pad, static_cast<char>(pad));
    DES_key_schedule schedule = keySchedule(keyText);
    crypt(text, schedule, DES_ENCRYPT);
    return text;
}

std::optional<std::string> ChannelFile::decrypt(std::string_view data, std::string_view keyText)
{
    if (data.empty() || data.size() % 8 != 0)
        return std::nullopt;
    std::string text(data);
    DES_key_schedule schedule = keySchedule(keyText);
    crypt(text, schedule, DES_DECRYPT);
    auto pad = static_cast<unsigned char>(text.back());
    if (pad == 0 || pad > 8)
        return std::nullopt;
    for (size_t i = text.size() - pad; i < text.size(); ++i)
        if (static_cast<unsigned char>(text[i]) != pad)
            return std::nullopt;
    text.resize(text.size() - pad);
    return text;
}

PlistValue::Dict ChannelFile::read()
{
    return readPath((std::filesystem::path(AppPaths::resourcesDir()) / kFileName).string());
}

PlistValue::Dict ChannelFile::readPath(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {};
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto nonEmptyDict = [](const std::optional<PlistValue>& value) {
        return value && value->isDict() && !value->dict()->empty();
    };
    std::optional<PlistValue> plain = PlistValue::parse(bytes);
    if (nonEmptyDict(plain))
        return *plain->dict();
    std::optional<std::string> clear = decrypt(bytes, BuildSettings::get(kKeySetting));
    std::optional<PlistValue> decoded = clear ? PlistValue::parse(*clear) : std::nullopt;
    if (nonEmptyDict(decoded))
        return *decoded->dict();
    runtimeLog(LogLevel::Warning, "AGLog:参数配置文件读取失败");
    return {};
}

} // namespace tolvan
