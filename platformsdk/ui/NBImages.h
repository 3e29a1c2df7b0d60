#pragma once
// Images the screens make rather than load: a one-pixel colour (bar hairlines, button
// backgrounds) and linear gradients.

#include "platformsdk/ui/NBColor.h"

#include <glibmm/refptr.h>

#include <vector>

namespace Gdk {
class Pixbuf;
} // namespace Gdk

namespace tolvan {

class NBImages {
public:
    enum class Gradient { TopToBottom = 0, LeftToRight = 1, TopLeftToBottomRight = 2, TopRightToBottomLeft = 3 };

    // A 1 × 1 image of the colour.
    static Glib::RefPtr<Gdk::Pixbuf> imageWithColor(const NBColor& color);
    // An opaque width × height image through the colours, evenly spaced; any type outside
    // 0-3 runs top to bottom. Null for no colours or an empty size.
    static Glib::RefPtr<Gdk::Pixbuf> gradientColorImage(const std::vector<NBColor>& colors, int type, int width,
                                                        int height);
};

} // namespace tolvan
