#pragma once
// The base of every SDK screen: a title for the navigation bar, a content widget, and an
// overlay on which a progress card (HUD), the state of the page's load from the service
// (waiting, or failed with a retry) and one dimmed cover with a card can stand. It also
// does the keyboard work every form needs: the return key moves to the next field or ends
// editing, and a click outside any field ends editing. A screen derives from it (or fills
// one) and sets its content; a NavController shows it.

#include "platformsdk/ui/LoadStateView.h"

#include <functional>
#include <memory>
#include <string>

namespace Gtk {
class Entry;
class Widget;
} // namespace Gtk

namespace tolvan {

class NavController;

class Page {
public:
    Page();
    virtual ~Page();
    Page(const Page&) = delete;
    Page& operator=(const Page&) = delete;

    // The page's root, placed by its navigation controller.
    Gtk::Widget& widget();
    // The page's body (managed; replaces the previous one).
    void setContent(Gtk::Widget& content);
    Gtk::Widget* content() const;

    // Plain text, shown in the bar while the page is on top.
    void setTitle(const std::string& title);
    const std::string& title() const { return title_; }
    // A picture of the SDK bundle shown left of the title; empty for none.
    void setTitleImage(const std::string& bundleImageName);
    const std::string& titleImage() const { return titleImage_; }
    // The page draws its own bar (or none): the stack's bar hides while it is on top.
    void setHidesBar(bool hides);
    bool hidesBar() const { return hidesBar_; }
    // A widget at the right of the bar (managed); null removes it.
    void setRightItem(Gtk::Widget* item);
    bool hasRightItem() const;

    // The progress card over the content; it takes input until hidden. Plain text message.
    void showHud(const std::string& message = {});
    void hideHud();
    bool isHudShown() const;

    // What the page shows of its content while the service has not answered its load, and
    // when the load failed: the wait, or the failure with a button that runs `retry` (the
    // page's load again). Either stands over the content, which is not the service's word
    // until the load comes; hideLoadState() uncovers it.
    void showLoadWaiting();
    void showLoadFailure(std::function<void()> retry);
    void hideLoadState();
    LoadStateView::State loadState() const;

    // One dimmed cover over the page with the card at its centre (managed); a second call
    // replaces the first.
    void showCover(Gtk::Widget& card);
    void removeCover();
    bool hasCover() const;

    // The return key in `entry` moves the focus to `next`, or ends editing when there is none.
    void watchEntry(Gtk::Entry& entry, Gtk::Widget* next = nullptr);
    // Takes the focus out of any field, which hides an on-screen keyboard.
    void endEditing();

    // "Back": pops this page, or closes the stack when it is the root. Screens with their own
    // back action override it.
    virtual void popAction();

    NavController* navigation() const { return nav_; }

private:
    friend class NavController;
    struct Widgets;
    Gtk::Widget& rightSlot();

    std::unique_ptr<Widgets> widgets_;
    std::string title_;
    std::string titleImage_;
    NavController* nav_ = nullptr;
    bool hidesBar_ = false;
};

} // namespace tolvan
