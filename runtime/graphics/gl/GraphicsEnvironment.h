#pragma once
// What the graphics code needs of the running runtime context: the screen GL context, the
// mode, the texture residency cache and two file services (images register with the runtime
// context itself). The runtime
// context fills it while it lives and empties it when it stops; graphics code reads it and
// copes with every member missing (tests build only the parts they need). Main thread only.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace tolvan {

class GLContext;
class ImageCache;

struct GraphicsEnvironment {
    GLContext* screen = nullptr;
    // Mini-game mode ("runtime.mode" not 0): WebGL contexts never take the screen by themselves.
    bool miniGame = false;
    ImageCache* imageCache = nullptr;
    // A fresh temporary file: its disk path and the path scripts use for it. Without it the
    // work directory's "tmp/" folder serves.
    std::function<void(const std::string& suffix, std::string* filePath, std::string* scriptPath)> makeTempFilePath;
    // The local font file of a script path, confined to the game's roots; empty text when it
    // names none (the text is then a font name). Without it fonts are found by name only.
    std::function<std::string(const std::string& path)> resolveFontFile;
    // Hands encoded image bytes to the platform's picture store.
    std::function<void(const std::string& name, const uint8_t* bytes, size_t length)> saveImageToPhotosAlbum;
};

GraphicsEnvironment& graphicsEnvironment();

} // namespace tolvan
