/*
 * Shows the welfare reply as three cards: rebate text, VIP table and box-content text. The
 * constructor builds the widgets and then calls loadData, whose answer either fills them through
 * showReply or puts up a failure with a retry that runs loadData again. showReply decides from the
 * number of rows and lines whether each part needs its toggle. Clicks and the public do and show
 * methods both go through the toggle buttons, whose signals set the heights. The heights are
 * stored beside the widgets so that they can be read without a layout.
 */
#include "platformsdk/welfare/NBWelfareVC.h"

#include "base/RuntimeLog.h"
#include "platformsdk/core/NBValue.h"
#include "platformsdk/ui/NBShowLabel.h"
#include "platformsdk/ui/NBText.h"
#include "platformsdk/ui/NBTextMetrics.h"
#include "platformsdk/welfare/NBWelfareRequests.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/togglebutton.h>

#include <cmath>

namespace tolvan {

namespace {

// Used both for the label and for closedFuliHeight(); if the two sizes differed, the closed height
// would no longer fit three lines.
constexpr double kTextSize = 14;
// The cards' inset on each side, which the measured text width leaves out.
constexpr int kCardInset = 32;

// Markup is off so that service text such as "<i>返利</i>" appears as written. Wrapping may break
// inside a word, which keeps a long unbroken text from widening the page. The label is managed, so
// the container it is packed into owns it.
Gtk::Label* plainLabel(const char* cssClass)
{
    auto* label = Gtk::manage(new Gtk::Label);
    label->set_use_markup(false);
    label->set_xalign(0);
    label->set_line_wrap(true);
    label->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
    label->get_style_context()->add_class(cssClass);
    return label;
}

// Packs the new card into the column at once, so the order of the calls is the order on the page.
// The caller adds its own widgets below the heading.
Gtk::Box* card(const char* title, Gtk::Box& column)
{
    auto* box = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 10));
    box->get_style_context()->add_class("nb-welfare-card");
    box->set_margin_start(kCardInset / 2);
    box->set_margin_end(kCardInset / 2);
    auto* heading = Gtk::manage(new Gtk::Label(title));
    heading->set_xalign(0);
    heading->get_style_context()->add_class("nb-welfare-card-title");
    box->pack_start(*heading, false, false);
    column.pack_start(*box, false, false);
    return box;
}

// One VIP row: two equal cells, the header row in its own colours.
Gtk::Widget* vipRow(const std::string& first, const std::string& second, bool isFirst)
{
    auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL));
    row->set_homogeneous(true);
    // The height is the one setTableHeight multiplies by the number of rows; both must use the
    // same constant or rows would be cut.
    row->set_size_request(-1, NBWelfareVC::kRowHeight);
    for (const std::string* text : {&first, &second}) {
        auto* label = Gtk::manage(new Gtk::Label);
        label->set_use_markup(false);
        label->set_text(*text);
        label->get_style_context()->add_class(isFirst ? "nb-vip-header" : "nb-vip-cell");
        row->pack_start(*label, true, true);
    }
    row->show_all();
    return row;
}

} // namespace

// Members are destroyed in reverse order, so the widgets inside go before the scroller that holds
// them. fanliL is a managed label and not owned here.
struct NBWelfareVC::Widgets {
    Gtk::ScrolledWindow scroller;
    Gtk::Box column{Gtk::ORIENTATION_VERTICAL, 16};
    Gtk::Label* fanliL = nullptr;
    Gtk::Button fanliBtn{"联系客服领取返利"};
    Gtk::ScrolledWindow table;
    Gtk::Box rows{Gtk::ORIENTATION_VERTICAL};
    Gtk::ToggleButton vipBtn;
    NBShowLabel fuliL{kTextSize};
    Gtk::ToggleButton fuliBtn;
};

NBWelfareVC::NBWelfareVC() : widgets_(std::make_unique<Widgets>())
{
    auto& w = *widgets_;
    // The room around the cards is the column's padding, painted with its background.
    w.column.get_style_context()->add_class("nb-welfare");
    w.column.get_style_context()->add_class("nb-welfare-column");

    Gtk::Box* fanli = card("充值返利", w.column);
    w.fanliL = plainLabel("nb-welfare-text");
    fanli->pack_start(*w.fanliL, false, false);
    w.fanliBtn.get_style_context()->add_class("nb-welfare-fanli-button");
    w.fanliBtn.set_halign(Gtk::ALIGN_CENTER);
    w.fanliBtn.signal_clicked().connect([this] { doFanliBtnClick(); });
    fanli->pack_start(w.fanliBtn, false, false);

    Gtk::Box* vip = card("VIP等级", w.column);
    vip->get_style_context()->add_class("nb-welfare-vip");
    // The table shows as many rows as its height allows; it never scrolls by itself.
    w.table.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_EXTERNAL);
    w.table.add(w.rows);
    vip->pack_start(w.table, false, false);
    w.vipBtn.set_label("展开 / 收起");
    w.vipBtn.get_style_context()->add_class("nb-welfare-toggle");
    // Keeps the show_all() below from revealing the toggle; showReply alone decides whether it
    // appears.
    w.vipBtn.set_no_show_all(true);
    w.vipBtn.signal_toggled().connect([this] { vipToggled(); });
    vip->pack_start(w.vipBtn, false, false);

    Gtk::Box* fuli = card("盒子福利", w.column);
    Gtk::Label& fuliLabel = w.fuliL.widget();
    fuliLabel.get_style_context()->add_class("nb-welfare-text");
    fuliLabel.set_line_wrap(true);
    fuliLabel.set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
    fuli->pack_start(fuliLabel, false, false);
    w.fuliBtn.set_label("展开 / 收起");
    w.fuliBtn.get_style_context()->add_class("nb-welfare-toggle");
    w.fuliBtn.set_no_show_all(true);
    w.fuliBtn.signal_toggled().connect([this] { fuliToggled(); });
    fuli->pack_start(w.fuliBtn, false, false);

    w.scroller.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    w.scroller.add(w.column);
    w.scroller.get_style_context()->add_class("nb-welfare");
    w.scroller.show_all();
    setContent(w.scroller);
    // Comes last, because the callbacks write to the widgets built above.
    loadData();
}

NBWelfareVC::~NBWelfareVC()
{
    // The content belongs to the page's members; take it out of the page first.
    if (auto* parent = widgets_->scroller.get_parent()) {
        static_cast<Gtk::Container*>(parent)->remove(widgets_->scroller);
    }
}

void NBWelfareVC::loadData()
{
    // The page is the one answer: until it comes the page says it waits, and when it failed,
    // so (beside the toast), with the way to ask again.
    showLoadWaiting();
    NBWelfareRequests::send(
        NBWelfareRequests::Channel::Plain, NBWelfareRequests::kWelfarePath, NBWelfareRequests::welfare(), life_,
        [this](const PlistValue& c) {
            hideLoadState();
            showReply(c);
        },
        [this] { showLoadFailure([this] { loadData(); }); });
}

void NBWelfareVC::showReply(const PlistValue& c)
{
    auto& w = *widgets_;
    w.fanliL->set_text(NBValue::textValue(NBValue::get(c, "fanli")));

    // Starts again from the header, so a repeated load does not pile up rows, and a reply without
    // levels still leaves one row.
    dataSource_ = {{"等级", "充值"}};
    PlistValue list = NBValue::get(c, "vipList");
    // A list that is missing or no array counts as empty.
    for (const auto& item : list.array() ? *list.array() : PlistValue::Array()) {
        dataSource_.emplace_back(NBValue::textValue(NBValue::get(item, "item1")),
                                 NBValue::textValue(NBValue::get(item, "item2")));
    }

    // A page 480 wide measures the text at 480 - 64 = 416. A page of 64 or less, such as one not
    // laid out yet, uses 1 so that the width never reaches zero or below.
    int width = widget().get_allocated_width();
    w.fuliL.setW(width > 2 * kCardInset ? width - 2 * kCardInset : 1);
    // Blank lines at the ends would count as rows: "\n\n一\n二\n三\n  \n" is three rows after
    // trimming and needs no toggle.
    w.fuliL.setText(NBText::trimmedWhitespaceAndNewlineString(NBValue::textValue(NBValue::get(c, "box_content"))));
    // Up to three rows are shown whole without a button; from the fourth on the text starts
    // closed.
    if (w.fuliL.rows() < kClosedLines + 1) {
        setFuliHeight(w.fuliL.maxHeight(), true);
        w.fuliBtn.hide();
        fuliBottom_ = kShortTextBottom;
    } else {
        setFuliHeight(closedFuliHeight(), false);
        w.fuliBtn.show();
    }
    w.fuliL.widget().set_margin_bottom(fuliBottom_);

    int n = int(dataSource_.size());
    // The count includes the header: two levels make 3 rows and a height of 132.
    setTableHeight(kRowHeight * n);
    // Three rows, the header and two levels, need no toggle and no room for one. From four rows on
    // the toggle is shown.
    if (n < kClosedRows) {
        tableViewBottom_ = 0;
        w.vipBtn.hide();
    } else {
        w.vipBtn.show();
        // Opened at first; the toggle sets the height it already has.
        w.vipBtn.set_active(true);
    }
    w.table.set_margin_bottom(tableViewBottom_);

    // get_children() returns a list of its own, so removing rows does not disturb the loop.
    // Without this step a second reply would add its rows below the old ones.
    for (auto* child : w.rows.get_children()) {
        w.rows.remove(*child);
    }
    for (size_t i = 0; i < dataSource_.size(); ++i) {
        w.rows.pack_start(*vipRow(dataSource_[i].first, dataSource_[i].second, i == 0), false, false);
    }
}

void NBWelfareVC::setTableHeight(int height)
{
    tableViewH_ = height;
    widgets_->table.set_size_request(-1, height);
}

// GTK applies a line limit to a wrapping label only when it is also ellipsized, so the two
// settings change together. A limit of -1 lifts it.
void NBWelfareVC::setFuliHeight(int height, bool whole)
{
    fuliH_ = height;
    Gtk::Label& label = widgets_->fuliL.widget();
    label.set_lines(whole ? -1 : kClosedLines);
    label.set_ellipsize(whole ? Pango::ELLIPSIZE_NONE : Pango::ELLIPSIZE_END);
    label.set_size_request(int(widgets_->fuliL.w()), height);
}

int NBWelfareVC::closedFuliHeight() const
{
    return int(std::ceil(kClosedLines * NBTextMetrics::lineHeight(kTextSize)));
}

// Until setOnFanli has been called, a click leaves only a line in the log.
void NBWelfareVC::doFanliBtnClick()
{
    if (onFanli_) {
        onFanli_();
    } else {
        runtimeLog(LogLevel::Info, "welfare: the rebate button has no customer-service tab to switch to");
    }
}

// Flipping the button emits its toggled signal, and vipToggled then sets the height, the same way
// a real click goes.
void NBWelfareVC::doVipBtnClick()
{
    widgets_->vipBtn.set_active(!widgets_->vipBtn.get_active());
}

void NBWelfareVC::showFuliOrClose()
{
    widgets_->fuliBtn.set_active(!widgets_->fuliBtn.get_active());
}

// With six levels the table goes between 7 × 44 = 308 open and 4 × 44 = 176 closed. With three
// levels both heights are 176.
void NBWelfareVC::vipToggled()
{
    setTableHeight(widgets_->vipBtn.get_active() ? kRowHeight * int(dataSource_.size()) : kRowHeight * kClosedRows);
}

// The open height comes from the label's measurement of the whole text, the closed one from the
// font alone.
void NBWelfareVC::fuliToggled()
{
    if (widgets_->fuliBtn.get_active()) {
        setFuliHeight(widgets_->fuliL.maxHeight(), true);
    } else {
        setFuliHeight(closedFuliHeight(), false);
    }
}

std::string NBWelfareVC::fanliText() const
{
    return widgets_->fanliL->get_text();
}

std::vector<std::pair<std::string, std::string>> NBWelfareVC::vipRows() const
{
    return dataSource_;
}

// Reads the button's own visible flag, so the answer does not depend on the page being on the
// screen.
bool NBWelfareVC::isVipButtonShown() const
{
    return widgets_->vipBtn.get_visible();
}

bool NBWelfareVC::isVipButtonSelected() const
{
    return widgets_->vipBtn.get_active();
}

std::string NBWelfareVC::fuliText() const
{
    return widgets_->fuliL.widget().get_text();
}

bool NBWelfareVC::isFuliButtonShown() const
{
    return widgets_->fuliBtn.get_visible();
}

bool NBWelfareVC::isFuliButtonSelected() const
{
    return widgets_->fuliBtn.get_active();
}

} // namespace tolvan
