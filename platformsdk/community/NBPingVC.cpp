/*
 * Lays out the rules banner, the sort menu, the comment list and the input bar in one column and
 * connects them. The sort lives in `flag_`: selectSort() changes it and refreshes the list, whose
 * loader reads it back through a callback. Rows carry serials from `rows_`, so activating one
 * leads to its record, which is handed to a new replies page. Pages are pushed through stack(),
 * which looks up the controller at each use. The constructor only builds; start() must be called
 * to load the first page.
 */
#include "platformsdk/community/NBPingVC.h"

#include "platformsdk/community/CommunityBundle.h"
#include "platformsdk/community/NBCommentRequests.h"
#include "platformsdk/community/NBInputView.h"
#include "platformsdk/community/NBPingRows.h"
#include "platformsdk/community/NBPingTwoVC.h"
#include "platformsdk/ui/NBSuWebPage.h"
#include "platformsdk/core/NBEndpointTable.h"
#include "platformsdk/ui/NBBundle.h"
#include "platformsdk/ui/NavController.h"
#include "platformsdk/ui/PagedListPage.h"

#include <gdkmm/pixbuf.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/popover.h>

#include <array>

namespace tolvan {

namespace {

// The position is the sort value itself: index 0 must stay kByTime and index 1 kByPopularity,
// since the menu, `flag_` and the title share it.
const std::array<const char*, 2> kMenu = {"按时间", "按热度"};

} // namespace

struct NBPingVC::Widgets {
    Gtk::Box column{Gtk::ORIENTATION_VERTICAL};
    Gtk::EventBox picView;
    Gtk::Image banner;
    Gtk::Box topView{Gtk::ORIENTATION_HORIZONTAL};
    Gtk::Label stripTitle;
    Gtk::MenuButton menu;
    Gtk::Box menuFace{Gtk::ORIENTATION_HORIZONTAL};
    Gtk::Label menuTitle;
    Gtk::Image menuArrow;
    Gtk::Popover options;
    Gtk::Box optionColumn{Gtk::ORIENTATION_VERTICAL};
};

NBPingVC::NBPingVC() : widgets_(std::make_unique<Widgets>())
{
    CommunityBundle::install();
    auto& w = *widgets_;
    w.column.get_style_context()->add_class("nb-community");

    // The rules banner, fitted to 44 px high.
    if (auto picture = NBBundle::sdkImageNamed("nb_tab_ping_topPic.png")) {
        int height = 44;
        // Keeps the picture's proportions: 1125 by 132 becomes 375 by 44. Multiplying first keeps
        // the whole-number division from losing the ratio, and the lower bound of 1 avoids
        // dividing by zero.
        int width = picture->get_width() * height / std::max(1, picture->get_height());
        w.banner.set(picture->scale_simple(width, height, Gdk::INTERP_BILINEAR));
    }
    w.picView.add(w.banner);
    w.picView.set_size_request(-1, 44);
    w.picView.add_events(Gdk::BUTTON_PRESS_MASK);
    w.picView.signal_button_press_event().connect([this](GdkEventButton*) {
        goToRoleVC();
        return true;
    });
    w.column.pack_start(w.picView, false, false);

    w.stripTitle.set_text("游戏点评");
    w.stripTitle.set_xalign(0);
    w.stripTitle.set_margin_start(16);
    w.stripTitle.get_style_context()->add_class("nb-ping-strip-title");
    w.topView.set_size_request(-1, 30);
    w.topView.set_margin_top(10);
    w.topView.pack_start(w.stripTitle, true, true);
    // Must name the sort that `flag_` starts with, because the title is otherwise set only by
    // selectSort().
    w.menuTitle.set_text(kMenu[kByPopularity]);
    w.menuArrow.set(NBBundle::sdkImageNamed("nb_tab_autoArrow.png"));
    w.menuFace.set_spacing(4);
    w.menuFace.pack_start(w.menuTitle, false, false);
    w.menuFace.pack_start(w.menuArrow, false, false);
    // The menu button comes with an arrow of its own; ours replaces it.
    w.menu.remove();
    w.menu.add(w.menuFace);
    w.menu.set_size_request(80, 30);
    w.menu.set_margin_end(16);
    w.menu.set_relief(Gtk::RELIEF_NONE);
    w.menu.get_style_context()->add_class("nb-ping-menu");
    for (int i = 0; i < int(kMenu.size()); ++i) {
        auto* option = Gtk::manage(new Gtk::Button(kMenu[size_t(i)]));
        option->set_size_request(80, 30);
        option->get_style_context()->add_class("nb-ping-menu-item");
        // `i` is captured by value, so each button keeps its own option after the loop has moved
        // on.
        option->signal_clicked().connect([this, i] {
            widgets_->options.popdown();
            selectSort(i);
        });
        w.optionColumn.pack_start(*option, false, false);
    }
    w.optionColumn.show_all();
    w.options.add(w.optionColumn);
    w.options.set_position(Gtk::POS_BOTTOM);
    w.menu.set_popover(w.options);
    w.topView.pack_end(w.menu, false, false);
    w.column.pack_start(w.topView, false, false);

    // `rows_` is declared before `list_` and so destroyed after it, which keeps it alive for the
    // row builder the list holds.
    rows_ = std::make_unique<NBPingRows>(NBPingCell::Kind::Comment, [this] { return stack(); });
    // The sort is passed as a function, not a value; a copy taken here would keep every later load
    // at the initial order.
    list_ = std::make_unique<PagedListPage>(rows_->wrap(NBCommentRequests::comments([this] { return flag_; })),
                                            rows_->rowBuilder());
    list_->setOnActivate([this](const PlistValue& row) {
        // A row without a known serial opens nothing. The record itself is passed on, not a copy,
        // so a like on the replies page reaches it.
        if (auto model = rows_->modelOf(row)) {
            if (NavController* nav = stack()) {
                nav->push(std::make_unique<NBPingTwoVC>(model));
            }
        }
    });
    w.column.pack_start(list_->widget(), true, true);

    inputView_ = std::make_unique<NBInputView>(NBInputView::Delegate{.inputViewDidClickSendButton = [this] { post(); }});
    w.column.pack_end(inputView_->widget(), false, false);
    w.column.show_all();
    setContent(w.column);
}

NBPingVC::~NBPingVC() = default;

NavController* NBPingVC::stack() const
{
    // When shown inside another page, this one uses its owner's stack; otherwise its own.
    return owner_ ? owner_->navigation() : navigation();
}

void NBPingVC::start()
{
    list_->start();
}

void NBPingVC::selectSort(int option)
{
    if (option < 0 || option >= int(kMenu.size())) {
        return;
    }
    // Set before the refresh, because the loader reads it when the list asks for a page. Choosing
    // the current option again also reloads.
    flag_ = option;
    widgets_->menuTitle.set_text(kMenu[size_t(option)]);
    list_->list().triggerHeaderRefresh();
}

std::string NBPingVC::menuTitle() const
{
    return widgets_->menuTitle.get_text();
}

void NBPingVC::goToRoleVC()
{
    NBSuWebPage::push(stack(), kRulesName, NBEndpointTable::baseUrl() + kRulesPage);
}

void NBPingVC::openReplies(int index)
{
    list_->activateRow(index);
}

void NBPingVC::post()
{
    // No id goes along, as this is a comment on the game; the replies page passes the id of its
    // comment here.
    NBCommentRequests::commit(inputView_->takeText(), std::nullopt);
}

} // namespace tolvan
