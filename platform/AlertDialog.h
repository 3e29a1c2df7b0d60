#pragma once
// A modal message box with one button (Gtk::MessageDialog), shown over the app's window.
// GTK stays out of this header.

#include <functional>
#include <memory>
#include <string>

namespace tolvan {

class AlertDialog {
public:
    // The window alerts are shown over (a GtkWindow*); none shows them unparented.
    static void setParentWindow(void* gtkWindow);

    // Shows the alert at once. `onButton` runs on the main thread when the button is
    // pressed (not when the alert is dismissed in code).
    static std::unique_ptr<AlertDialog> present(const std::string& title, const std::string& message,
                                                const std::string& buttonTitle, std::function<void()> onButton);
    ~AlertDialog(); // closes the dialog when still shown

    const std::string& message() const { return message_; }
    bool isShown() const;
    // Closes it without running the button's handler.
    void dismiss();
    // Acts as a press on the button (tests, keyboard activation).
    void pressButton();

    // The button title GTK's own translation uses for "Cancel" in the user's language.
    static std::string localizedCancelTitle(const std::string& fallback);

private:
    AlertDialog() = default;
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::string message_;
};

} // namespace tolvan
