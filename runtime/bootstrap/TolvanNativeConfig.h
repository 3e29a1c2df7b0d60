#pragma once
// The start-up settings a host gives the runtime facade; read once by startGame.

#include <cstdint>
#include <string>

namespace tolvan {

struct TolvanNativeConfig {
    bool showFPS = true;
    int32_t fpsLogTime = 30;
    bool disableNativeRender = false;
    bool enableGLBatch = false;
    bool clearCache = false;
    uint64_t loadingTimeout = 0; // seconds
    bool transparentGameView = false;
    std::string preloadPath;
    bool useCutout = false;
};

} // namespace tolvan
