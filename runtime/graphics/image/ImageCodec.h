#pragma once
// Decoding, pixel conversion and encoding of images: stb_image first, libpng for the PNG
// files stb_image refuses; stb_image_write and stb_image_resize for exports. Decoders and
// encoders run on the main thread only (the stb libraries keep process-wide settings); the
// header readers may run on workers.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace tolvan {

struct FreeDeleter {
    void operator()(void* pointer) const { free(pointer); }
};
// Pixels from the C allocator, as the decoders hand them over.
using PixelBuffer = std::unique_ptr<uint8_t, FreeDeleter>;

// Decoded images are refused past these sizes instead of being allocated.
constexpr int32_t kMaxImageDimension = 16384;
constexpr uint64_t kMaxImageBytes = uint64_t(256) << 20;
// Whether width x height RGBA pixels stay within the limits (both sides at least 1).
bool imageSizeAllowed(int64_t width, int64_t height);

struct ImageHeader {
    int32_t width = 0;
    int32_t height = 0;
    int32_t components = 0;
};

// stb_image's header of encoded bytes; the failure reason on failure.
bool readImageHeader(const uint8_t* bytes, size_t length, ImageHeader& header, std::string& failure);

// Decodes into `components` channels of 8 bits, then premultiplies (RGBA only), flips and
// converts to the GL `type` (UNSIGNED_BYTE keeps 8 bits). Null on failure; the size of the
// result in `width` and `height`.
PixelBuffer decodeImageFile(const std::string& path, int32_t* width, int32_t* height, uint32_t type,
                            int32_t components, bool premultiply, bool flipY);
PixelBuffer decodeImageMemory(const uint8_t* bytes, size_t length, int32_t* width, int32_t* height, uint32_t type,
                              int32_t components, bool premultiply, bool flipY);
// The libpng decoder for PNG data stb_image refuses: 8-bit samples, `components` channels.
PixelBuffer decodePngMemory(const uint8_t* bytes, size_t length, int32_t* width, int32_t* height,
                            int32_t components);

// r, g and b become (c * (a + 1)) >> 8 for each RGBA pixel.
void premultiplyPixels(uint8_t* pixels, int32_t width, int32_t height);
void flipPixelRows(uint8_t* pixels, size_t rowBytes, int32_t rows);
// 8-bit pixels to one of the packed 16-bit types; null for a wrong component count (logged)
// or another type.
PixelBuffer convertPixels(const uint8_t* pixels, int32_t width, int32_t height, int32_t components, uint32_t type);

// The GL format's channel count: ALPHA and LUMINANCE 1, LUMINANCE_ALPHA 2, RGB 3, RGBA 4;
// anything else is logged and gives 0.
int32_t componentsOfFormat(uint32_t format);

// "data:image/png;base64,..." of RGBA pixels, scaled to outWidth x outHeight first when
// both are above 0.
std::string encodePngDataUrl(const uint8_t* pixels, int32_t width, int32_t height, bool flipY, int32_t outWidth,
                             int32_t outHeight);
// The script scale of JPEG quality (0 to 1) as stb's percentage; anything outside it, and a
// value that is not a number, is the usual default of 0.92.
int jpegQualityPercent(double quality);
// Writes a PNG or JPEG file of `components`-channel pixels, scaled to outWidth x outHeight
// when that differs; quality on the script scale of 0 to 1.
bool encodeImageFile(const std::string& path, const uint8_t* pixels, int32_t width, int32_t height, bool flipY,
                     int32_t outWidth, int32_t outHeight, int32_t components, double quality, bool asJpeg);
bool resizePixels(const uint8_t* pixels, int32_t width, int32_t height, uint8_t* output, int32_t outWidth,
                  int32_t outHeight, int32_t channels);

// The Base64 payload of an image data URL (or of a "text?..." form); empty when none.
std::string dataUrlPayload(const std::string& text);

} // namespace tolvan
