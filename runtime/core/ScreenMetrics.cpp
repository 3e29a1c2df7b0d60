/*
 * Keeps the canvas, style box, window and pixel sizes, and derives from them the scale and offset
 * that carry canvas coordinates to screen pixels. Setters that affect the result store their value
 * and go through markChanged, which recomputes at once, so the derived values are current when a
 * setter returns. The changed flag then stays up until a reader clears it. Script-given numbers
 * are clamped or replaced by neutral values on the way, so no NaN or infinity reaches the derived
 * scales and offsets.
 */
#include "runtime/core/ScreenMetrics.h"

#include "base/FrameTasks.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace tolvan {

ScreenMetrics& screenMetrics()
{
    static ScreenMetrics metrics;
    return metrics;
}

// NaN has to be tested first, because it fails both range comparisons and would reach the cast,
// which is undefined for it. Fractions drop toward zero: 3.9 gives 3 and -3.9 gives -3.
int32_t truncToInt32(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= double(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (value <= double(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    return int32_t(value);
}

namespace {

int32_t absolute(int32_t value)
{
    // The absolute value of the smallest int32 does not fit; it clamps to the largest.
    return value == std::numeric_limits<int32_t>::min() ? std::numeric_limits<int32_t>::max() : std::abs(value);
}

} // namespace

void ScreenMetrics::reset(FitRootView fitRootView)
{
    *this = ScreenMetrics();
    // Stored after the assignment above, which would otherwise wipe it along with the other
    // fields.
    fitRootView_ = std::move(fitRootView);
}

void ScreenMetrics::markChanged()
{
    changed_ = true;
    recompute();
}

// Under a transform the style width follows each canvas change: with a = 0.5, a width of 1280
// gives 640. Without one, the canvas width fills the style width only while that is 0, so setting
// 800 and then 1600 leaves the style width at 800.
void ScreenMetrics::setCanvasWidth(int32_t width)
{
    canvasWidth_ = width;
    if (hasTransform_)
        styleWidth_ = truncToInt32(transformA_ * float(width) + transformB_ * float(canvasHeight_));
    else if (styleWidth_ == 0)
        styleWidth_ = width;
    markChanged();
}

void ScreenMetrics::setCanvasHeight(int32_t height)
{
    canvasHeight_ = height;
    if (hasTransform_)
        styleHeight_ = truncToInt32(transformC_ * float(canvasWidth_) + transformD_ * float(height));
    else if (styleHeight_ == 0)
        styleHeight_ = height;
    markChanged();
}

void ScreenMetrics::setCanvasStyleLeft(int32_t value)
{
    styleLeft_ = value;
    markChanged();
}

void ScreenMetrics::setCanvasStyleTop(int32_t value)
{
    styleTop_ = value;
    markChanged();
}

// A negative width is taken as its magnitude. A transform set earlier stays in force, so the next
// setCanvasWidth overwrites this value.
void ScreenMetrics::setCanvasStyleWidth(int32_t value)
{
    styleWidth_ = absolute(value);
    markChanged();
}

void ScreenMetrics::setCanvasStyleHeight(int32_t value)
{
    styleHeight_ = absolute(value);
    markChanged();
}

void ScreenMetrics::setCanvasStyleTransform(float a, float b, float c, float d, float tx, float ty)
{
    if (b != 0 || c != 0) {
        // A rotation or skew cannot be expressed as a style box: the root view is re-fitted
        // instead, outside the script call that asked for it. No field changes.
        if (fitRootView_) {
            // The task holds its own copies of the callback and the window size, so a reset or
            // resize before it runs does not change what it calls or passes.
            postFrameTask([fit = fitRootView_, width = windowWidth_, height = windowHeight_] {
                fit(width, height);
            });
        }
        return;
    }
    transformA_ = a;
    transformB_ = b;
    transformC_ = c;
    transformD_ = d;
    transformTx_ = tx;
    transformTy_ = ty;
    styleWidth_ = truncToInt32(float(canvasWidth_) * a + float(canvasHeight_) * b);
    styleHeight_ = truncToInt32(float(canvasWidth_) * c + float(canvasHeight_) * d);
    // Set by an identity transform too, and lowered only by reset; from here on the canvas setters
    // derive the style size from the transform.
    hasTransform_ = true;
    markChanged();
}

// The first argument is ignored. The derived scales do not use these two factors, so nothing is
// recomputed and the changed flag is left as it was.
void ScreenMetrics::nrSetCanvasScaleFactor(float, float x, float y)
{
    canvasScaleX_ = x;
    canvasScaleY_ = y;
}

void ScreenMetrics::setWindowSize(int32_t width, int32_t height)
{
    windowWidth_ = width;
    windowHeight_ = height;
    // Must come before markChanged, since recompute reads the pixel size.
    updatePixelSize();
    markChanged();
}

void ScreenMetrics::setDevicePixelRatio(float ratio)
{
    devicePixelRatio_ = ratio;
    updatePixelSize();
    markChanged();
}

void ScreenMetrics::updatePixelSize()
{
    // The fraction of a pixel is dropped: 411 points at a ratio of 2.625 make 1078.875, stored as
    // 1078.
    screenPixelWidth_ = truncToInt32(float(windowWidth_) * devicePixelRatio_);
    screenPixelHeight_ = truncToInt32(float(windowHeight_) * devicePixelRatio_);
}

void ScreenMetrics::recompute()
{
    if (!changed_)
        return;
    // Each division is guarded: before the view is laid out (or while it is unmapped) the
    // window is 0 x 0, and scripts may set a zero canvas. A zero divisor gives the neutral
    // scale 1 or offset 0, never NaN or infinity.
    auto scale = [](int32_t pixels, int32_t canvas, int32_t style, int32_t window) {
        if (canvas == 0 || window == 0)
            return 1.0f;
        // Canvas to points, then points to pixels: 1080 pixels, a canvas of 720 and a style and
        // window width of 360 give 1.5 * 360 / 360 = 1.5.
        const float value = (float(pixels) / float(canvas)) * float(style) / float(window);
        return std::isfinite(value) ? value : 1.0f;
    };
    auto offset = [](float translate, int32_t style, int32_t window, int32_t pixels) {
        if (window == 0)
            return 0.0f;
        // Points to pixels: a translation of 10 and a style left of 20 in a 360-point window 1080
        // pixels wide give 30 / 360 * 1080 = 90.
        const float value = (translate + float(style)) / float(window) * float(pixels);
        return std::isfinite(value) ? value : 0.0f;
    };
    // A zero on either canvas side makes both axes neutral, not just its own.
    if (canvasWidth_ != 0 && canvasHeight_ != 0) {
        canvasToScreenScaleX_ = scale(screenPixelWidth_, canvasWidth_, styleWidth_, windowWidth_);
        canvasToScreenScaleY_ = scale(screenPixelHeight_, canvasHeight_, styleHeight_, windowHeight_);
    } else {
        canvasToScreenScaleX_ = 1.0f;
        canvasToScreenScaleY_ = 1.0f;
    }
    canvasScreenOffsetX_ = offset(transformTx_, styleLeft_, windowWidth_, screenPixelWidth_);
    canvasScreenOffsetY_ = offset(transformTy_, styleTop_, windowHeight_, screenPixelHeight_);
}

} // namespace tolvan
