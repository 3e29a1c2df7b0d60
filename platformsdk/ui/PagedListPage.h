#pragma once
// The widget of a paged list page: a list box in a scrolled window whose top overshoot
// reloads from page 1 and whose bottom edge loads the next page, ending in a footer row that
// reads "已全部加载完毕" (and, before that, that more exist). A list whose rows end inside the
// view asks for the next page at once, as reaching the bottom does; at the end of the rows a
// wheel turn down or a drag up asks for it too, whether the list scrolls or not, so a page that
// failed can be asked for again with a mouse. One gesture asks once, and a press that travels
// (a pull) opens no row: PagedListGestures decides both. While the first page is out the list
// shows that it waits; a first page that failed shows so with a button that asks again, and a
// next page that failed shows so in the footer, with the same button. A failed page is asked
// for again only by the player (that button, a gesture at the end, a pull from the top), never
// by a layout. The paging itself is PagedList's; this draws it.

#include "platformsdk/ui/PagedList.h"
#include "platformsdk/ui/PagedListGestures.h"

#include <functional>
#include <memory>

namespace Gtk {
class Widget;
} // namespace Gtk

namespace tolvan {

class LoadStateView;

class PagedListPage {
public:
    // Makes the widget of one row; the page manages it.
    using RowBuilder = std::function<Gtk::Widget*(const PlistValue& row)>;

    PagedListPage(PagedList::Loader loader, RowBuilder buildRow);
    ~PagedListPage();
    PagedListPage(const PagedListPage&) = delete;
    PagedListPage& operator=(const PagedListPage&) = delete;

    // The scrolled window to place in a page.
    Gtk::Widget& widget();
    PagedList& list();

    // Shown in place of the rows when a loaded list has none (managed); null for nothing.
    void setEmptyView(Gtk::Widget* view);
    bool isEmptyShown() const;
    // A tap (activation) of a row, with its record.
    void setOnActivate(std::function<void(const PlistValue& row)> onActivate) { onActivate_ = std::move(onActivate); }
    // Activates the row at `index` as a tap does.
    void activateRow(int index);

    // The first page, as the page does when it opens.
    void start();
    // The footer row's text (empty while it is detached).
    std::string footerText() const;
    // The first page's wait and failure (tests look inside).
    LoadStateView& loadState();
    // Whether the footer offers to ask again for a next page that failed.
    bool isFooterRetryShown() const;
    // Rows shown, the footer row not counted.
    int rowCount() const;

private:
    struct Widgets;
    void redraw(bool rowsChanged);
    // Asks for the next page when the end of the rows is in view (soon, once laid out).
    void checkEndInView();
    // What the view shows now, and whether the list could load a page now.
    PagedListGestures::View view() const;
    bool canLoad() const;
    // The player's gestures over the rows: each asks for the next page once at most.
    void watchGestures();

    std::unique_ptr<Widgets> widgets_;
    PagedList list_;
    RowBuilder buildRow_;
    std::function<void(const PlistValue&)> onActivate_;
};

} // namespace tolvan
