#pragma once
// Image output for scripts: RGBA pixels as a PNG data URL, and saving the image of a data
// URL to the user's pictures. Main thread only.

#include <cstddef>
#include <cstdint>
#include <string>

namespace tolvan {

// "data:image/png;base64,..." of `width` x `height` RGBA pixels as given, or "" when the
// size is not positive or the buffer holds fewer than width x height x 4 bytes.
std::string toDataUrl(const uint8_t* pixels, size_t byteLength, int64_t width, int64_t height);
// Saves the PNG or JPEG of a base64 data URL under a name of our own; false when the text
// holds no such image.
bool saveDataUrlToPhotosAlbum(const std::string& dataUrl);

} // namespace tolvan
