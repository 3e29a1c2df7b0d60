#include "runtime/graphics/overlay/TolvanSplash.h"

#include "base/RuntimeOptions.h"
#include "runtime/core/ScreenMetrics.h"
#include "runtime/graphics/gl/GLContextBase.h"
#include "runtime/graphics/overlay/LogoImage.h"

#include <epoxy/gl.h>

namespace tolvan {

TolvanSplash::TolvanSplash() : TolvanSplash(uint32_t(RuntimeOptions::getIntOption("tolvan.logo", 0))) {}

TolvanSplash::TolvanSplash(uint32_t options) : options_(options), clock_((options & kShowAtStart) ? 0.0f : -1.0f) {}

TolvanSplash::~TolvanSplash() = default;

bool TolvanSplash::active() const { return clock_ >= 0 && (fadeAlpha_ > 0 || !fadeOutStarted_); }

float TolvanSplash::alpha() const
{
    if (clock_ <= kFadeInEnd)
        return clock_;
    if (clock_ <= kHoldEnd)
        return 1.0f;
    return fadeAlpha_;
}

void TolvanSplash::startFadeOut()
{
    fadeAlpha_ = 1.0f;
    fadeOutStarted_ = true;
}

bool TolvanSplash::drawSplash(GLContextBase& screen, float timeStep)
{
    if (options_ == 0 || !active()) {
        if (options_ == 0 || !(options_ & kKeepAndShowOnResume))
            release();
        return false;
    }
    if (clock_ >= kHoldEnd) {
        // Past the hold without the game's first drawing: the screen is the game's again.
        if (!fadeOutStarted_)
            startFadeOut();
        fadeAlpha_ -= timeStep;
    }
    clock_ += timeStep;

    screen.makeContextCurrent();
    if (!texture_)
        build();
    quad_.draw(screen, texture_, quadX_, quadY_, quadWidth_, quadHeight_, alpha(), clearBeforeDraw_);
    return true;
}

void TolvanSplash::build()
{
    const std::vector<uint8_t> logo = LogoImage::pixels();
    texture_ = makeOverlayTexture(logo.data(), LogoImage::kWidth, LogoImage::kHeight);
    quadWidth_ = quadHeight_ = 0;
    if (!quad_.build("TolvanSplash"))
        return;
    const float width = float(screenMetrics().screenPixelWidth());
    const float height = float(screenMetrics().screenPixelHeight());
    if (width <= 0 || height <= 0)
        return;
    // 30 % of the shorter side wide, keeping the logo's aspect ratio on screen.
    quadWidth_ = width < height ? 0.6f : height * 0.6f / width;
    quadHeight_ = quadWidth_ * float(LogoImage::kHeight) / float(LogoImage::kWidth) * width / height;
    if (clearBeforeDraw_) {
        quadX_ = -quadWidth_ / 2;
        quadY_ = -quadHeight_ / 2;
    } else {
        quadX_ = quadY_ = -1.0f;
    }
}

void TolvanSplash::resume()
{
    // Without bit 1 the objects stay until the splash ends (no GL context is current here).
    if (!(options_ & kKeepAndShowOnResume) || !paused_)
        return;
    fadeAlpha_ = 1.0f;
    clock_ = 5.0f;
    clearBeforeDraw_ = false;
    paused_ = false;
    quadX_ = quadY_ = -1.0f;
}

void TolvanSplash::release()
{
    if (texture_)
        glDeleteTextures(1, &texture_);
    texture_ = 0;
    quad_.release();
}

} // namespace tolvan
