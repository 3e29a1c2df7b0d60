/*
 * Builds a paged list of messages whose rows each listen to one signal, markedRead_, that carries
 * the id of a message just marked read. A tap goes through openMessage, which pushes the web page
 * and, if isRead says no, sends the mark-read request. The reply records the id in readIds_, emits
 * the signal so the matching row hides its dot, then runs the opener's block. Replies reach the
 * page only through a weak handle on alive_, so one that comes after the page has gone does
 * nothing.
 */
#include "platformsdk/usercentre/NBUserMsgVC.h"

#include "platformsdk/core/NBEndpointTable.h"
#include "platformsdk/core/NBValue.h"
#include "platformsdk/core/PlainRequestChannel.h"
#include "platformsdk/core/ShareVale.h"
#include "platformsdk/ui/ListDescriptor.h"
#include "platformsdk/ui/NavController.h"
#include "platformsdk/ui/PagedListPage.h"
#include "platformsdk/usercentre/NBSuRowText.h"
#include "platformsdk/ui/NBSuWebPage.h"

#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <sigc++/adaptors/track_obj.h>

namespace tolvan {

NBUserMsgVC::NBUserMsgVC() : alive_(std::make_shared<NBUserMsgVC*>(this))
{
    setTitle("消息中心");
    ListDescriptor descriptor;
    descriptor.path = NBEndpointTable::value(NBEndpoint::MessageList);
    descriptor.channel = ListDescriptor::Channel::Plain;
    // The reply carries its rows in "c", with "nowpage" and "allnum" beside it at the top level.
    descriptor.shape = ListDescriptor::ReplyShape::EnvelopeTopPaging;
    // The account and channel are read when the lambda runs, not when the page is built.
    descriptor.parameters = [] {
        ShareVale& share = ShareVale::sharedInstance();
        NBParameters p;
        p.set("username", share.userName());
        p.set("channel", share.chanelid());
        return p;
    };
    list_ = std::make_unique<PagedListPage>(descriptor.loader(), [this](const PlistValue& message) {
        auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 10));
        row->set_name("NBUserMsgCell");
        row->get_style_context()->add_class("nb-row");
        auto* column = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 4));
        auto* top = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 6));
        NBSuRowText::add(*top, NBSuRowText::field(message, "title"), "nameL", "nb-row-title");
        auto* pointView = Gtk::manage(new Gtk::Label("●"));
        pointView->set_name("pointView");
        pointView->get_style_context()->add_class("nb-su-unread");
        // Keeps the show_all() on the row below from showing the dot of a read message.
        pointView->set_no_show_all(true);
        pointView->set_visible(!isRead(message));
        top->pack_start(*pointView, false, false);
        NBSuRowText::add(*top, NBSuRowText::field(message, "addtime"), "timeL", "nb-row-detail")->set_halign(Gtk::ALIGN_END);
        column->pack_start(*top, false, false);
        NBSuRowText::add(*column, NBSuRowText::field(message, "content"), "showL", "nb-row-detail")
            ->set_ellipsize(Pango::ELLIPSIZE_END);
        row->pack_start(*column, true, true);
        // The dot goes when the service agrees the message was read; the link goes with the dot.
        std::string id = NBSuRowText::field(message, "id");
        // track_obj drops the slot when the dot is destroyed, so an emit after the rows are
        // rebuilt touches no dead label.
        markedRead_.connect(sigc::track_obj(
            [pointView, id](const std::string& readId) {
                if (readId == id) {
                    pointView->hide();
                }
            },
            *pointView));
        row->show_all();
        return row;
    });
    list_->setOnActivate([this](const PlistValue& message) { openMessage(message); });
    setContent(list_->widget());
    list_->start();
}

NBUserMsgVC::~NBUserMsgVC()
{
    alive_.reset();
    // list_ is destroyed before the Page base, so its widget must leave its container first.
    if (auto* parent = list_->widget().get_parent()) {
        static_cast<Gtk::Container*>(parent)->remove(list_->widget());
    }
}

// The stored message keeps its old status after a mark-read. With status 0 and id 1, it counts as
// read once readIds_ holds "1", so a rebuilt row shows no dot and another tap sends nothing.
bool NBUserMsgVC::isRead(const PlistValue& message) const
{
    return NBValue::boolValue(NBValue::get(message, "status")) || readIds_.count(NBSuRowText::field(message, "id")) > 0;
}

void NBUserMsgVC::openMessage(const PlistValue& message)
{
    if (NavController* nav = navigation()) {
        nav->push(std::make_unique<NBSuWebPage>(NBSuRowText::field(message, "title"), NBSuRowText::field(message, "url"),
                                                NBSuWebPage::Placement::Pushed));
    }
    if (!isRead(message)) {
        readNewsWithModel(message);
    }
}

void NBUserMsgVC::readNewsWithModel(const PlistValue& message)
{
    // Taken with the same field() call as in the rows and isRead, so that the ids compare equal as
    // strings.
    std::string id = NBSuRowText::field(message, "id");
    NBParameters p;
    p.set("id", NBValue::get(message, "id"));
    p.set("username", ShareVale::sharedInstance().userName());
    std::weak_ptr<NBUserMsgVC*> weak = alive_;
    // A refusal or a failure changes nothing: the next tap asks again.
    PlainRequestChannel::sharedTool().PostWithURLString(
        NBEndpointTable::value(NBEndpoint::MarkMessageRead), p,
        [weak, id](const PlistValue& reply) {
            auto alive = weak.lock();
            if (!alive || NBValue::integerValue(NBValue::get(reply, "a")) != 1) {
                return;
            }
            NBUserMsgVC& page = **alive;
            // Two taps before the first answer send two requests. Only the first success inserts
            // the id; the second stops here, so the opener's block runs once per message.
            if (!page.readIds_.insert(id).second) {
                return;
            }
            page.markedRead_.emit(id);
            if (page.refreshBlock_) {
                page.refreshBlock_();
            }
        },
        nullptr);
}

} // namespace tolvan
