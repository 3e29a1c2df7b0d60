#include "platformsdk/checkout/NBCouponsVC.h"

#include "platform/MainThread.h"
#include "platformsdk/core/EncodedRequestChannel.h"
#include "platformsdk/core/NBParameters.h"
#include "platformsdk/core/NBValue.h"
#include "platformsdk/core/ShareVale.h"
#include "platformsdk/ui/NBUrlOpener.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/listbox.h>
#include <gtkmm/overlay.h>
#include <gtkmm/scrolledwindow.h>

#include <algorithm>

namespace tolvan {

NBCouponsVC::NBCouponsVC() : self_(std::make_shared<NBCouponsVC*>(this))
{
    auto* couponsView = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8));
    couponsView->set_name("NBCouponsVC");
    couponsView->get_style_context()->add_class("nb-coupons-panel");
    auto* head = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
    auto* title = Gtk::manage(new Gtk::Label("选择抵扣券"));
    title->get_style_context()->add_class("nb-coupons-title");
    auto* cancel = Gtk::manage(new Gtk::Button("取消"));
    cancel->signal_clicked().connect([this] { doCancel(); });
    head->pack_start(*title, Gtk::PACK_SHRINK);
    head->pack_end(*cancel, Gtk::PACK_SHRINK);
    couponsView->pack_start(*head, Gtk::PACK_SHRINK);

    tableView_ = Gtk::manage(new Gtk::ListBox);
    tableView_->set_selection_mode(Gtk::SELECTION_NONE);
    tableView_->get_style_context()->add_class("nb-coupons-list");
    auto* scroll = Gtk::manage(new Gtk::ScrolledWindow);
    scroll->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    scroll->add(*tableView_);
    couponsView->pack_start(*scroll, Gtk::PACK_EXPAND_WIDGET);

    auto* box = Gtk::manage(new Gtk::Button("去盒子领取更多抵扣券"));
    box->get_style_context()->add_class("nb-coupons-box");
    box->signal_clicked().connect([this] { goToGameBox(); });
    couponsView->pack_start(*box, Gtk::PACK_SHRINK);

    couponsView->show_all();
    root_ = couponsView;
    // Told whenever the panel comes to stand in a window or leaves it, its cover placed by then.
    placed_ = root_->signal_hierarchy_changed().connect([this](Gtk::Widget*) { followPage(); });
}

NBCouponsVC::~NBCouponsVC()
{
    // The panel's widgets may outlive it until its owner takes the cover off.
    placed_.disconnect();
    pageSize_.disconnect();
}

void NBCouponsVC::fitTo(int pageWidth, int pageHeight)
{
    const int width = std::max(pageWidth - 2 * kLeftMargin, 1);
    const int height = std::max(pageHeight * 2 / 3, 1);
    int oldWidth = 0;
    int oldHeight = 0;
    root_->get_size_request(oldWidth, oldHeight);
    if (width != oldWidth || height != oldHeight)
        root_->set_size_request(width, height);
}

void NBCouponsVC::followPage()
{
    pageSize_.disconnect();
    // The panel stands in a cover that takes at least the panel's size: the cover's own size
    // would hold the panel as wide as it was. The overlay the cover lies on has the page's.
    Gtk::Widget* page = root_->get_parent();
    while (page && !dynamic_cast<Gtk::Overlay*>(page))
        page = page->get_parent();
    if (!page)
        return;
    pageSize_ = page->signal_size_allocate().connect([this](Gtk::Allocation& size) {
        // Asked for once the page's layout is done: a size asked for in the middle of it may go
        // unheard until something else asks for a layout.
        std::weak_ptr<NBCouponsVC*> weak = self_;
        MainThread::post([weak, width = size.get_width(), height = size.get_height()] {
            if (auto alive = weak.lock())
                (*alive)->fitTo(width, height);
        });
    });
}

void NBCouponsVC::loadData()
{
    ShareVale& share = ShareVale::sharedInstance();
    NBParameters p;
    p.set("z", share.userName());
    p.set("b", share.appID());
    p.set("e", share.gameID());
    p.set("f", share.chanelid());
    p.set("mm", money_);
    // Without a chosen sub-account the key is left out.
    PlistValue subAccount = share.xiaohao_id();
    if (!subAccount.isNull())
        p.set("xiaohao_id", NBValue::textValue(subAccount));
    std::weak_ptr<NBCouponsVC*> weak = self_;
    EncodedRequestChannel::sharedInstance().PostCouponURL(
        kPath, p,
        [weak](const PlistValue& reply) {
            if (auto alive = weak.lock())
                (*alive)->show(reply);
        },
        [weak](const NBRequestError&) {
            // A failed request leaves the list empty and says nothing.
            if (auto alive = weak.lock())
                (*alive)->replied_ = true;
        });
}

void NBCouponsVC::show(const PlistValue& reply)
{
    replied_ = true;
    if (NBValue::integerValue(NBValue::get(reply, "code")) != 1)
        return;
    PlistValue data = NBValue::get(reply, "data");
    if (!data.array())
        return;
    for (const PlistValue& entry : *data.array()) {
        auto cell = std::make_unique<NBCouponsCell>();
        cell->setModel(NBCouponsModel::initWithDictionary(entry));
        cell->setCouponsBlock([this](const NBCouponsModel& model) {
            if (!couponsBlock_)
                return;
            CouponsBlock block = couponsBlock_;
            block(model);
            close();
        });
        tableView_->append(cell->widget());
        cells_.push_back(std::move(cell));
    }
    tableView_->show_all();
}

void NBCouponsVC::doCancel() { close(); }

void NBCouponsVC::goToGameBox()
{
    if (auto url = ShareVale::sharedInstance().iosWapBoxUrl())
        NBUrlOpener::open(*url);
    close();
}

void NBCouponsVC::close()
{
    if (close_)
        close_();
}

} // namespace tolvan
