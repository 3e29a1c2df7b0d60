/*
 * Decides how much of the screen a view's frame may take, and keeps the screen's size and cutout
 * in one process-wide record. A call to getBoundWithFrame stores the size if none is known yet,
 * then returns either the frame itself or the part of it clear of the inset on one side. The
 * getters read that record, so they answer zero and false until a call has filled it.
 */
#include "runtime/core/ScreenAdapter.h"

#include "platform/DisplayInfo.h"

#include <algorithm>

namespace tolvan {
namespace {

struct AdapterState {
    float screenWidth = 0, screenHeight = 0;
    bool cutout = false;
    float cutoutHeight = 0;
    bool screenKnown = false;
    bool landscape = false;
};

AdapterState state;

bool isPortrait(ScreenOrientation orientation)
{
    return orientation == ScreenOrientation::Portrait || orientation == ScreenOrientation::PortraitUpsideDown;
}

} // namespace

// The insets stay 0 here, so the other overload records the size and then returns the frame
// unchanged at its bottom-inset test.
ScreenRect ScreenAdapter::getBoundWithFrame(const ScreenRect& frame, bool useNotch)
{
    const auto display = mainDisplayInfo();
    ScreenInfo screen;
    screen.bounds = {0, 0, float(display.width), float(display.height)};
    screen.orientation = display.width > display.height ? ScreenOrientation::LandscapeRight : ScreenOrientation::Portrait;
    return getBoundWithFrame(frame, useNotch, screen);
}

ScreenRect ScreenAdapter::getBoundWithFrame(const ScreenRect& frame, bool useNotch, const ScreenInfo& screen)
{
    const ScreenRect& bounds = screen.bounds;
    if (!state.screenKnown) {
        state.screenKnown = true;
        const bool portrait = isPortrait(screen.orientation);
        // Stored in upright order: landscape bounds of 2400 x 1080 give width 1080 and height
        // 2400. Only the first call stores them; a later rotation changes neither these nor the
        // landscape flag.
        state.screenWidth = portrait ? bounds.width : bounds.height;
        state.screenHeight = portrait ? bounds.height : bounds.width;
        state.landscape = bounds.width > bounds.height;
    }
    if (!(frame == bounds))
        return frame;
    if (!(screen.insetBottom > 0))
        return frame;

    ScreenRect safe = bounds;
    float inset = 0;
    switch (screen.orientation) {
    case ScreenOrientation::Portrait:
    case ScreenOrientation::PortraitUpsideDown:
        // With a height of 800 and a top inset of 40, the safe area starts at y 40 and is 760
        // high.
        inset = screen.insetTop;
        safe.y += inset;
        safe.height -= inset;
        break;
    case ScreenOrientation::LandscapeRight:
        inset = screen.insetLeft;
        safe.x += inset;
        safe.width -= inset;
        break;
    case ScreenOrientation::LandscapeLeft:
        // The inset is on the far side, so the origin stays and only the width shrinks.
        inset = screen.insetRight;
        safe.width -= inset;
        break;
    default:
        return frame;
    }
    if (!useNotch)
        return intersectBound(safe, frame);
    // Recorded only when the view extends under the cutout; a view kept clear of it leaves both
    // values alone.
    state.cutout = true;
    state.cutoutHeight = inset;
    return frame;
}

ScreenRect ScreenAdapter::intersectBound(const ScreenRect& a, const ScreenRect& b)
{
    const float left = std::max(a.x, b.x);
    const float top = std::max(a.y, b.y);
    const float right = std::min(a.x + a.width, b.x + b.width);
    const float bottom = std::min(a.y + a.height, b.y + b.height);
    // Rectangles that merely touch count as not meeting: x 0 to 10 against x 10 to 15 gives left
    // 10 and right 10, so b is returned.
    if (!(right > left) || !(bottom > top))
        return b;
    return {left, top, right - left, bottom - top};
}

bool ScreenAdapter::cutout() { return state.cutout; }
float ScreenAdapter::cutoutHeight() { return state.cutoutHeight; }
float ScreenAdapter::screenWidth() { return state.screenWidth; }
float ScreenAdapter::screenHeight() { return state.screenHeight; }
bool ScreenAdapter::landscape() { return state.landscape; }
void ScreenAdapter::resetForTesting() { state = AdapterState(); }

} // namespace tolvan
