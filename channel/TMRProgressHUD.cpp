#include "channel/TMRProgressHUD.h"

#include "channel/ChannelLog.h"
#include "platform/AppPaths.h"
#include "platform/DisplayInfo.h"
#include "platform/MainThread.h"

#include <gtkmm.h>

#include <algorithm>
#include <filesystem>

namespace tolvan {
namespace {

TMRProgressHUD::View* globalView = nullptr;
std::vector<std::shared_ptr<TMRProgressHUD>> onScreen;

void installStyle()
{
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
    if (std::filesystem::is_regular_file(path, error)) {
        image.set(path);
        return;
    }
    bool success = name.find("Success") != std::string::npos;
    image.set_from_icon_name(success ? "object-select-symbolic" : "dialog-error-symbolic", Gtk::ICON_SIZE_DIALOG);
}

} // namespace

struct TMRProgressHUD::Widgets {
    Gtk::Box box {Gtk::ORIENTATION_VERTICAL, 8};
    Gtk::Spinner spinner;
    Gtk::Image image;
    Gtk::Label label;
    Gtk::Label details;
    bool attached = false;
};

void TMRProgressHUD::setShowWindow(View* view)
{
    // The HUDs of a window that is going leave it now, before it goes.
    if (globalView && globalView != view)
        dismissGlobalHUDInView(globalView);
    globalView = view;
}

TMRProgressHUD::View* TMRProgressHUD::showWindow() { return globalView; }

std::shared_ptr<TMRProgressHUD> TMRProgressHUD::create(View* view)
{
    return std::shared_ptr<TMRProgressHUD>(new TMRProgressHUD(view));
}

TMRProgressHUD::TMRProgressHUD(View* view) : view_(view)
{
    // Without a display (headless runs) the HUD keeps its state but draws nothing.
    if (!displayAvailable())
        return;
    installStyle();
    widgets_ = std::make_unique<Widgets>();
    auto& w = *widgets_;
    w.box.get_style_context()->add_class("tmr-hud");
    w.box.set_halign(Gtk::ALIGN_CENTER);
    w.box.set_valign(Gtk::ALIGN_CENTER);
    w.box.set_opacity(1.0);
    w.label.set_line_wrap(true);
    w.details.set_line_wrap(true);
    w.details.set_max_width_chars(40);
    w.box.pack_start(w.spinner, Gtk::PACK_SHRINK);
    w.box.pack_start(w.image, Gtk::PACK_SHRINK);
    w.box.pack_start(w.label, Gtk::PACK_SHRINK);
    w.box.pack_start(w.details, Gtk::PACK_SHRINK);
    rebuild();
}

TMRProgressHUD::~TMRProgressHUD()
{
    if (widgets_ && widgets_->attached && view_)
        static_cast<Gtk::Container*>(view_)->remove(widgets_->box);
}

Gtk::Widget* TMRProgressHUD::widget() { return widgets_ ? &widgets_->box : nullptr; }

void TMRProgressHUD::rebuild()
{
    if (!widgets_)
        return;
    auto& w = *widgets_;
    w.spinner.set_visible(mode_ == Mode::Indeterminate);
    if (mode_ == Mode::Indeterminate)
        w.spinner.start();
    else
        w.spinner.stop();
    w.image.set_visible(mode_ == Mode::CustomView && !customImage_.empty());
    w.label.set_text(labelText_);
    w.label.set_visible(!labelText_.empty());
    w.details.set_text(detailsText_);
    w.details.set_visible(!detailsText_.empty());
    w.details.set_justify(detailsStyle_.leftAligned ? Gtk::JUSTIFY_LEFT : Gtk::JUSTIFY_CENTER);
    w.details.set_xalign(detailsStyle_.leftAligned ? 0.0f : 0.5f);
    Pango::AttrList attributes;
    if (detailsStyle_.bold) {
        auto weight = Pango::Attribute::create_attr_weight(Pango::WEIGHT_BOLD);
        attributes.insert(weight);
    }
    if (detailsStyle_.fontSize > 0) {
        auto size = Pango::Attribute::create_attr_size(detailsStyle_.fontSize * PANGO_SCALE);
        attributes.insert(size);
    }
    w.details.set_attributes(attributes);
    // A positive offset moves the HUD down from the centre, a negative one up.
    w.box.set_margin_top(yOffset_ > 0 ? int(2 * yOffset_) : 0);
    w.box.set_margin_bottom(yOffset_ < 0 ? int(-2 * yOffset_) : 0);
}

void TMRProgressHUD::setMode(Mode mode)
{
    mode_ = mode;
    rebuild();
}

void TMRProgressHUD::setLabelText(const std::string& text)
{
    labelText_ = text;
    rebuild();
}

void TMRProgressHUD::setDetailsText(const std::string& text) { setDetailsText(text, DetailsStyle {}); }

void TMRProgressHUD::setDetailsText(const std::string& text, DetailsStyle style)
{
    detailsText_ = text;
    detailsStyle_ = style;
    rebuild();
}

void TMRProgressHUD::setCustomImage(const std::string& bundleImageName)
{
    customImage_ = bundleImageName;
    if (widgets_)
        loadBundleImage(widgets_->image, bundleImageName);
    rebuild();
}

void TMRProgressHUD::setYOffset(double offset)
{
    yOffset_ = offset;
    rebuild();
}

void TMRProgressHUD::setTakesTouches(bool takes)
{
    takesTouches_ = takes;
    if (widgets_ && widgets_->attached && view_)
        view_->set_overlay_pass_through(widgets_->box, !takes);
}

void TMRProgressHUD::show(bool)
{
    // A message that lets touches through has its pending hide cancelled when shown again.
    if (!takesTouches_)
        ++hideGeneration_;
    if (!view_ || !widgets_ || shown_)
        return;
    auto& w = *widgets_;
    if (!w.attached) {
        view_->add_overlay(w.box);
        w.attached = true;
    }
    view_->set_overlay_pass_through(w.box, !takesTouches_);
    w.box.show();
    shown_ = true;
    onScreen.push_back(shared_from_this());
    // What the player is shown, as far as its first line.
    channelLog("HUD: %s %s", labelText_.c_str(), detailsText_.substr(0, detailsText_.find('\r')).c_str());
}

void TMRProgressHUD::hide(bool)
{
    ++hideGeneration_;
    if (!shown_)
        return;
    shown_ = false;
    auto& w = *widgets_;
    w.spinner.stop();
    if (removeFromSuperViewOnHide_ && w.attached && view_) {
        static_cast<Gtk::Container*>(view_)->remove(w.box);
        w.attached = false;
    } else {
        w.box.hide();
    }
    // The last owner may be the list itself: keep this alive until the call is done.
    auto keep = shared_from_this();
    std::erase_if(onScreen, [this](const auto& hud) { return hud.get() == this; });
}

void TMRProgressHUD::hideAfterDelay(bool animated, std::chrono::milliseconds delay)
{
    uint64_t generation = ++hideGeneration_;
    std::weak_ptr<TMRProgressHUD> weak = shared_from_this();
    MainThread::postDelayed(delay, [weak, generation, animated] {
        auto hud = weak.lock();
        if (hud && hud->hideGeneration_ == generation)
            hud->hide(animated);
    });
}

std::vector<std::shared_ptr<TMRProgressHUD>> TMRProgressHUD::hudsInView(View* view)
{
    std::vector<std::shared_ptr<TMRProgressHUD>> found;
    for (const auto& hud : onScreen)
        if (hud->view_ == view)
            found.push_back(hud);
    return found;
}

std::shared_ptr<TMRProgressHUD> TMRProgressHUD::showGlobalHUDWithMsg(const std::string& msg)
{
    auto hud = create(showWindow());
    hud->setRemoveFromSuperViewOnHide(true);
    hud->setMode(Mode::Indeterminate);
    hud->setLabelText(msg);
    hud->show(true);
    return hud;
}

std::shared_ptr<TMRProgressHUD> TMRProgressHUD::showGlobalHUDWithTitle(const std::string& title, const std::string& msg)
{
    return showGlobalHUDInView(showWindow(), title, msg);
}

std::shared_ptr<TMRProgressHUD> TMRProgressHUD::showGlobalHUDInView(View* view, const std::string& title,
                                                                    const std::string& msg)
{
    auto hud = create(view);
    hud->setRemoveFromSuperViewOnHide(true);
    hud->setMode(Mode::Indeterminate);
    hud->setLabelText(title);
    hud->setDetailsText(msg);
    hud->show(true);
    return hud;
}

void TMRProgressHUD::dismissGlobalHUD()
{
    auto all = onScreen;
    for (const auto& hud : all)
        hud->hide(true);
}

void TMRProgressHUD::dismissGlobalHUDInView(View* view)
{
    for (const auto& hud : hudsInView(view))
        hud->hide(true);
}

void TMRProgressHUD::showHUDWithMsg(const std::string& msg) { showHUDInView(showWindow(), {}, msg); }

void TMRProgressHUD::showHUDWithTitle(const std::string& title, const std::string& msg)
{
    showHUDInView(showWindow(), title, msg);
}

void TMRProgressHUD::showHUDInView(View* view, const std::string& title, const std::string& msg)
{
    // One message at a time: a new one replaces what the view shows.
    dismissGlobalHUDInView(view);
    auto hud = create(view);
    hud->setMode(Mode::Text);
    hud->setLabelText(title);
    hud->setDetailsText(msg, DetailsStyle {16, true, false});
    hud->setRemoveFromSuperViewOnHide(true);
    hud->show(true);
    hud->hideAfterDelay(true, displayTime);
    hud->setTakesTouches(false);
}

std::shared_ptr<TMRProgressHUD> TMRProgressHUD::successfulProgressHUDWithView(View* view)
{
    auto hud = create(view);
    hud->setMode(Mode::CustomView);
    hud->setCustomImage("TMRProgressHUD_Success");
    hud->detailsStyle_ = DetailsStyle {13, true, false};
    hud->rebuild();
    return hud;
}

std::shared_ptr<TMRProgressHUD> TMRProgressHUD::failedProgressHUDWithView(View* view)
{
    auto hud = create(view);
    hud->setMode(Mode::CustomView);
    hud->setCustomImage("TMRProgressHUD_Fail");
    hud->detailsStyle_ = DetailsStyle {14, true, false};
    hud->rebuild();
    return hud;
}

void TMRProgressHUD::showBadge(std::shared_ptr<TMRProgressHUD> hud, const std::string& title, const std::string& msg,
                               double yOffset, BadgeCompletion completion)
{
    hud->setRemoveFromSuperViewOnHide(true);
    hud->labelText_ = title;
    hud->detailsText_ = msg;
    hud->yOffset_ = yOffset;
    hud->rebuild();
    hud->show(true);
    hud->hideAfterDelay(true, displayTime);
    if (completion)
        MainThread::postDelayed(displayTime, [completion = std::move(completion)] { completion(true); });
}

void TMRProgressHUD::showSuccessInView(View* view, const std::string& title, const std::string& msg, double yOffset,
                                       BadgeCompletion completion)
{
    showBadge(successfulProgressHUDWithView(view), title, msg, yOffset, std::move(completion));
}

void TMRProgressHUD::showSuccessInView(View* view, const std::string& title, const std::string& msg,
                                       BadgeCompletion completion)
{
    showSuccessInView(view, title, msg, 0, std::move(completion));
}

void TMRProgressHUD::showSuccessWithTitle(const std::string& title, const std::string& msg, BadgeCompletion completion)
{
    showSuccessInView(showWindow(), title, msg, 0, std::move(completion));
}

void TMRProgressHUD::showFailInView(View* view, const std::string& title, const std::string& msg, double yOffset,
                                    BadgeCompletion completion)
{
    showBadge(failedProgressHUDWithView(view), title, msg, yOffset, std::move(completion));
}

void TMRProgressHUD::showFailInView(View* view, const std::string& title, const std::string& msg,
                                    BadgeCompletion completion)
{
    showFailInView(view, title, msg, 0, std::move(completion));
}

void TMRProgressHUD::showFailWithTitle(const std::string& title, const std::string& msg, BadgeCompletion completion)
{
    showFailInView(showWindow(), title, msg, 0, std::move(completion));
}

} // namespace tolvan
