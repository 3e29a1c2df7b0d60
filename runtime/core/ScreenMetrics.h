#pragma once
// The sizes that connect the script's canvas to the screen: the game view in points and
// pixels, the device pixel ratio, the canvas size and its style box and transform, and the
// canvas-to-screen scales and offsets derived from them. One process-wide record, main
// thread only.

#include <cstdint>
#include <functional>

namespace tolvan {

class ScreenMetrics {
public:
    // Asks the runtime context to re-fit its root view to the window size (width, height).
    using FitRootView = std::function<void(int32_t, int32_t)>;

    // Back to the start values; `fitRootView` stands for the context that now owns the record.
    void reset(FitRootView fitRootView = nullptr);

    // Script side.
    void setCanvasWidth(int32_t width);
    void setCanvasHeight(int32_t height);
    void setCanvasStyleLeft(int32_t value);
    void setCanvasStyleTop(int32_t value);
    void setCanvasStyleWidth(int32_t value);
    void setCanvasStyleHeight(int32_t value);
    void setCanvasStyleTransform(float a, float b, float c, float d, float tx, float ty);
    void nrSetCanvasScaleFactor(float factor, float x, float y);

    // Player side: the game view's size in points and its content scale factor. The pixel
    // size follows from both.
    void setWindowSize(int32_t width, int32_t height);
    void setDevicePixelRatio(float ratio);

    int32_t windowWidth() const { return windowWidth_; }
    int32_t windowHeight() const { return windowHeight_; }
    int32_t screenPixelWidth() const { return screenPixelWidth_; }
    int32_t screenPixelHeight() const { return screenPixelHeight_; }
    int32_t canvasWidth() const { return canvasWidth_; }
    int32_t canvasHeight() const { return canvasHeight_; }
    int32_t styleLeft() const { return styleLeft_; }
    int32_t styleTop() const { return styleTop_; }
    int32_t styleWidth() const { return styleWidth_; }
    int32_t styleHeight() const { return styleHeight_; }
    float devicePixelRatio() const { return devicePixelRatio_; }
    float canvasScaleX() const { return canvasScaleX_; }
    float canvasScaleY() const { return canvasScaleY_; }
    float canvasToScreenScaleX() const { return canvasToScreenScaleX_; }
    float canvasToScreenScaleY() const { return canvasToScreenScaleY_; }
    float canvasScreenOffsetX() const { return canvasScreenOffsetX_; }
    float canvasScreenOffsetY() const { return canvasScreenOffsetY_; }
    bool hasTransform() const { return hasTransform_; }

    // Set by every setter; cleared only by the touch tracker once it took the new scales.
    bool changed() const { return changed_; }
    void clearChanged() { changed_ = false; }

private:
    void markChanged();
    void recompute();
    void updatePixelSize();

    int32_t windowWidth_ = 0, windowHeight_ = 0;
    int32_t screenPixelWidth_ = 0, screenPixelHeight_ = 0;
    int32_t canvasWidth_ = 1, canvasHeight_ = 1;
    int32_t styleLeft_ = 0, styleTop_ = 0;
    int32_t styleWidth_ = 0, styleHeight_ = 0;
    float transformA_ = 1, transformB_ = 0, transformC_ = 0, transformD_ = 1;
    float transformTx_ = 0, transformTy_ = 0;
    float devicePixelRatio_ = 1.0f;
    float canvasScaleX_ = 1.0f, canvasScaleY_ = 1.0f;
    float canvasToScreenScaleX_ = 1.0f, canvasToScreenScaleY_ = 1.0f;
    float canvasScreenOffsetX_ = 0, canvasScreenOffsetY_ = 0;
    bool changed_ = false;
    bool hasTransform_ = false;
    FitRootView fitRootView_;
};

// The process-wide record.
ScreenMetrics& screenMetrics();

// The integer part of `value`, with NaN as 0 and values beyond the int32 range clamped:
// script-given sizes and transforms must never reach an undefined conversion.
int32_t truncToInt32(double value);

} // namespace tolvan
