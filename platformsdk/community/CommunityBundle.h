#pragma once
// The community pages' part of the SDK resource bundle: their layouts, images and style,
// compiled into this library under the bundle's prefix so that NBBundle finds them by name.
// install() registers them and adds the style to the default screen, once.

namespace tolvan {

class CommunityBundle {
public:
    static void install();
};

} // namespace tolvan
