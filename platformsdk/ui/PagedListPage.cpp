#include "platformsdk/ui/PagedListPage.h"

#include "platformsdk/ui/LoadStateView.h"

#include <glibmm/main.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/gesturedrag.h>
#include <gtkmm/label.h>
#include <gtkmm/listbox.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/scrollbar.h>
#include <gtkmm/settings.h>

namespace tolvan {

struct PagedListPage::Widgets {
    Gtk::ScrolledWindow scroller;
    Gtk::Box column{Gtk::ORIENTATION_VERTICAL};
    // The first page's wait and failure, above the rows.
    LoadStateView state;
    Gtk::ListBox rows;
    Gtk::Box footerRow{Gtk::ORIENTATION_HORIZONTAL, 8};
    Gtk::Label footer;
    // Shown under a next page that failed: the player's way to ask for it again.
    Gtk::Button footerRetry{LoadStateView::kRetryText};
    Gtk::Widget* empty = nullptr;
    // The watch on the rows' end and its pending look; cut before the widgets go, whose
    // teardown changes the view's size.
    sigc::connection sizeWatch;
    sigc::connection rowsWatch;
    sigc::connection mapWatch;
    sigc::connection endCheck;
    // Counted up at each rebuild of the rows.
    unsigned rowsBuilt = 0;
    // The last rows the view has been laid out with: the bounds tell of them.
    unsigned rowsLaidOut = 0;
    // Which gestures and layouts ask for the next page, and which presses are taps.
    PagedListGestures gestures;
    // The drag that pulls the rows up; and whether the press under way is on the scroll bar,
    // which is the scrolled window's own and no pull.
    Glib::RefPtr<Gtk::GestureDrag> pull;
    bool onScrollBar = false;

    ~Widgets()
    {
        sizeWatch.disconnect();
        rowsWatch.disconnect();
        mapWatch.disconnect();
        endCheck.disconnect();
    }
};

PagedListPage::PagedListPage(PagedList::Loader loader, RowBuilder buildRow)
    : widgets_(std::make_unique<Widgets>())
    , list_(std::move(loader))
    , buildRow_(std::move(buildRow))
{
    auto& w = *widgets_;
    w.scroller.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    w.column.pack_start(w.state.widget(), false, false);
    w.column.pack_start(w.rows, false, false);
    w.footerRow.set_halign(Gtk::ALIGN_CENTER);
    w.footerRow.pack_start(w.footer, false, false);
    w.footerRow.pack_start(w.footerRetry, false, false);
    w.column.pack_start(w.footerRow, false, false);
    w.state.widget().set_margin_top(40);
    w.state.setOnRetry([this] { list_.retry(); });
    w.footerRetry.get_style_context()->add_class("nb-load-retry");
    w.footerRetry.signal_clicked().connect([this] { list_.retry(); });
    w.footerRetry.set_no_show_all(true);
    w.scroller.add(w.column);
    w.rows.set_selection_mode(Gtk::SELECTION_NONE);
    w.rows.get_style_context()->add_class("nb-paged-list");
    w.footer.get_style_context()->add_class("nb-list-footer");
    w.footer.set_use_markup(false);
    w.footer.show();
    w.footerRow.set_no_show_all(true);
    // Pulling past the top reloads; reaching the bottom asks for the next page.
    w.scroller.signal_edge_overshot().connect([this](Gtk::PositionType position) {
        if (position == Gtk::POS_TOP && !list_.isHeaderRefreshing()) {
            list_.triggerHeaderRefresh();
        }
    });
    w.scroller.signal_edge_reached().connect([this](Gtk::PositionType position) {
        if (position == Gtk::POS_BOTTOM && widgets_->gestures.bottomReached(view(), canLoad())) {
            list_.triggerFooterRefresh();
        }
    });
    // A list too short to scroll never reaches its bottom by scrolling: whenever the rows or
    // the view are laid out, or the list comes into view, and the end of the rows shows, the
    // next page is asked for. Looked at once the layout has settled, not in the middle of it.
    // Rows that come in and still end inside the view leave the view's bounds as they were,
    // so the rows' own layout counts too.
    w.sizeWatch = w.scroller.get_vadjustment()->signal_changed().connect([this] { checkEndInView(); });
    w.rowsWatch = w.column.signal_size_allocate().connect([this](Gtk::Allocation&) {
        widgets_->rowsLaidOut = widgets_->rowsBuilt;
        checkEndInView();
    });
    w.mapWatch = w.scroller.signal_map().connect([this] { checkEndInView(); });
    watchGestures();
    w.rows.signal_row_activated().connect([this](Gtk::ListBoxRow* row) {
        int index = row ? row->get_index() : -1;
        if (onActivate_ && index >= 0 && size_t(index) < list_.rows().size()) {
            onActivate_(list_.rows()[size_t(index)]);
        }
    });
    list_.setOnChange([this](bool rowsChanged) { redraw(rowsChanged); });
    w.scroller.show_all();
}

PagedListPage::~PagedListPage() = default;

Gtk::Widget& PagedListPage::widget()
{
    return widgets_->scroller;
}

PagedList& PagedListPage::list()
{
    return list_;
}

void PagedListPage::start()
{
    list_.triggerHeaderRefresh();
}

std::string PagedListPage::footerText() const
{
    return widgets_->footerRow.get_visible() ? std::string(widgets_->footer.get_text()) : std::string();
}

LoadStateView& PagedListPage::loadState()
{
    return widgets_->state;
}

bool PagedListPage::isFooterRetryShown() const
{
    return widgets_->footerRow.get_visible() && widgets_->footerRetry.get_visible();
}

void PagedListPage::setEmptyView(Gtk::Widget* view)
{
    auto& w = *widgets_;
    if (w.empty) {
        w.column.remove(*w.empty);
    }
    w.empty = view;
    if (view) {
        // Its contents shown now and the view itself hidden: showing the view later shows its
        // picture and text (show_all stops at a widget that opts out of it, as this one must,
        // so that the page's show_all does not bring it up over the rows).
        view->show_all();
        view->set_no_show_all(true);
        view->hide();
        w.column.pack_start(*view, false, false);
    }
    redraw(false);
}

bool PagedListPage::isEmptyShown() const
{
    return widgets_->empty && widgets_->empty->get_visible();
}

void PagedListPage::activateRow(int index)
{
    if (auto* row = widgets_->rows.get_row_at_index(index)) {
        row->activate();
    }
}

int PagedListPage::rowCount() const
{
    return int(widgets_->rows.get_children().size());
}

PagedListGestures::View PagedListPage::view() const
{
    auto adjustment = widgets_->scroller.get_vadjustment();
    return {widgets_->rowsBuilt, adjustment->get_value(), adjustment->get_upper(), adjustment->get_page_size()};
}

bool PagedListPage::canLoad() const
{
    // A gesture at the end of the rows is the player's ask, for a page that failed too.
    const auto footer = list_.footerState();
    return (footer == PagedList::FooterState::Idle || footer == PagedList::FooterState::Failed) &&
           !list_.isHeaderRefreshing();
}

void PagedListPage::watchGestures()
{
    auto& w = *widgets_;
    // A short list never scrolls, so it never reaches its bottom, and a mouse makes no
    // overshoot: at the end of the rows the player's own gesture asks instead. A failed page
    // is asked for again this way and in no other. Neither gesture is taken from the view, so
    // the list scrolls as before; a press that travels is taken from the rows, so that a
    // pull opens no row.
    w.scroller.signal_scroll_event().connect(
        [this](GdkEventScroll* event) {
            bool down = event->direction == GDK_SCROLL_DOWN ||
                        (event->direction == GDK_SCROLL_SMOOTH && event->delta_y > 0);
            if (widgets_->gestures.wheel(down, view(), canLoad())) {
                list_.triggerFooterRefresh();
            }
            return false;
        },
        false);
    // A key moves the focus among the rows and scrolls them: a gesture of its own.
    w.scroller.signal_key_press_event().connect(
        [this](GdkEventKey*) {
            widgets_->gestures.pressed();
            return false;
        },
        false);
    w.pull = Gtk::GestureDrag::create(w.scroller);
    w.pull->set_propagation_phase(Gtk::PHASE_CAPTURE);
    w.pull->signal_drag_begin().connect([this](double x, double y) {
        auto& w = *widgets_;
        w.gestures.pressed();
        Gtk::Widget* bar = w.scroller.get_vscrollbar();
        int barX = 0;
        int barY = 0;
        w.onScrollBar = bar && bar->get_mapped() &&
                        w.scroller.translate_coordinates(*bar, int(x), int(y), barX, barY) && barX >= 0 &&
                        barY >= 0 && barX < bar->get_allocated_width() && barY < bar->get_allocated_height();
    });
    w.pull->signal_drag_update().connect([this](double offsetX, double offsetY) {
        auto& w = *widgets_;
        if (w.onScrollBar) {
            return;
        }
        int tapDistance = 8;
        if (auto settings = w.scroller.get_settings()) {
            tapDistance = settings->property_gtk_dnd_drag_threshold();
        }
        const auto travel = w.gestures.travelled(offsetX, offsetY, tapDistance, view(), canLoad());
        if (travel.take) {
            // Claimed, the press is no longer the rows': the list's own press on a row is
            // cancelled, and its release opens nothing.
            w.pull->set_state(Gtk::EVENT_SEQUENCE_CLAIMED);
        }
        if (travel.ask) {
            list_.triggerFooterRefresh();
        }
    });
}

void PagedListPage::checkEndInView()
{
    auto& w = *widgets_;
    if (w.endCheck.connected()) {
        return;
    }
    // Not on an idle turn of the loop, which a game drawing frame after frame never leaves:
    // above the redraw priority, the look runs once the frame whose layout changed the view
    // is done and before the next one. (glibmm leaves an idle asked for at the default
    // priority at the idle priority.)
    w.endCheck = Glib::signal_idle().connect([this] {
        auto& w = *widgets_;
        // Rows not laid out yet leave the bounds of the rows before them.
        // A layout asks only for a page not asked for yet: never for one that failed, which
        // the player asks for again (the view grows as a bar hides over it, say, and shows
        // nothing new).
        const bool idle = list_.footerState() == PagedList::FooterState::Idle && !list_.isHeaderRefreshing();
        if (w.scroller.get_mapped() && w.rowsLaidOut == w.rowsBuilt && w.gestures.laidOut(view(), idle)) {
            list_.triggerFooterRefresh();
        }
        return false;
    }, Glib::PRIORITY_HIGH_IDLE);
}

void PagedListPage::redraw(bool rowsChanged)
{
    auto& w = *widgets_;
    if (rowsChanged) {
        // Rows are few and paged: rebuilt, not reused. Removing a managed row destroys it.
        for (auto* child : w.rows.get_children()) {
            w.rows.remove(*child);
        }
        for (const auto& row : list_.rows()) {
            if (auto* child = buildRow_(row)) {
                auto* listRow = Gtk::manage(new Gtk::ListBoxRow);
                listRow->add(*child);
                listRow->show_all();
                w.rows.append(*listRow);
            }
        }
        ++w.rowsBuilt;
        // Laid out anew even when no row came or went.
        w.column.queue_resize();
    }
    // While the first page is asked for the list says it waits; when it failed, that it
    // failed, with the way to ask again; and only a list the service said is empty shows the
    // placeholder. A blank page or "nothing here" would tell the player what nobody knows.
    const bool rowsShown = !list_.rows().empty();
    if (list_.isHeaderRefreshing()) {
        w.state.setState(rowsShown ? LoadStateView::State::Hidden : LoadStateView::State::Waiting);
    } else {
        w.state.setState(list_.headerFailed() ? LoadStateView::State::Failed : LoadStateView::State::Hidden);
    }
    if (w.empty) {
        w.empty->set_visible(list_.hasLoaded() && !rowsShown && !list_.isHeaderRefreshing() && !list_.headerFailed());
    }
    std::string title = list_.footerTitle();
    w.footer.set_text(title);
    w.footerRetry.set_visible(list_.footerState() == PagedList::FooterState::Failed);
    w.footerRow.set_visible(!title.empty());
}

} // namespace tolvan
