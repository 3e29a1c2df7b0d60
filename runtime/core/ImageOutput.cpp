/*
 * Turns raw pixels into a PNG data URL and takes data URLs apart again to save their image.
 * Encoding collects the PNG in memory through a callback and then converts it to base64; saving
 * decodes the base64 part and looks at the first bytes before anything is stored. Both refuse
 * unusable input with an empty or false result.
 */
#include "runtime/core/ImageOutput.h"

#include "base/Base64.h"
#include "base/FileHelpers.h"
#include "base/RuntimeLog.h"

// Private to this file, so that the graphics subsystem's own copy of the writer never meets it.
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb_image_write.h>
#pragma GCC diagnostic pop

#include <cstdlib>
#include <limits>

namespace tolvan {
namespace {

// The encoder may deliver the PNG in several pieces, so each is added to the end.
void appendBytes(void* context, void* data, int size)
{
    auto* out = static_cast<std::string*>(context);
    out->append(static_cast<const char*>(data), size_t(size));
}

} // namespace

std::string toDataUrl(const uint8_t* pixels, size_t byteLength, int64_t width, int64_t height)
{
    if (width <= 0 || height <= 0 || !pixels) {
        runtimeLog(LogLevel::Warning, "toDataUrl: refused size %lldx%lld", (long long)width, (long long)height);
        return {};
    }
    // The encoder counts in int; a size it cannot hold is refused before any multiplication.
    const int64_t limit = std::numeric_limits<int>::max() / 4;
    // Dividing avoids the overflow a product could have: the limit is 536870911, so at height
    // 40000 the greatest width is 13421.
    if (width > limit || height > limit || width > limit / height
        || uint64_t(width) * uint64_t(height) * 4 > byteLength) {
        runtimeLog(LogLevel::Warning, "toDataUrl: %lldx%lld pixels need more than the %zu bytes given",
                   (long long)width, (long long)height, byteLength);
        return {};
    }
    std::string png;
    if (!stbi_write_png_to_func(appendBytes, &png, int(width), int(height), 4, pixels, int(width * 4)) || png.empty())
        return {};
    return "data:image/png;base64," + base64EncodeString(png.data(), png.size());
}

bool saveDataUrlToPhotosAlbum(const std::string& dataUrl)
{
    const size_t comma = dataUrl.find(',');
    // Searching backwards from the comma finds the marker only in the header, not in the data
    // behind it.
    if (dataUrl.compare(0, 11, "data:image/") != 0 || comma == std::string::npos
        || dataUrl.rfind(";base64", comma) == std::string::npos)
        return false;
    unsigned char* bytes = nullptr;
    const size_t length = base64DecodeAlloc(dataUrl.c_str() + comma + 1, dataUrl.size() - comma - 1, &bytes);
    if (!bytes)
        return false;
    // The leading bytes decide, not the type the URL names; the length test comes first so that
    // they can be read.
    const bool image = length >= 8
        && ((bytes[0] == 0x89 && bytes[1] == 'P' && bytes[2] == 'N' && bytes[3] == 'G')
            || (bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF));
    if (image)
        saveImageToPhotosAlbum(bytes, length);
    // The decoded buffer belongs to this function and is freed whether or not it held an image.
    free(bytes);
    return image;
}

} // namespace tolvan
