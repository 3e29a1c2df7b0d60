/*
 * Shows a one-button GTK message dialog and reports its answer once. The dialog's response signal
 * leads to `pressButton`, which closes the dialog and then runs the caller's handler; `dismiss`
 * and the destructor close it without running the handler.
 */
#include "platform/AlertDialog.h"

#include "platform/MainThread.h"

#include <gtkmm.h>

namespace tolvan {
namespace {
// Held without a reference: the window must outlive its use here, or be replaced through
// `setParentWindow`.
GtkWindow* parentWindow = nullptr;
}

struct AlertDialog::Impl {
    std::unique_ptr<Gtk::MessageDialog> dialog;
    std::function<void()> onButton;
};

void AlertDialog::setParentWindow(void* gtkWindow) { parentWindow = static_cast<GtkWindow*>(gtkWindow); }

std::unique_ptr<AlertDialog> AlertDialog::present(const std::string& title, const std::string& message,
                                                  const std::string& buttonTitle, std::function<void()> onButton)
{
    std::unique_ptr<AlertDialog> alert(new AlertDialog);
    alert->message_ = message;
    alert->impl_ = std::make_unique<Impl>();
    alert->impl_->onButton = std::move(onButton);

    auto dialog = std::make_unique<Gtk::MessageDialog>(title, false, Gtk::MESSAGE_OTHER, Gtk::BUTTONS_NONE, true);
    // Without a title the message takes the primary text, which would otherwise be blank.
    if (title.empty())
        dialog->set_message(message);
    else
        dialog->set_secondary_text(message);
    dialog->add_button(buttonTitle, Gtk::RESPONSE_CANCEL);
    if (parentWindow)
        gtk_window_set_transient_for(GTK_WINDOW(dialog->gobj()), parentWindow);
    // The alert's own address stays the same when the returned unique_ptr is moved.
    AlertDialog* self = alert.get();
    dialog->signal_response().connect([self](int) { self->pressButton(); });
    dialog->show();
    alert->impl_->dialog = std::move(dialog);
    return alert;
}

AlertDialog::~AlertDialog() { dismiss(); }

bool AlertDialog::isShown() const { return impl_ && impl_->dialog && impl_->dialog->get_visible(); }

void AlertDialog::dismiss()
{
    if (impl_ && impl_->dialog) {
        impl_->dialog->hide();
        // The dialog may be inside its own response signal: delete it from the main loop.
        MainThread::post([dialog = std::shared_ptr<Gtk::MessageDialog>(std::move(impl_->dialog))] {});
    }
}

void AlertDialog::pressButton()
{
    // A further response after closing stops here.
    if (!isShown())
        return;
    auto handler = std::move(impl_->onButton);
    dismiss();
    // The handler may destroy this alert: nothing of it is touched afterwards.
    if (handler)
        handler();
}

std::string AlertDialog::localizedCancelTitle(const std::string& fallback)
{
    // GTK's own translation, less the underscore that marks the mnemonic: "_Cancel" becomes
    // "Cancel".
    const char* translated = g_dgettext("gtk30", "_Cancel");
    if (!translated || !*translated)
        return fallback;
    std::string title;
    for (const char* c = translated; *c; ++c)
        if (*c != '_')
            title += *c;
    return title.empty() ? fallback : title;
}

} // namespace tolvan
