/*
 * Turns encoded image bytes into pixels for GL, and pixels back into PNG or JPEG. Both decode
 * entries meet in decodeBytes, which checks the size in the header and tries stb_image, then
 * libpng; finishDecoded then premultiplies, flips and packs the result. The encoders go the other
 * way: they resize when asked, set the flip for one write and hand the pixels to stb_image_write.
 * Decoded pixels travel in a PixelBuffer, so an early return frees them, and null means failure
 * all along the decoding path.
 */
#include "runtime/graphics/image/ImageCodec.h"

#include "base/Base64.h"
#include "base/RuntimeLog.h"
#include "runtime/io/FileTool.h"

#include <epoxy/gl.h>
#include <png.h>
#include <stb_image.h>
#include <stb_image_resize.h>
#include <stb_image_write.h>

#include <cmath>
#include <csetjmp>
#include <cstring>
#include <vector>

namespace tolvan {
namespace {

// At least one byte is requested, because malloc(0) may return null and callers take null for a
// failed allocation. The memory must come from malloc, since FreeDeleter releases it with free.
PixelBuffer allocatePixels(size_t size) { return PixelBuffer(static_cast<uint8_t*>(malloc(size ? size : 1))); }

// Premultiply, flip and convert, in this order, as every decoder's last step.
PixelBuffer finishDecoded(PixelBuffer pixels, int32_t width, int32_t height, uint32_t type, int32_t components,
                          bool premultiply, bool flipY)
{
    // The order matters: premultiplying needs the 8-bit alpha, and the flip counts width *
    // components bytes per row, which no longer holds once convertPixels has packed each pixel
    // into two bytes.
    if (!pixels)
        return nullptr;
    if (premultiply && components == 4)
        premultiplyPixels(pixels.get(), width, height);
    if (flipY)
        flipPixelRows(pixels.get(), size_t(width) * size_t(components), height);
    if (type == GL_UNSIGNED_BYTE)
        return pixels;
    // The 8-bit buffer is freed on return, as this function owns it; the caller gets the packed
    // copy, or null when type and components do not match.
    return convertPixels(pixels.get(), width, height, components, type);
}

PixelBuffer decodeBytes(const uint8_t* bytes, size_t length, int32_t* width, int32_t* height, int32_t components)
{
    // stb_image takes the length as an int, so anything above INT32_MAX is refused before the
    // casts below.
    if (!bytes || !length || length > size_t(INT32_MAX) || components < 1 || components > 4)
        return nullptr;
    // The header first: an image past the limits is never allocated.
    ImageHeader header;
    std::string failure;
    const bool known = readImageHeader(bytes, length, header, failure);
    // An unreadable header is not a failure yet: libpng may still accept the data, and
    // decodePngMemory checks the size itself.
    if (known && !imageSizeAllowed(header.width, header.height)) {
        runtimeLog(LogLevel::Error, "Image too large: %dx%d", header.width, header.height);
        return nullptr;
    }
    int w = 0, h = 0, channels = 0;
    // The last argument forces the channel count of the output; `channels` only receives the count
    // in the source, so the buffer holds w * h * components bytes.
    PixelBuffer pixels(stbi_load_from_memory(bytes, int(length), &w, &h, &channels, components));
    if (!pixels)
        pixels = decodePngMemory(bytes, length, &w, &h, components);
    if (!pixels)
        return nullptr;
    *width = w;
    *height = h;
    return pixels;
}

struct PngReader {
    const uint8_t* bytes;
    size_t length;
    size_t position;
};

// libpng requires that its error handler never returns. The jump lands at the setjmp in
// decodePngMemory, which does the cleanup; it runs no C++ destructors, so that function keeps only
// plain locals across it.
void pngError(png_structp png, png_const_charp message)
{
    runtimeLog(LogLevel::Error, "libpng_user_error_fn : %s.", message);
    png_longjmp(png, 1);
}

void pngWarning(png_structp, png_const_charp message)
{
    runtimeLog(LogLevel::Error, "libpng_user_warning_fn : %s.", message);
}

void pngRead(png_structp png, png_bytep out, png_size_t count)
{
    auto* reader = static_cast<PngReader*>(png_get_io_ptr(png));
    // Comparing with the bytes left, not with position + count, avoids an overflow; position never
    // passes length, so the subtraction cannot wrap.
    if (count > reader->length - reader->position) {
        runtimeLog(LogLevel::Error, "libpng_user_read_data past buffer");
        // A short read must stop the decoder: the rows would otherwise be garbage.
        png_error(png, "read past buffer");
    }
    memcpy(out, reader->bytes + reader->position, count);
    reader->position += count;
}

// Output callback for stb_image_write: `context` is the vector, and each chunk is appended after
// the earlier ones.
void writeToVector(void* context, void* data, int size)
{
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    auto* bytes = static_cast<const uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

// The write settings of stb_image_write are process-wide: set only for one encoding.
class FlipOnWrite {
public:
    explicit FlipOnWrite(bool flip) { stbi_flip_vertically_on_write(flip ? 1 : 0); }
    ~FlipOnWrite() { stbi_flip_vertically_on_write(0); }
};

} // namespace

// The sides are checked before the product, so it cannot overflow. Four bytes per pixel are
// counted whatever the real channel count: 8192 x 8192 gives exactly 256 MiB and passes, while
// 16384 x 16384 gives 1 GiB and is refused.
bool imageSizeAllowed(int64_t width, int64_t height)
{
    return width >= 1 && height >= 1 && width <= kMaxImageDimension && height <= kMaxImageDimension
        && uint64_t(width) * uint64_t(height) * 4 <= kMaxImageBytes;
}

// Parses the header without decoding pixels. `header` is written only on success, and its
// components are those of the source, not a count the caller asked for.
bool readImageHeader(const uint8_t* bytes, size_t length, ImageHeader& header, std::string& failure)
{
    if (!bytes || !length || length > size_t(INT32_MAX)) {
        failure = "no image data";
        return false;
    }
    int w = 0, h = 0, channels = 0;
    if (!stbi_info_from_memory(bytes, int(length), &w, &h, &channels)) {
        const char* reason = stbi_failure_reason();
        failure = reason ? reason : "unknown image type";
        return false;
    }
    header = {w, h, channels};
    return true;
}

PixelBuffer decodeImageFile(const std::string& path, int32_t* width, int32_t* height, uint32_t type,
                            int32_t components, bool premultiply, bool flipY)
{
    if (path.empty())
        return nullptr;
    // Every read goes through the file layer, which knows the packages and keeps paths inside
    // the places a game may read.
    ByteBuffer bytes = FileTool::readFileData(path);
    if (bytes.empty())
        return nullptr;
    // Decoding goes into locals, so the caller's size stays untouched when it fails. The size is
    // set before the final step, which can still return null, so only the returned pointer tells
    // success.
    int32_t w = 0, h = 0;
    PixelBuffer pixels = decodeBytes(bytes.data(), bytes.size(), &w, &h, components);
    if (!pixels)
        return nullptr;
    *width = w;
    *height = h;
    return finishDecoded(std::move(pixels), w, h, type, components, premultiply, flipY);
}

PixelBuffer decodeImageMemory(const uint8_t* bytes, size_t length, int32_t* width, int32_t* height, uint32_t type,
                              int32_t components, bool premultiply, bool flipY)
{
    int32_t w = 0, h = 0;
    PixelBuffer pixels = decodeBytes(bytes, length, &w, &h, components);
    if (!pixels)
        return nullptr;
    *width = w;
    *height = h;
    return finishDecoded(std::move(pixels), w, h, type, components, premultiply, flipY);
}

PixelBuffer decodePngMemory(const uint8_t* bytes, size_t length, int32_t* width, int32_t* height,
                            int32_t components)
{
    // The signature is only peeked at: the reader below starts at position 0, because libpng reads
    // these 8 bytes again itself.
    if (!bytes || length < 8 || png_sig_cmp(bytes, 0, 8) != 0 || components < 1 || components > 4)
        return nullptr;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);
    if (!png)
        return nullptr;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return nullptr;
    }
    PngReader reader{bytes, length, 0};
    // Locals that live across the jump are volatile or set before it.
    uint8_t* volatile rows = nullptr;
    if (setjmp(png_jmpbuf(png))) {
        free(rows);
        png_destroy_read_struct(&png, &info, nullptr);
        return nullptr;
    }
    png_set_read_fn(png, &reader, pngRead);
    png_read_info(png, info);
    const int colorType = png_get_color_type(png, info);
    const int bitDepth = png_get_bit_depth(png, info);
    if (bitDepth == 16)
        png_set_strip_16(png);
    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    // A tRNS chunk becomes a full alpha channel here, which is why sourceAlpha below counts it as
    // alpha.
    if (png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_tRNS_to_alpha(png);
    // Palettes and grey are expanded, and alpha added or dropped, to give the channels asked for.
    if (colorType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    // Palette images carry the colour bit too, so they count as colour and, for one or two
    // components, go from palette to RGB and then to grey.
    const bool sourceGrey = !(colorType & PNG_COLOR_MASK_COLOR);
    if (components >= 3 && sourceGrey)
        png_set_gray_to_rgb(png);
    // The 1 asks libpng to convert coloured pixels without a warning or error, and the negative
    // weights select its default ones.
    if (components <= 2 && !sourceGrey)
        png_set_rgb_to_gray_fixed(png, 1, -1, -1);
    const bool sourceAlpha = (colorType & PNG_COLOR_MASK_ALPHA) || png_get_valid(png, info, PNG_INFO_tRNS);
    if ((components == 4 || components == 2) && !sourceAlpha)
        png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    if ((components == 3 || components == 1) && sourceAlpha)
        png_set_strip_alpha(png);
    // Applies the transformations to the info, so the row size read below describes the output
    // rows. It must follow all the png_set calls.
    png_read_update_info(png, info);
    const png_uint_32 w = png_get_image_width(png, info);
    const png_uint_32 h = png_get_image_height(png, info);
    const size_t rowBytes = png_get_rowbytes(png, info);
    // The row size confirms that the transformations gave the layout asked for: 100 pixels with 4
    // components must take 400 bytes. Any other size is refused before the buffer is allocated.
    if (!imageSizeAllowed(w, h) || rowBytes != size_t(w) * size_t(components)) {
        png_destroy_read_struct(&png, &info, nullptr);
        return nullptr;
    }
    rows = static_cast<uint8_t*>(malloc(rowBytes * h));
    if (!rows) {
        png_destroy_read_struct(&png, &info, nullptr);
        return nullptr;
    }
    for (png_uint_32 y = 0; y < h; ++y)
        png_read_row(png, rows + rowBytes * y, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    *width = int32_t(w);
    *height = int32_t(h);
    return PixelBuffer(rows);
}

void premultiplyPixels(uint8_t* pixels, int32_t width, int32_t height)
{
    if (!pixels || width <= 0 || height <= 0)
        return;
    const size_t count = size_t(width) * size_t(height);
    for (size_t i = 0; i < count; ++i) {
        uint8_t* p = pixels + i * 4;
        // Adding 1 lets a shift replace the division by 255 and keeps the ends exact: alpha 255
        // multiplies by 256 and leaves the colour as it was, alpha 0 gives 0, and 200 at alpha 127
        // becomes 200 * 128 >> 8 = 100.
        const unsigned a = p[3] + 1u;
        p[0] = uint8_t((p[0] * a) >> 8);
        p[1] = uint8_t((p[1] * a) >> 8);
        p[2] = uint8_t((p[2] * a) >> 8);
    }
}

void flipPixelRows(uint8_t* pixels, size_t rowBytes, int32_t rows)
{
    if (!pixels || rowBytes == 0 || rows < 2)
        return;
    std::vector<uint8_t> row(rowBytes);
    // Swaps rows from the outside in through one spare row. With 5 rows it swaps 0 with 4 and 1
    // with 3, and the middle row stays.
    for (int32_t top = 0, bottom = rows - 1; top < bottom; ++top, --bottom) {
        uint8_t* a = pixels + rowBytes * size_t(top);
        uint8_t* b = pixels + rowBytes * size_t(bottom);
        memcpy(row.data(), a, rowBytes);
        memcpy(a, b, rowBytes);
        memcpy(b, row.data(), rowBytes);
    }
}

PixelBuffer convertPixels(const uint8_t* pixels, int32_t width, int32_t height, int32_t components, uint32_t type)
{
    const char* name = nullptr;
    int32_t required = 0;
    switch (type) {
    case GL_UNSIGNED_SHORT_4_4_4_4: name = "GL_UNSIGNED_SHORT_4_4_4_4"; required = 4; break;
    case GL_UNSIGNED_SHORT_5_5_5_1: name = "GL_UNSIGNED_SHORT_5_5_5_1"; required = 4; break;
    case GL_UNSIGNED_SHORT_5_6_5: name = "GL_UNSIGNED_SHORT_5_6_5"; required = 3; break;
    default: return nullptr;
    }
    // The count must match exactly: RGBA pixels are not packed to 5_6_5 by dropping alpha, they
    // are refused.
    if (components != required) {
        runtimeLog(LogLevel::Error, "convert_pixels failed: %s with %d components", name, components);
        return nullptr;
    }
    if (!pixels || width <= 0 || height <= 0)
        return nullptr;
    const size_t count = size_t(width) * size_t(height);
    PixelBuffer out = allocatePixels(count * 2);
    if (!out)
        return nullptr;
    // Values are written as 16-bit integers in the machine's byte order, the way GL reads packed
    // types. Each channel keeps its top bits, so (255, 128, 0) in 5_6_5 becomes 31 << 11 | 32 << 5
    // | 0 = 0xFC00.
    auto* values = reinterpret_cast<uint16_t*>(out.get());
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* p = pixels + i * size_t(components);
        switch (type) {
        case GL_UNSIGNED_SHORT_4_4_4_4:
            values[i] = uint16_t(((p[0] >> 4) << 12) | ((p[1] >> 4) << 8) | ((p[2] >> 4) << 4) | (p[3] >> 4));
            break;
        case GL_UNSIGNED_SHORT_5_5_5_1:
            // The single alpha bit is set for any alpha above 0, so even alpha 1 becomes opaque.
            values[i] = uint16_t(((p[0] >> 3) << 11) | ((p[1] >> 3) << 6) | ((p[2] >> 3) << 1) | (p[3] ? 1 : 0));
            break;
        default:
            values[i] = uint16_t(((p[0] >> 3) << 11) | ((p[1] >> 2) << 5) | (p[2] >> 3));
            break;
        }
    }
    return out;
}

int32_t componentsOfFormat(uint32_t format)
{
    switch (format) {
    case GL_ALPHA:
    case GL_LUMINANCE: return 1;
    case GL_LUMINANCE_ALPHA: return 2;
    case GL_RGB: return 3;
    case GL_RGBA: return 4;
    // Passed on as a component count, the 0 makes the decoders return null.
    default:
        runtimeLog(LogLevel::Warning, "Image: unhandled format %x", format);
        return 0;
    }
}

std::string encodePngDataUrl(const uint8_t* pixels, int32_t width, int32_t height, bool flipY, int32_t outWidth,
                             int32_t outHeight)
{
    std::vector<uint8_t> png;
    if (pixels && width > 0 && height > 0) {
        std::vector<uint8_t> scaled;
        const uint8_t* source = pixels;
        int32_t w = width, h = height;
        // A size that is not positive, equals the source or exceeds the limits leaves the image at
        // its own size, and so does a failed resize; encodeImageFile returns false for such
        // failures instead.
        if (outWidth > 0 && outHeight > 0 && (outWidth != width || outHeight != height)
            && imageSizeAllowed(outWidth, outHeight)) {
            scaled.resize(size_t(outWidth) * size_t(outHeight) * 4);
            if (resizePixels(pixels, width, height, scaled.data(), outWidth, outHeight, 4)) {
                source = scaled.data();
                w = outWidth;
                h = outHeight;
            }
        }
        FlipOnWrite flip(flipY);
        stbi_write_png_to_func(writeToVector, &png, w, h, 4, source, w * 4);
    }
    // Without pixels `png` is still empty here, and the result is a string that starts with the
    // prefix, not an error.
    char* text = nullptr;
    const size_t length = base64EncodeAlloc(png.data(), png.size(), &text);
    std::string url = "data:image/png;base64,";
    if (text) {
        url.append(text, length);
        free(text);
    }
    return url;
}

int jpegQualityPercent(double quality)
{
    // Written as a negated range test so that NaN, which fails every comparison, also takes the
    // default.
    if (!(quality >= 0.0 && quality <= 1.0))
        quality = 0.92;
    // The floor of 1 matters because stb_image_write takes quality 0 as a request for its own
    // default. So 0 gives 1, and 0.5 gives 50.
    return std::max(1, int(std::lround(quality * 100.0)));
}

bool encodeImageFile(const std::string& path, const uint8_t* pixels, int32_t width, int32_t height, bool flipY,
                     int32_t outWidth, int32_t outHeight, int32_t components, double quality, bool asJpeg)
{
    if (path.empty() || !pixels || width <= 0 || height <= 0 || components < 1 || components > 4)
        return false;
    std::vector<uint8_t> scaled;
    const uint8_t* source = pixels;
    // Unlike in encodePngDataUrl, the output size must be given: 0 differs from the source size
    // and is then refused by imageSizeAllowed.
    if (outWidth != width || outHeight != height) {
        if (!imageSizeAllowed(outWidth, outHeight))
            return false;
        scaled.resize(size_t(outWidth) * size_t(outHeight) * size_t(components));
        if (!resizePixels(pixels, width, height, scaled.data(), outWidth, outHeight, components))
            return false;
        source = scaled.data();
    }
    if (!FileTool::ensureParentDirectory(path))
        return false;
    FlipOnWrite flip(flipY);
    if (asJpeg)
        return stbi_write_jpg(path.c_str(), outWidth, outHeight, components, source, jpegQualityPercent(quality)) != 0;
    return stbi_write_png(path.c_str(), outWidth, outHeight, components, source, outWidth * components) != 0;
}

// `output` must hold outWidth * outHeight * channels bytes. The zero strides mean rows without
// padding; no channel is treated as alpha, so each is filtered on its own, and values are averaged
// as they are, without sRGB conversion.
bool resizePixels(const uint8_t* pixels, int32_t width, int32_t height, uint8_t* output, int32_t outWidth,
                  int32_t outHeight, int32_t channels)
{
    if (!pixels || !output || width <= 0 || height <= 0 || outWidth <= 0 || outHeight <= 0)
        return false;
    return stbir_resize_uint8_generic(pixels, width, height, 0, output, outWidth, outHeight, 0, channels,
                                      STBIR_ALPHA_CHANNEL_NONE, 0, STBIR_EDGE_CLAMP, STBIR_FILTER_DEFAULT,
                                      STBIR_COLORSPACE_LINEAR, nullptr)
        != 0;
}

std::string dataUrlPayload(const std::string& text)
{
    if (text.find("data:image") != std::string::npos) {
        size_t start = 7;
        const size_t slash = text.find('/', 10);
        if (slash != std::string::npos) {
            const size_t semicolon = text.find(';', slash);
            // Skips the 8 characters of ";base64,". In "data:image/png;base64,AAAA" the slash is
            // at 10 and the semicolon at 14, so the payload starts at 22.
            if (semicolon != std::string::npos)
                start = semicolon + 8;
        }
        return start < text.size() ? text.substr(start) : std::string();
    }
    const size_t question = text.find('?');
    if (question != std::string::npos)
        return text.substr(0, question);
    return {};
}

} // namespace tolvan
