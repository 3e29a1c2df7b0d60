#pragma once
// The navigation stack of the login window, the user centre and the checkout: a bar (title,
// back button, the top page's right item) over a stack of pages that slides left and right.
// Every page but the root gets a back button (the root too when asked); "back" on the root
// closes the whole stack through the close handler. Pushes and pops are always animated. Main thread only.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Gtk {
class Widget;
} // namespace Gtk

namespace tolvan {

class Page;

class NavController {
public:
    NavController();
    ~NavController();
    NavController(const NavController&) = delete;
    NavController& operator=(const NavController&) = delete;

    // The bar over the pages, to place in a layer.
    Gtk::Widget& widget();

    // Shows the page on top; the controller owns it from now on.
    Page& push(std::unique_ptr<Page> page);
    // Takes the top page off (never the root).
    void pop();
    // The back action: pop, or close the stack at the root.
    void back();
    // What closing the whole stack does (dismissing the layer, say).
    void setCloseHandler(std::function<void()> close) { close_ = std::move(close); }

    // Shows the back button on the root page too, where "back" closes the whole stack (the
    // tabs of the user centre, whose roots close it).
    void setBackAtRoot(bool shown);

    // Hides the bar whatever page is on top (a page may also hide it while on top).
    void setBarHidden(bool hidden);
    bool isBarHidden() const;

    Page* top() const;
    size_t depth() const { return pages_.size(); }
    std::string barTitle() const;
    bool isBackShown() const;

    // Presses the bar's back button, as a click does.
    void pressBack();

private:
    friend class Page;
    struct Widgets;
    // Shows the top page's title, back button and right item; `leaving` is a right item to
    // take off the bar first.
    void refreshBar(Gtk::Widget* leaving = nullptr);
    void applyBarHidden(bool hidden);
    void dropPopped();

    std::unique_ptr<Widgets> widgets_;
    std::vector<std::unique_ptr<Page>> pages_;
    // Popped pages stay until the slide has ended.
    std::vector<std::unique_ptr<Page>> popped_;
    std::function<void()> close_;
    bool barHidden_ = false;
    bool backAtRoot_ = false;
};

} // namespace tolvan
