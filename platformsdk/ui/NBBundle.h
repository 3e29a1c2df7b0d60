#pragma once
// The SDK resource bundle ("VUROR"): layouts, the theme and images compiled into the library
// as a GResource. Every image and layout of the SDK is taken from here by name.

#include <glibmm/refptr.h>

#include <string>
#include <string_view>

namespace Gdk {
class Pixbuf;
} // namespace Gdk

namespace Gtk {
class Builder;
} // namespace Gtk

namespace tolvan {

class NBBundle {
public:
    static constexpr const char* kName = "VUROR";
    static constexpr const char* kPrefix = "/tolvan/VUROR/";

    // Registers the bundle with GIO once; every lookup below does it first.
    static void ensureRegistered();

    // "/tolvan/VUROR/images/<name>" with ".png" added when the name has no extension; empty
    // for a name that could leave the images folder.
    static std::string getImagePath(std::string_view name);
    // The image of that name; null when the bundle has none.
    static Glib::RefPtr<Gdk::Pixbuf> sdkImageNamed(std::string_view name);
    // The layout "ui/<name>.ui" in a new builder; null when there is no such layout.
    static Glib::RefPtr<Gtk::Builder> layout(std::string_view name);
    // Whether the bundle holds the resource (a path below the prefix).
    static bool contains(std::string_view relativePath);
};

} // namespace tolvan
