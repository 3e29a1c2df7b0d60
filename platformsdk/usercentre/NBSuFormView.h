#pragma once
// The base of the account home's small forms (phone binding and unbinding, real name,
// password reset): a card of fields and buttons that stands on the home's dimmed cover,
// toasts its messages, and on closing empties its fields and takes itself and the cover
// away. A view of the form's own (the real-name form's details page) can stand over the card. A form is made once and kept; an answer that arrives after the form is gone is
// dropped. Main thread only.

#include "platformsdk/ui/NBLoginFormChecks.h"
#include "platformsdk/ui/RequestHold.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Gtk {
class Box;
class Button;
class Entry;
class Overlay;
class Widget;
} // namespace Gtk

namespace tolvan {

class Page;

class NBSuFormView {
public:
    NBSuFormView(Page& host, const char* name, const char* title);
    virtual ~NBSuFormView();
    NBSuFormView(const NBSuFormView&) = delete;
    NBSuFormView& operator=(const NBSuFormView&) = delete;

    // Puts the form on the host's cover.
    void show();
    bool isShown() const;
    // The close button: fields emptied, form and cover gone.
    virtual void doClose();
    // Lays `view` over the whole card, above its fields and buttons, until it is removed.
    void addOverCard(Gtk::Widget& view);
    void removeOverCard(Gtk::Widget& view);

    // The fields in the order the form shows them, as the player types into them.
    void setField(size_t index, const std::string& text);
    std::string field(size_t index) const;
    // The SMS-code button (forms without one answer empty and false).
    std::string codeButtonTitle() const;
    bool isCodeButtonEnabled() const;
    virtual void doCommit() = 0;

protected:
    Gtk::Entry& addEntry(const char* placeholder, bool secret = false);
    Gtk::Button& addButton(const char* label, std::function<void()> action);
    // The SMS-code button; its action sends `codeRequest`.
    void addCodeButton(std::function<void()> action);
    // Asks for an SMS code and runs the code button's count-down on success; a tap while a
    // code is asked for does nothing.
    void requestCode(const std::string& number, const std::string& name, const char* type);
    // The submit button's tap, before its request: false while the form's request is out (the
    // tap does nothing) or when a check fails (its message shown); true takes the submit hold,
    // which a failure that leaves the form open lets go of, and the form's closing.
    bool startCommit(NBLoginFormChecks::Form form, const NBLoginFormChecks::Input& input);
    const RequestHold& commitHold() const { return commit_; }
    void toast(const std::string& message) const;
    void endEditing();
    // The form without its cover business: fields emptied and taken off the cover.
    void takeDown();
    // Wraps a callback so that it runs only while the form lives.
    template <typename F> auto guarded(F action)
    {
        return [weak = std::weak_ptr<NBSuFormView*>(alive_), action](auto&&... args) {
            if (auto alive = weak.lock()) {
                action(std::forward<decltype(args)>(args)...);
            }
        };
    }

    Page& host_;

private:
    // The card, in an overlay that holds what stands over it.
    std::unique_ptr<Gtk::Overlay> root_;
    Gtk::Box* card_ = nullptr;
    Gtk::Box* buttons_ = nullptr;
    std::vector<Gtk::Entry*> fields_;
    Gtk::Button* codeButton_ = nullptr;
    RequestHold code_;
    RequestHold commit_;
    std::shared_ptr<NBSuFormView*> alive_;
};

} // namespace tolvan
