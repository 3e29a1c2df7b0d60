#pragma once
// The on-screen log under the frame-rate panel: lines appear in order while they fit the
// free height, and each goes after `duration` seconds of frame time, making room for those
// waiting. Its clock advances only with frames, so lines do not expire while the runtime is
// paused. Main thread only.

#include "runtime/graphics/overlay/FpsLogItem.h"
#include "runtime/graphics/overlay/OverlayLabel.h"

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace tolvan {

class FpsLog {
public:
    // `offset` is the log's top in points; the view's size is in points. Lines wider than the
    // view wrap at its width, between words where they can.
    FpsLog(float viewWidth, float viewHeight, float textSize, float lineHeight, float offset, int64_t duration);

    void sendLog(const std::string& text, int type);
    // Frame time in seconds, counted as at most one second per call.
    void update(double elapsed);

    int32_t displayCount() const { return displayCount_; }
    size_t pending() const { return items_.size() - size_t(displayCount_); }
    OverlayLabel& label() { return label_; }

private:
    void show(const FpsLogItem& item);
    // `text` (one line) as lines that each fit the view's width.
    std::vector<std::string> wrapped(const std::string& text) const;
    void refreshLabel();

    OverlayLabel label_;
    std::deque<FpsLogItem> items_;
    int32_t displayCount_ = 0;
    int64_t timeStamp_ = 0;
    double dt_ = 0;
    int64_t duration_;
    float y_;
    float width_ = 0;
    float height_ = 0;
    float maxHeight_;
    float maxWidth_;
};

} // namespace tolvan
