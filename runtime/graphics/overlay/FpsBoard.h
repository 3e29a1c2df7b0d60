#pragma once
// The developer panel in the top-left corner of the game view: a two-line label with the
// frame rates and the draw calls, a line with the runtime and framework versions, and the
// on-screen log below them, all drawn over the game on the screen context. At most one panel
// exists, held by the class; the player makes it when the host enables it. Independently of
// the panel, the per-frame update sends "@tolvanGameStarted" once per process, the first time
// the game draws. Main thread only.

#include "runtime/graphics/overlay/FpsLog.h"
#include "runtime/graphics/overlay/OverlayLabel.h"
#include "runtime/graphics/overlay/OverlayQuad.h"

#include <cstdint>
#include <memory>
#include <string>

namespace tolvan {

class GLContextBase;

// One frame's figures for the panel.
struct FrameFigures {
    int32_t nativeFps = -1; // the every-frame rate in debug mode, else -1
    int32_t gameFps = 0;    // the rate of frames that drew
    int32_t drawCalls = 0;  // the frame's draw calls
    double elapsed = 0;     // seconds
};

class FpsBoard {
public:
    // Makes the panel (replacing one) for a view of that size in points with `scale` pixels
    // per point, when enabled; otherwise leaves things as they are.
    static void initWithEnabled(bool enabled, float viewWidth, float viewHeight, float scale);
    static FpsBoard* instance();
    static void update(const FrameFigures& figures);
    // Draws the panel over the screen; false when there is none.
    static bool draw(GLContextBase& screen);
    // Removes the panel (with the screen context current, or none made since it drew).
    static void destroy();
    // The display-list renderer started: both labels turn green.
    static void onNativeRenderInitialized();
    static void sendFpsLog(const std::string& text, int type);
    // Whether "@tolvanGameStarted" went out (tests start from a clear flag with the reset).
    static bool gameStartedSent();
    static void resetGameStartedForTesting();

    FpsBoard(float viewWidth, float viewHeight, float scale);
    ~FpsBoard();
    FpsBoard(const FpsBoard&) = delete;
    FpsBoard& operator=(const FpsBoard&) = delete;

    void updateFPS(int32_t nativeFps, int32_t gameFps, int32_t drawCalls);
    void setBackgroundColor(uint32_t rgb, float alpha);

    OverlayLabel& fpsLabel() { return fpsLabel_; }
    OverlayLabel& versionLabel() { return versionLabel_; }
    FpsLog& log() { return log_; }
    float lineHeight() const { return lineHeight_; }
    float textSize() const { return textSize_; }
    float width() const { return width_; }

private:
    void drawLabels(GLContextBase& screen);

    float lineHeight_;
    float textSize_;
    float width_;
    float scale_;
    OverlayLabel fpsLabel_;
    OverlayLabel versionLabel_;
    FpsLog log_;
    OverlayQuad quad_;
    int32_t nativeFps_ = 0;
    int32_t jsFps_ = 0;
    int32_t drawCalls_ = 0;
};

} // namespace tolvan
