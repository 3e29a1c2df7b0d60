/*
 * Keeps the state of each HUD and pushes changes of mode, texts, style and offset to its widgets
 * through rebuild. A HUD is created for a view, set up, then shown; show puts a shared_ptr to it
 * in the onScreen list, which keeps it alive without any other owner until hide takes it out.
 * Timed hides carry a generation number, so one that has been overtaken does nothing. The static
 * helpers build spinners, text messages and badges from these steps, and those without a view
 * argument use the window held in globalView.
 */
#include "channel/TMRProgressHUD.h"

#include "channel/ChannelLog.h"
#include "channel/TMRProgressHUDWidgets.h"
#include "platform/MainThread.h"

#include <algorithm>

namespace tolvan {
namespace {

TMRProgressHUD::View* globalView = nullptr;
// In the order of showing. A HUD is in the list just while its shown_ is true.
std::vector<std::shared_ptr<TMRProgressHUD>> onScreen;

} // namespace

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
    // The constructor is private, out of make_shared's reach. Ownership by a shared_ptr is needed
    // because show, hide and hideAfterDelay call shared_from_this.
    return std::shared_ptr<TMRProgressHUD>(new TMRProgressHUD(view));
}

TMRProgressHUD::TMRProgressHUD(View* view) : widgets_(Widgets::make()), view_(view)
{
    // Without a display (headless runs) the HUD keeps its state but draws nothing.
    rebuild();
}

TMRProgressHUD::~TMRProgressHUD()
{
    // Uses the raw view pointer if the box is still in the overlay, so the view must outlive a HUD
    // that was hidden without being removed.
    if (widgets_)
        widgets_->detach(view_);
}

Gtk::Widget* TMRProgressHUD::widget() { return widgets_ ? widgets_->widget() : nullptr; }

void TMRProgressHUD::rebuild()
{
    if (widgets_)
        widgets_->update(*this);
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
    // The image is loaded first; rebuild then makes it visible, given CustomView mode and a
    // non-empty name.
    if (widgets_)
        widgets_->setImage(bundleImageName);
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
    // Reaches widgets that are already in the view at once. Before that, the stored flag is
    // enough, as show hands it over.
    if (widgets_)
        widgets_->setPassThrough(view_, !takes);
}

void TMRProgressHUD::show(bool)
{
    // A message that lets touches through has its pending hide cancelled when shown again.
    if (!takesTouches_)
        ++hideGeneration_;
    // Without a view or widgets the HUD never counts as shown and stays out of onScreen. A
    // repeated show must stop here too, or the list would hold the HUD twice.
    if (!view_ || !widgets_ || shown_)
        return;
    widgets_->show(view_, !takesTouches_);
    shown_ = true;
    onScreen.push_back(shared_from_this());
    // What the player is shown, as far as its first line.
    channelLog("HUD: %s %s", labelText_.c_str(), detailsText_.substr(0, detailsText_.find('\r')).c_str());
}

void TMRProgressHUD::hide(bool)
{
    // Raised before the shown_ test, so hiding a HUD that isn't on screen still cancels its
    // pending timer.
    ++hideGeneration_;
    if (!shown_)
        return;
    shown_ = false;
    widgets_->hide(view_, removeFromSuperViewOnHide_);
    // The last owner may be the list itself: keep this alive until the call is done.
    auto keep = shared_from_this();
    std::erase_if(onScreen, [this](const auto& hud) { return hud.get() == this; });
}

void TMRProgressHUD::hideAfterDelay(bool animated, std::chrono::milliseconds delay)
{
    // Each call replaces the timer before it. If this one takes generation 5 and a later hide
    // raises the counter to 6, the timer finds 6 instead of 5 and leaves the HUD alone.
    uint64_t generation = ++hideGeneration_;
    // Weak, so a waiting timer doesn't prolong the HUD's life; while it is shown, onScreen does
    // that.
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
    // HUDs already in the view are left there, so spinners can stack. A caller may drop the
    // returned pointer, as onScreen holds the HUD until one of the dismiss calls hides it.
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
    // Each hide erases from onScreen, which would invalidate a loop over the list itself, so the
    // loop runs over a copy.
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
    // The fields are written directly because the one-argument setDetailsText would reset the
    // style, losing the badge's bold 13 or 14 point text. One rebuild then covers all three
    // changes.
    hud->labelText_ = title;
    hud->detailsText_ = msg;
    hud->yOffset_ = yOffset;
    hud->rebuild();
    hud->show(true);
    hud->hideAfterDelay(true, displayTime);
    // Runs on its own 1500 ms timer and passes true, even when the HUD was hidden earlier or never
    // came on screen. The test matters because calling an empty std::function throws.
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
