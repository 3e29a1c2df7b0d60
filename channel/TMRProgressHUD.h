#pragma once
// The channel client's progress HUD: a spinner, a short text message, or a success or
// failure badge, drawn over the game in the window's overlay. Text messages and badges hide
// themselves after 1.5 s; spinners stay until hidden. Main thread only.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Gtk {
class Overlay;
class Widget;
} // namespace Gtk

namespace tolvan {

class TMRProgressHUD : public std::enable_shared_from_this<TMRProgressHUD> {
public:
    enum class Mode { Indeterminate, CustomView, Text };
    struct DetailsStyle {
        int fontSize = 0; // points; 0 keeps the theme's size
        bool bold = false;
        bool leftAligned = false;
    };
    using View = Gtk::Overlay;
    // What the HUD draws with (TMRProgressHUDWidgets.h).
    struct Widgets;
    using BadgeCompletion = std::function<void(bool finished)>;

    static constexpr std::chrono::milliseconds displayTime {1500};
    static constexpr double backgroundOpacity = 0.6;

    // The window for global HUDs: the overlay the app shell sets over the game. Setting
    // another (or none) hides the HUDs shown in the one before.
    static void setShowWindow(View* view);
    static View* showWindow();

    // A new HUD for the view, not yet shown.
    static std::shared_ptr<TMRProgressHUD> create(View* view);
    ~TMRProgressHUD();

    void setMode(Mode mode);
    void setLabelText(const std::string& text);
    void setDetailsText(const std::string& text);
    void setDetailsText(const std::string& text, DetailsStyle style);
    void setCustomImage(const std::string& bundleImageName);
    void setYOffset(double offset);
    void setRemoveFromSuperViewOnHide(bool remove) { removeFromSuperViewOnHide_ = remove; }
    // False lets touches reach the views below.
    void setTakesTouches(bool takes);

    void show(bool animated);
    void hide(bool animated);
    void hideAfterDelay(bool animated, std::chrono::milliseconds delay);

    bool isShown() const { return shown_; }
    Mode mode() const { return mode_; }
    const std::string& labelText() const { return labelText_; }
    const std::string& detailsText() const { return detailsText_; }
    const DetailsStyle& detailsStyle() const { return detailsStyle_; }
    const std::string& customImage() const { return customImage_; }
    bool takesTouches() const { return takesTouches_; }
    Gtk::Widget* widget();

    // The HUDs on screen in the view, oldest first.
    static std::vector<std::shared_ptr<TMRProgressHUD>> hudsInView(View* view);

    static std::shared_ptr<TMRProgressHUD> showGlobalHUDWithMsg(const std::string& msg);
    static std::shared_ptr<TMRProgressHUD> showGlobalHUDWithTitle(const std::string& title, const std::string& msg);
    static std::shared_ptr<TMRProgressHUD> showGlobalHUDInView(View* view, const std::string& title,
                                                               const std::string& msg);
    static void dismissGlobalHUD();
    static void dismissGlobalHUDInView(View* view);

    static void showHUDWithMsg(const std::string& msg);
    static void showHUDWithTitle(const std::string& title, const std::string& msg);
    static void showHUDInView(View* view, const std::string& title, const std::string& msg);

    static std::shared_ptr<TMRProgressHUD> successfulProgressHUDWithView(View* view);
    static std::shared_ptr<TMRProgressHUD> failedProgressHUDWithView(View* view);
    static void showSuccessInView(View* view, const std::string& title, const std::string& msg, double yOffset,
                                  BadgeCompletion completion);
    static void showSuccessInView(View* view, const std::string& title, const std::string& msg,
                                  BadgeCompletion completion = {});
    static void showSuccessWithTitle(const std::string& title, const std::string& msg, BadgeCompletion completion = {});
    static void showFailInView(View* view, const std::string& title, const std::string& msg, double yOffset,
                               BadgeCompletion completion);
    static void showFailInView(View* view, const std::string& title, const std::string& msg,
                               BadgeCompletion completion = {});
    static void showFailWithTitle(const std::string& title, const std::string& msg, BadgeCompletion completion = {});

private:
    explicit TMRProgressHUD(View* view);
    void rebuild();
    static void showBadge(std::shared_ptr<TMRProgressHUD> hud, const std::string& title, const std::string& msg,
                          double yOffset, BadgeCompletion completion);

    std::unique_ptr<Widgets> widgets_;
    View* view_ = nullptr;
    Mode mode_ = Mode::Indeterminate;
    std::string labelText_;
    std::string detailsText_;
    DetailsStyle detailsStyle_;
    std::string customImage_;
    double yOffset_ = 0;
    bool removeFromSuperViewOnHide_ = false;
    bool takesTouches_ = true;
    bool shown_ = false;
    uint64_t hideGeneration_ = 0;
};

} // namespace tolvan
