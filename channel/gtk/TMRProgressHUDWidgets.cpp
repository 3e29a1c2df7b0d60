// A progress HUD's GTK widgets: a rounded translucent box with a spinner, a badge image and
// two labels, laid over the game in the window's overlay.
#include "channel/TMRProgressHUDWidgets.h"

#include "platform/AppPaths.h"
#include "platform/DisplayInfo.h"

#include <gtkmm.h>

#include <filesystem>

namespace tolvan {
namespace {

void installStyle()
{
    // The provider covers the whole screen, so one serves every HUD. The flag is set only once a
    // screen exists, which lets a later HUD try again if there was none.
    static bool installed = false;
    if (installed || !Gdk::Screen::get_default())
        return;
    installed = true;
    auto css = Gtk::CssProvider::create();
    css->load_from_data(".tmr-hud { background-color: rgba(0, 0, 0, 0.6); border-radius: 10px; padding: 16px; }"
                        ".tmr-hud label { color: white; }"
                        ".tmr-hud image { color: white; }");
    Gtk::StyleContext::add_provider_for_screen(Gdk::Screen::get_default(), css,
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

// The badge images are bundle resources; a theme icon stands in when one is missing.
void loadBundleImage(Gtk::Image& image, const std::string& name)
{
    std::string path = AppPaths::resourcesDir() + "/" + name + ".png";
    std::error_code error;
    // The error_code overload reports a failed lookup as false instead of throwing, which leads to
    // the theme icon.
    if (std::filesystem::is_regular_file(path, error)) {
        image.set(path);
        return;
    }
    // "TMRProgressHUD_Success" contains the word and gets the tick; any other name, such as
    // "TMRProgressHUD_Fail", gets the error icon.
    bool success = name.find("Success") != std::string::npos;
    image.set_from_icon_name(success ? "object-select-symbolic" : "dialog-error-symbolic", Gtk::ICON_SIZE_DIALOG);
}

class HudWidgets final : public TMRProgressHUD::Widgets {
public:
    HudWidgets()
    {
        installStyle();
        box.get_style_context()->add_class("tmr-hud");
        box.set_halign(Gtk::ALIGN_CENTER);
        box.set_valign(Gtk::ALIGN_CENTER);
        // The box itself stays opaque. The see-through background comes from the style sheet's
        // colour, so text and images keep their full strength.
        box.set_opacity(1.0);
        label.set_line_wrap(true);
        details.set_line_wrap(true);
        details.set_max_width_chars(40);
        box.pack_start(spinner, Gtk::PACK_SHRINK);
        box.pack_start(image, Gtk::PACK_SHRINK);
        box.pack_start(label, Gtk::PACK_SHRINK);
        box.pack_start(details, Gtk::PACK_SHRINK);
    }

    void update(const TMRProgressHUD& hud) override
    {
        const auto mode = hud.mode();
        const auto& style = hud.detailsStyle();
        // Each child's visibility is decided here, since show() makes just the box visible. Empty
        // texts hide their labels and take up no room.
        spinner.set_visible(mode == TMRProgressHUD::Mode::Indeterminate);
        if (mode == TMRProgressHUD::Mode::Indeterminate)
            spinner.start();
        else
            spinner.stop();
        image.set_visible(mode == TMRProgressHUD::Mode::CustomView && !hud.customImage().empty());
        label.set_text(hud.labelText());
        label.set_visible(!hud.labelText().empty());
        details.set_text(hud.detailsText());
        details.set_visible(!hud.detailsText().empty());
        // Justification lines up wrapped lines with each other, while xalign places the whole text
        // within the label; left alignment needs both.
        details.set_justify(style.leftAligned ? Gtk::JUSTIFY_LEFT : Gtk::JUSTIFY_CENTER);
        details.set_xalign(style.leftAligned ? 0.0f : 0.5f);
        // Built afresh each time, so bold or a size from an earlier style doesn't linger.
        Pango::AttrList attributes;
        if (style.bold) {
            auto weight = Pango::Attribute::create_attr_weight(Pango::WEIGHT_BOLD);
            attributes.insert(weight);
        }
        if (style.fontSize > 0) {
            // Pango counts font sizes in 1/1024 points: 13 points become 13312.
            auto size = Pango::Attribute::create_attr_size(style.fontSize * PANGO_SCALE);
            attributes.insert(size);
        }
        details.set_attributes(attributes);
        // A positive offset moves the HUD down from the centre, a negative one up.
        const double yOffset = yOffsetOf(hud);
        // The margin is doubled because the box is centred together with its margin: an offset of
        // 50 gives a top margin of 100 and moves the box down by 50, and -30 gives a bottom margin
        // of 60 and moves it up by 30.
        box.set_margin_top(yOffset > 0 ? int(2 * yOffset) : 0);
        box.set_margin_bottom(yOffset < 0 ? int(-2 * yOffset) : 0);
    }

    void setImage(const std::string& bundleImageName) override { loadBundleImage(image, bundleImageName); }

    void show(TMRProgressHUD::View* view, bool passThrough) override
    {
        if (!attached) {
            view->add_overlay(box);
            attached = true;
        }
        // Pass-through is a property of the box as a child of the overlay, so it can be set only
        // after add_overlay.
        view->set_overlay_pass_through(box, passThrough);
        box.show();
    }

    void hide(TMRProgressHUD::View* view, bool remove) override
    {
        spinner.stop();
        if (remove && attached && view) {
            // The cast is needed because Gtk::Bin, a base of Gtk::Overlay, hides the container's
            // remove(widget) with its own remove(). Clearing the flag lets a later show add the
            // box again.
            static_cast<Gtk::Container*>(view)->remove(box);
            attached = false;
        } else {
            box.hide();
        }
    }

    void setPassThrough(TMRProgressHUD::View* view, bool passThrough) override
    {
        if (attached && view)
            view->set_overlay_pass_through(box, passThrough);
    }

    void detach(TMRProgressHUD::View* view) override
    {
        if (attached && view)
            static_cast<Gtk::Container*>(view)->remove(box);
    }

    Gtk::Widget* widget() override { return &box; }

private:
    Gtk::Box box {Gtk::ORIENTATION_VERTICAL, 8};
    Gtk::Spinner spinner;
    Gtk::Image image;
    Gtk::Label label;
    Gtk::Label details;
    bool attached = false;
};

} // namespace

std::unique_ptr<TMRProgressHUD::Widgets> TMRProgressHUD::Widgets::make()
{
    // A null result is how the HUD learns to run without drawing; no GTK widget is constructed in
    // that case.
    if (!displayAvailable())
        return nullptr;
    return std::make_unique<HudWidgets>();
}

} // namespace tolvan
