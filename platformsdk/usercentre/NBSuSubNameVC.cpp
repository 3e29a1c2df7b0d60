/*
 * Shows the account's sub-accounts as expandable cards and lets the player add, rename or log out.
 * dataSource_ holds the records and cells_ the matching row boxes, index for index; reloadList()
 * rebuilds both sides' pairing, while fillRow() redraws one box in place. Additions and renames
 * are never applied locally: after success the whole list is fetched again. Requests hold a weak
 * reference to alive_, so an answer that comes after the page is gone is dropped.
 */
#include "platformsdk/usercentre/NBSuSubNameVC.h"

#include "platformsdk/core/EncodedRequestChannel.h"
#include "platformsdk/core/NBAccountRequests.h"
#include "platformsdk/core/NBEndpointTable.h"
#include "platformsdk/core/NBValue.h"
#include "platformsdk/core/ShareVale.h"
#include "platformsdk/ui/LoadStateView.h"
#include "platformsdk/ui/NBBundle.h"
#include "platformsdk/ui/NBColor.h"
#include "platformsdk/ui/NBPromptCard.h"
#include "platformsdk/ui/NBText.h"
#include "platformsdk/ui/NBToast.h"
#include "platformsdk/ui/NBViewStyle.h"
#include "platformsdk/ui/NBWebImage.h"
#include "platformsdk/usercentre/NBSuRowText.h"

#include <gdkmm/pixbuf.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>

namespace tolvan {
namespace {

constexpr const char* kNamePlaceholder = "名称不能超过8个字符";

} // namespace

// The first load starts at the end, when the list box and the state view it writes to exist.
NBSuSubNameVC::NBSuSubNameVC(const std::string& iconUrl)
    : prompt_(std::make_unique<NBPromptCard>(*this))
    , state_(std::make_unique<LoadStateView>())
    , alive_(std::make_shared<NBSuSubNameVC*>(this))
{
    setTitle("小号管理");
    auto* column = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 10));
    column->set_margin_start(16);
    column->set_margin_end(16);
    column->set_margin_top(10);
    auto* head = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 10));
    auto* iconView = Gtk::manage(new Gtk::Image);
    iconView->set_size_request(50, 50);
    NBWebImage::setGameIcon(*iconView, iconUrl, "nb_noPic.png");
    head->pack_start(*iconView, false, false);
    NBSuRowText::add(*head, ShareVale::sharedInstance().userName().value_or(""), "nameL")->get_style_context()->add_class(
        "nb-row-title");
    auto* add = Gtk::manage(new Gtk::Button("添加小号"));
    add->set_valign(Gtk::ALIGN_CENTER);
    add->signal_clicked().connect([this] { addSubName(); });
    head->pack_end(*add, false, false);
    column->pack_start(*head, false, false);
    auto* scroller = Gtk::manage(new Gtk::ScrolledWindow);
    scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    scroller->set_vexpand(true);
    tableView_ = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8));
    tableView_->set_name("tableView");
    auto* listColumn = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0));
    // The state view sits above the rows in the same scrolled column, so waiting or failure is
    // shown where the list will appear.
    listColumn->pack_start(state_->widget(), false, false);
    listColumn->pack_start(*tableView_, false, false);
    state_->widget().set_margin_top(30);
    // A retry is an ordinary load. Since no list has arrived yet, it puts the view back to waiting
    // first.
    state_->setOnRetry([this] { loadData(); });
    scroller->add(*listColumn);
    column->pack_start(*scroller, true, true);
    auto* logout = Gtk::manage(new Gtk::Button("退出登录"));
    logout->get_style_context()->add_class("nb-su-logout");
    logout->signal_clicked().connect([this] { doLogout(); });
    column->pack_start(*logout, false, false);
    column->show_all();
    setContent(*column);
    loadData();
}

NBSuSubNameVC::~NBSuSubNameVC()
{
    // Dropped before any other member is destroyed, so no pending callback can lock it while the
    // page is being taken apart.
    alive_.reset();
}

// The length is counted in UTF-16 units and not in the bytes of the string, where one Chinese
// character would count as three in UTF-8. An empty name is refused too.
bool NBSuSubNameVC::isValidName(const std::string& name)
{
    size_t length = NBText::utf16Length(name);
    return length >= 1 && length <= kMaxNameLength;
}

// Sends the account, game, channel and app, and replaces the whole list with each accepted reply.
// A failure changes the page only before the first success: after that a refusal is silent and a
// transport failure is just toasted, with the old rows kept.
void NBSuSubNameVC::loadData()
{
    ShareVale& share = ShareVale::sharedInstance();
    NBParameters p;
    p.set("username", share.userName());
    p.set("gid", share.gameID());
    p.set("cpsId", share.chanelid());
    p.set("appid", share.appID());
    // Until the first list comes, the page says it waits, and that it failed when it did: no
    // rows and no word would read as an account without sub-accounts. Later reloads (after an
    // addition or a rename) leave the rows shown while they run.
    if (!loaded_) {
        state_->setState(LoadStateView::State::Waiting);
    }
    std::weak_ptr<NBSuSubNameVC*> weak = alive_;
    EncodedRequestChannel::sharedInstance().PostCouponURL(
        NBEndpointTable::value(NBEndpoint::MySubAccounts), p,
        [weak](const PlistValue& reply) {
            // The locked token is held until the callback ends, and the page is reached only
            // through it.
            auto alive = weak.lock();
            if (!alive) {
                return;
            }
            NBSuSubNameVC& page = **alive;
            // A refusal leaves the list as it is; the first list refused is a failure.
            if (NBValue::integerValue(NBValue::get(reply, "a")) != 1) {
                if (!page.loaded_) {
                    page.state_->setState(LoadStateView::State::Failed);
                }
                return;
            }
            // Set by the first accepted reply, even an empty one. From then on reloads no longer
            // show the waiting or failed state.
            page.loaded_ = true;
            page.state_->setState(LoadStateView::State::Hidden);
            page.dataSource_.clear();
            PlistValue list = NBValue::get(reply, "c");
            // When "c" is missing or not an array, the loop runs over an empty one, so an accepted
            // reply without entries clears the page.
            for (const PlistValue& entry : list.array() ? *list.array() : PlistValue::Array()) {
                // The values follow the field order of Model. The last one is the expanded flag,
                // so every reload brings all rows back collapsed.
                page.dataSource_.push_back({NBSuRowText::field(entry, "rolename"), NBSuRowText::field(entry, "zonename"), NBSuRowText::field(entry, "rolelevel"),
                                            NBValue::boolValue(NBValue::get(entry, "lasttime")),
                                            NBSuRowText::field(entry, "nickname"), NBSuRowText::field(entry, "username"), false});
            }
            page.reloadList();
        },
        [weak](const NBRequestError&) {
            if (auto alive = weak.lock()) {
                NBToast::showMessage("服务器错误");
                if (!(*alive)->loaded_) {
                    (*alive)->state_->setState(LoadStateView::State::Failed);
                }
            }
        });
}

// Rebuilds every row from dataSource_. Row handlers carry an index and not a record, so any change
// to the number or order of records has to go through here.
void NBSuSubNameVC::reloadList()
{
    ++listDraws_;
    for (auto* child : tableView_->get_children()) {
        tableView_->remove(*child);
    }
    // The boxes just removed were managed by the list, so the old pointers must not be used again.
    cells_.clear();
    for (size_t i = 0; i < dataSource_.size(); ++i) {
        auto* cell = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0));
        cell->set_name("NBSuSuNameCell");
        // The cell has to be in cells_ before fillRow() runs, because that method finds its box by
        // index.
        cells_.push_back(cell);
        tableView_->pack_start(*cell, false, false);
        fillRow(i);
    }
    tableView_->show_all();
}

// The row's card: nickname and last-used mark, the expand button, and the details while expanded.
void NBSuSubNameVC::fillRow(size_t row)
{
    // The outer box stays and only its content is replaced, so the row keeps its place in the
    // list. The row must be in range; callers see to that.
    Gtk::Box* cell = cells_[row];
    for (auto* child : cell->get_children()) {
        cell->remove(*child);
    }
    const Model& model = dataSource_[row];
    // A plain box receives no button events of its own, so an event box around the card catches
    // the tap that opens the rename prompt.
    auto* tap = Gtk::manage(new Gtk::EventBox);
    tap->add_events(Gdk::BUTTON_RELEASE_MASK);
    tap->signal_button_release_event().connect([this, row](GdkEventButton*) {
        showEditSubnameAlterWithModel(row);
        return true;
    });
    auto* bgView = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 4));
    bgView->set_name("bgView");
    bgView->get_style_context()->add_class("nb-su-subname");
    NBViewStyle::setBorder(*bgView, 1, NBColor::colorWithHexString("#6137E7"));
    // The 8 taken off equals the spacing between rows in tableView_, so a card and its gap
    // together make up the row height.
    bgView->set_size_request(-1, rowHeight(row) - 8);
    auto* line = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
    NBSuRowText::add(*line, model.nickname, "nameL")->get_style_context()->add_class("nb-row-title");
    if (model.lasttime) {
        NBSuRowText::add(*line, "上次登录", "lastL")->get_style_context()->add_class("nb-su-last");
    }
    auto* btn = Gtk::manage(new Gtk::Button);
    // The arrow points right; an expanded row turns it a quarter turn clockwise.
    if (Glib::RefPtr<Gdk::Pixbuf> arrow = NBBundle::sdkImageNamed("nb_login_subArrow.png")) {
        btn->set_image(*Gtk::manage(new Gtk::Image(model.isShow ? arrow->rotate_simple(Gdk::PIXBUF_ROTATE_CLOCKWISE)
                                                                : arrow)));
    } else {
        // Without the image the button falls back to text naming what a tap will do: "收起" on an
        // expanded row, "展开" on a collapsed one.
        btn->set_label(model.isShow ? "收起" : "展开");
    }
    btn->set_tooltip_text(model.isShow ? "收起" : "展开");
    btn->set_relief(Gtk::RELIEF_NONE);
    btn->set_name("btn");
    btn->signal_clicked().connect([this, row] { doBtnClick(row); });
    line->pack_end(*btn, false, false);
    bgView->pack_start(*line, false, false);
    if (model.isShow) {
        auto* titlesView = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 12));
        titlesView->set_name("titlesView");
        NBSuRowText::add(*titlesView, "角色名：" + model.rolename, "roleL")->get_style_context()->add_class("nb-row-detail");
        NBSuRowText::add(*titlesView, "等级：" + model.rolelevel, "levelL")->get_style_context()->add_class("nb-row-detail");
        NBSuRowText::add(*titlesView, "区服：" + model.zonename, "serverL")->get_style_context()->add_class("nb-row-detail");
        bgView->pack_start(*titlesView, false, false);
    }
    tap->add(*bgView);
    cell->pack_start(*tap, false, false);
    cell->show_all();
}

// An index past the end counts as a collapsed row.
int NBSuSubNameVC::rowHeight(size_t row) const
{
    return row < dataSource_.size() && dataSource_[row].isShow ? kExpandedRowHeight : kRowHeight;
}

void NBSuSubNameVC::doBtnClick(size_t row)
{
    if (row >= dataSource_.size()) {
        return;
    }
    // Flipped before the redraw, because fillRow() reads the flag for the height, the arrow and
    // the details. Rows expand independently; opening one does not close another.
    dataSource_[row].isShow = !dataSource_[row].isShow;
    // Single-row redraws are counted apart from the full ones in listDraws_, which a toggle leaves
    // unchanged.
    ++rowDraws_;
    fillRow(row);
}

// The name is checked here and not in addSubNameWithName(), which sends whatever it is given.
void NBSuSubNameVC::addSubName()
{
    prompt_->show("添加新小号", kNamePlaceholder, [this](const std::string& name) {
        if (!isValidName(name)) {
            NBToast::showMessage("请输入有效字符");
            return;
        }
        addSubNameWithName(name);
    });
}

// The HUD goes up before the request, and both callbacks take it down before doing anything else
// with the page.
void NBSuSubNameVC::addSubNameWithName(const std::string& name)
{
    showHud();
    NBParameters p = NBAccountRequests::addSubAccountParameters(name);
    std::weak_ptr<NBSuSubNameVC*> weak = alive_;
    EncodedRequestChannel::sharedInstance().PostCouponURL(
        NBEndpointTable::value(NBEndpoint::AddSubAccount), p,
        [weak](const PlistValue& reply) {
            auto alive = weak.lock();
            if (!alive) {
                return;
            }
            (*alive)->hideHud();
            // This service answers with "code" and "msg", unlike the list and the rename, which
            // use "a" and "b".
            if (NBValue::integerValue(NBValue::get(reply, "code")) == 1) {
                (*alive)->loadData();
                return;
            }
            // The service's text follows the fixed word, so a "msg" of "已存在" is shown as "小号已存在".
            NBToast::showMessage("小号" + NBValue::textValue(NBValue::get(reply, "msg")));
        },
        [weak](const NBRequestError&) {
            if (auto alive = weak.lock()) {
                (*alive)->hideHud();
            }
        });
}

// Opened by a tap on the card. The prompt's callback keeps only the row index and looks the record
// up when the answer comes.
void NBSuSubNameVC::showEditSubnameAlterWithModel(size_t row)
{
    if (row >= dataSource_.size()) {
        return;
    }
    prompt_->show("修改小号昵称", kNamePlaceholder, [this, row](const std::string& nickname) {
        if (!isValidName(nickname)) {
            NBToast::showMessage("请输入有效字符");
            return;
        }
        doEditSubNameWithModel(row, nickname);
    });
}

void NBSuSubNameVC::doEditSubNameWithModel(size_t row, const std::string& nickname)
{
    // Checked again although the prompt was opened for a valid row, since the list can be reloaded
    // between the two calls.
    if (row >= dataSource_.size()) {
        return;
    }
    ShareVale& share = ShareVale::sharedInstance();
    NBParameters p;
    p.set("username", share.userName());
    p.set("gid", share.gameID());
    p.set("appid", share.appID());
    // The record's own username tells the service which sub-account is meant, while "username"
    // above is the main account's.
    p.set("xiaohao", dataSource_[row].username);
    p.set("nickname", nickname);
    std::weak_ptr<NBSuSubNameVC*> weak = alive_;
    EncodedRequestChannel::sharedInstance().PostCouponURL(
        NBEndpointTable::value(NBEndpoint::RenameSubAccount), p,
        [weak](const PlistValue& reply) {
            auto alive = weak.lock();
            if (!alive) {
                return;
            }
            // The new nickname is not written into the record here; the row shows it once the
            // reload has answered.
            if (NBValue::integerValue(NBValue::get(reply, "a")) == 1) {
                (*alive)->loadData();
                return;
            }
            NBToast::showMessage(NBValue::textValue(NBValue::get(reply, "b")));
        },
        [weak](const NBRequestError&) {
            // Nothing of the page is used here, but the toast is still kept back once the page is
            // gone.
            if (weak.lock()) {
                NBToast::showMessage("服务器错误");
            }
        });
}

// The page does not log out by itself: it runs the block it was given, and does nothing when there
// is none.
void NBSuSubNameVC::doLogout()
{
    if (logoutBlock_) {
        logoutBlock_();
    }
}

} // namespace tolvan
