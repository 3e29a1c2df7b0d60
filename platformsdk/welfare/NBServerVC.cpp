/*
 * Puts an explanation of dynamic openings above a paged list of servers and shows it only when the
 * service asks for it. The constructor builds the widgets, gives the list a loader of its own and
 * starts it; each reply is parsed into a page for the list, and the reply to page 1 also sets the
 * header's visibility. Request callbacks hold a weak copy of life_, which the destructor resets
 * before it takes the widgets apart.
 */
#include "platformsdk/welfare/NBServerVC.h"

#include "platformsdk/core/NBValue.h"
#include "platformsdk/core/PlainRequestChannel.h"
#include "platformsdk/ui/ListDescriptor.h"
#include "platformsdk/ui/PagedListPage.h"
#include "platformsdk/welfare/NBCellLabel.h"
#include "platformsdk/welfare/NBWelfareRequests.h"

#include <gtkmm/box.h>
#include <gtkmm/label.h>

namespace tolvan {

namespace {

std::string field(const PlistValue& server, const char* key)
{
    return NBValue::textValue(NBValue::get(server, key));
}

} // namespace

struct NBServerVC::Widgets {
    Gtk::Box column{Gtk::ORIENTATION_VERTICAL};
    Gtk::Box head{Gtk::ORIENTATION_VERTICAL, 10};
};

NBServerVC::NBServerVC() : widgets_(std::make_unique<Widgets>())
{
    auto& w = *widgets_;
    w.head.set_size_request(-1, kHeadHeight);
    w.head.set_margin_top(10);
    auto* title = NBCellLabel::create("head-title", "开服说明：动态开服", "nb-server-head-title");
    title->set_xalign(0.5);
    w.head.pack_start(*title, false, false);
    auto* text = NBCellLabel::create("head-text", "动态开服即上一区服玩家人数达到要求后自动开启下一区服，请以游戏内具体区服为准",
                                     "nb-server-head-text", true);
    text->set_xalign(0.5);
    text->set_justify(Gtk::JUSTIFY_CENTER);
    w.head.pack_start(*text, false, false);
    // The texts are shown first: once no-show-all is set, show_all() on the header or an ancestor
    // skips it, so it stays hidden until a reply turns it on.
    w.head.show_all();
    w.head.set_no_show_all(true);
    w.head.hide();
    w.column.pack_start(w.head, false, false);

    // The list's own loader, so that the first page's "auto" reaches the header.
    std::weak_ptr<int> life = life_;
    PagedList::Loader loader = [this, life](int pagecode, PagedList::ReplyCallback answer) {
        NBParameters parameters = NBWelfareRequests::servers();
        parameters.set("pagecode", PlistValue(int64_t(pagecode)));
        PlainRequestChannel::sharedTool().PostWithURLString(
            NBWelfareRequests::kServersPath, parameters,
            [this, life, pagecode, answer](const PlistValue& reply) {
                PagedList::Reply page = ListDescriptor::parseReply(ListDescriptor::ReplyShape::TopLevel, reply);
                // The life check comes first because widgets_ goes with the page. Later pages and
                // a failed first page leave the header as it was; the list gets its answer in each
                // case.
                if (!life.expired() && pagecode == 1 && page.ok) {
                    widgets_->head.set_visible(NBValue::boolValue(NBValue::get(reply, "auto")));
                }
                answer(std::move(page));
            },
            [answer](const NBRequestError&) { answer(PagedList::Reply()); });
    };
    list_ = std::make_unique<PagedListPage>(loader, &NBServerVC::buildCell);
    w.column.pack_start(list_->widget(), true, true);
    w.column.get_style_context()->add_class("nb-welfare");
    w.column.show();
    setContent(w.column);
    list_->start();
}

NBServerVC::~NBServerVC()
{
    life_.reset();
    // The list's widget leaves the column while both still exist: members go in reverse order, so
    // list_ is destroyed before widgets_. The column must leave its parent too, since it is a
    // member of Widgets and not managed by GTK.
    widgets_->column.remove(list_->widget());
    if (auto* parent = widgets_->column.get_parent()) {
        static_cast<Gtk::Container*>(parent)->remove(widgets_->column);
    }
}

PagedListPage& NBServerVC::list()
{
    return *list_;
}

bool NBServerVC::isHeadShown() const
{
    return widgets_->head.get_visible();
}

Gtk::Widget* NBServerVC::buildCell(const PlistValue& server)
{
    auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 10));
    row->set_size_request(-1, kRowHeight);
    row->set_margin_start(16);
    row->set_margin_end(16);
    auto* point = NBCellLabel::create("point", "●", "nb-server-point");
    row->pack_start(*point, false, false);
    auto* name = NBCellLabel::create("server", field(server, "servername"), "nb-gift-name");
    row->pack_start(*name, true, true);
    // A "day" of "05-01" and an "hour" of "10:00" read "05-01 10:00".
    row->pack_start(*NBCellLabel::create("time", field(server, "day") + " " + field(server, "hour"), "nb-gift-detail"),
                    false, false);
    bool open = NBValue::boolValue(NBValue::get(server, "status"));
    auto* status = NBCellLabel::create("status", open ? "已开服" : "未开服", open ? "nb-server-open" : "nb-server-waiting");
    row->pack_start(*status, false, false);
    row->show_all();
    return row;
}

} // namespace tolvan
