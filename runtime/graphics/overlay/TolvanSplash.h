#pragma once
// The logo splash: it fades the logo in over the screen while a game starts, holds it, and
// fades it out once the game has drawn. The option "tolvan.logo" turns it on: bit 0 shows it
// at start-up, bit 1 keeps its GL objects when it ends and shows the logo again, small in
// the lower-left corner, after every resume. A game whose first drawing the runtime does not
// see still gets its screen back: once the hold is over the splash fades out by itself.
// Main thread only.

#include "runtime/graphics/overlay/OverlayQuad.h"

#include <cstdint>

namespace tolvan {

class GLContextBase;

class TolvanSplash {
public:
    static constexpr uint32_t kShowAtStart = 1;
    static constexpr uint32_t kKeepAndShowOnResume = 2;
    // Seconds of the fade-in, and the end of the hold.
    static constexpr float kFadeInEnd = 1.0f;
    static constexpr float kHoldEnd = 2.0f;

    // Reads "tolvan.logo" from the runtime options.
    TolvanSplash();
    explicit TolvanSplash(uint32_t options);
    ~TolvanSplash();
    TolvanSplash(const TolvanSplash&) = delete;
    TolvanSplash& operator=(const TolvanSplash&) = delete;

    // Once per frame after the screen's present-frame step; answers whether it drew (or
    // cleared) the screen, so that the frame is presented.
    bool drawSplash(GLContextBase& screen, float timeStep);
    // The game drew: the fade-out begins once the fade-in and hold are over.
    void startFadeOut();
    void pause() { paused_ = true; }
    void resume();
    // Releases the GL objects (the screen context must be current).
    void release();

    bool active() const;
    // The logo's alpha at the clock as it stands.
    float alpha() const;
    float clock() const { return clock_; }
    bool fadeOutStarted() const { return fadeOutStarted_; }
    bool clearsScreen() const { return clearBeforeDraw_; }
    bool hasGLObjects() const { return texture_ != 0; }
    // The logo's rectangle in normalized device coordinates (after the first draw).
    float quadX() const { return quadX_; }
    float quadY() const { return quadY_; }
    float quadWidth() const { return quadWidth_; }
    float quadHeight() const { return quadHeight_; }

private:
    void build();

    uint32_t options_ = 0;
    bool fadeOutStarted_ = false;
    bool clearBeforeDraw_ = true;
    bool paused_ = false;
    float fadeAlpha_ = 0;
    float clock_ = -1;
    uint32_t texture_ = 0;
    OverlayQuad quad_;
    float quadWidth_ = 0, quadHeight_ = 0, quadX_ = 0, quadY_ = 0;
};

} // namespace tolvan
