/*
 * Turns plain resource names into paths below the bundle's prefix and loads images and layouts
 * from GIO's global resources. Each lookup registers the bundle first, checks that the path exists
 * and answers null or false for a GLib error, so callers test the result and need no catch.
 */
#include "platformsdk/ui/NBBundle.h"

#include <gdkmm/pixbuf.h>
#include <giomm/resource.h>
#include <gtkmm/builder.h>

extern "C" {
void tolvan_vuror_register_resource(void);
}

namespace tolvan {

namespace {

bool safeName(std::string_view name)
{
    // One path component only: a separator or a dot name could leave the folder that the caller
    // puts in front.
    return !name.empty() && name.find('/') == std::string_view::npos && name.find('\\') == std::string_view::npos &&
        name != "." && name != "..";
}

} // namespace

void NBBundle::ensureRegistered()
{
    // A function-local static runs its initialiser once, however many lookups come through here.
    static const bool registered = [] {
        tolvan_vuror_register_resource();
        return true;
    }();
    (void)registered;
}

std::string NBBundle::getImagePath(std::string_view name)
{
    if (!safeName(name)) {
        return {};
    }
    std::string path = std::string(kPrefix) + "images/" + std::string(name);
    // A dot anywhere counts as an extension: "logo" becomes "logo.png", while "logo.jpg" stays as
    // it is.
    if (name.find('.') == std::string_view::npos) {
        path += ".png";
    }
    return path;
}

bool NBBundle::contains(std::string_view relativePath)
{
    ensureRegistered();
    try {
        return Gio::Resource::get_file_exists_global_nothrow(std::string(kPrefix) + std::string(relativePath));
    } catch (const Glib::Error&) {
        return false;
    }
}

Glib::RefPtr<Gdk::Pixbuf> NBBundle::sdkImageNamed(std::string_view name)
{
    ensureRegistered();
    std::string path = getImagePath(name);
    if (path.empty() || !Gio::Resource::get_file_exists_global_nothrow(path)) {
        return {};
    }
    try {
        return Gdk::Pixbuf::create_from_resource(path);
    } catch (const Glib::Error&) {
        return {};
    }
}

Glib::RefPtr<Gtk::Builder> NBBundle::layout(std::string_view name)
{
    ensureRegistered();
    if (!safeName(name)) {
        return {};
    }
    std::string path = std::string(kPrefix) + "ui/" + std::string(name) + ".ui";
    if (!Gio::Resource::get_file_exists_global_nothrow(path)) {
        return {};
    }
    try {
        return Gtk::Builder::create_from_resource(path);
    } catch (const Glib::Error&) {
        return {};
    }
}

} // namespace tolvan
