#pragma once
// The widget of a paged list page: a list box in a scrolled window whose top overshoot
// reloads from page 1 and whose bottom edge loads the next page, ending in a footer row that
// reads "已全部加载完毕". The paging itself is PagedList's; this draws it.

#include "platformsdk/ui/PagedList.h"

#include <functional>
#include <memory>

namespace Gtk {
class Widget;
} // namespace Gtk

namespace tolvan {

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

    // The first page, as the page does when it opens.
    void start();
    // The footer row's text (empty while more can load).
    std::string footerText() const;
    // Rows shown, the footer row not counted.
    int rowCount() const;

private:
    struct Widgets;
    void redraw(bool rowsChanged);

    std::unique_ptr<Widgets> widgets_;
    PagedList list_;
    RowBuilder buildRow_;
};

} // namespace tolvan
