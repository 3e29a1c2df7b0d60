#pragma once
// Fits the game view's frame to the screen's safe area where the screen has a cutout, and
// remembers the screen size and cutout for the system information.

namespace tolvan {

struct ScreenRect {
    float x = 0, y = 0, width = 0, height = 0;
    bool operator==(const ScreenRect&) const = default;
};

enum class ScreenOrientation { Portrait, PortraitUpsideDown, LandscapeLeft, LandscapeRight, Unknown };

// What the display reports: its bounds in points, its orientation and the safe-area insets.
struct ScreenInfo {
    ScreenRect bounds;
    ScreenOrientation orientation = ScreenOrientation::Portrait;
    float insetTop = 0, insetLeft = 0, insetBottom = 0, insetRight = 0;
};

class ScreenAdapter {
public:
    // The frame the game view should take for `frame`, asking the platform for the screen.
    static ScreenRect getBoundWithFrame(const ScreenRect& frame, bool useNotch);
    static ScreenRect getBoundWithFrame(const ScreenRect& frame, bool useNotch, const ScreenInfo& screen);

    static bool cutout();
    static float cutoutWidth() { return 0; }
    static float cutoutHeight();
    // The screen size in portrait order (width <= height on a device held upright).
    static float screenWidth();
    static float screenHeight();
    // Whether the screen, as it stands, is wider than tall.
    static bool landscape();

    // The intersection of the two rectangles, or `b` when they do not meet.
    static ScreenRect intersectBound(const ScreenRect& a, const ScreenRect& b);

    // Forgets the stored screen size and cutout (tests only; the process keeps them).
    static void resetForTesting();
};

} // namespace tolvan
