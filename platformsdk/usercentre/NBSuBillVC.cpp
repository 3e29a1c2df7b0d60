#include "platformsdk/usercentre/NBSuBillVC.h"

#include "platformsdk/core/NBEndpointTable.h"
#include "platformsdk/core/NBValue.h"
#include "platformsdk/core/ShareVale.h"
#include "platformsdk/ui/ListDescriptor.h"
#include "platformsdk/ui/PagedListPage.h"
#include "platformsdk/usercentre/NBSuRowText.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/listbox.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/popover.h>

namespace tolvan {
namespace {

struct LedgerTable {
    const char* currency;
    const char* title;
    NBEndpoint paths[2];
    // The drop-down of each tab; none (hidden) when empty.
    std::vector<std::string> options[2];
};

const LedgerTable& table(NBSuBillVC::Ledger ledger)
{
    static const LedgerTable coin{"平台币", "平台币明细", {NBEndpoint::CoinIncomeLedger, NBEndpoint::CoinSpendingLedger}, {}};
    static const LedgerTable voucher{"代金券",
                                     "代金券明细",
                                     {NBEndpoint::VoucherIncomeLedger, NBEndpoint::VoucherSpendingLedger},
                                     {{"后台代充", "金币兑换", "渠道代充"}, {"游戏充值", "代理撤回"}}};
    static const LedgerTable star{"星币",
                                  "星币明细",
                                  {NBEndpoint::StarCoinIncomeLedger, NBEndpoint::StarCoinSpendingLedger},
                                  {{"后台发放", "金币兑换"}, {}}};
    switch (ledger) {
    case NBSuBillVC::Ledger::Coin:
        return coin;
    case NBSuBillVC::Ledger::Voucher:
        return voucher;
    case NBSuBillVC::Ledger::StarCoin:
        break;
    }
    return star;
}

} // namespace

NBSuBillVC::NBSuBillVC(Ledger ledger) : ledger_(ledger)
{
    const LedgerTable& t = table(ledger);
    setTitle(t.title);
    column_ = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 5));
    column_->get_style_context()->add_class("nb-su-bill");
    auto* bgView = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
    bgView->set_name("bgView");
    bgView->set_margin_start(16);
    bgView->set_margin_end(16);
    menu_ = Gtk::manage(new Gtk::MenuButton);
    menu_->set_size_request(100, 30);
    menu_->get_style_context()->add_class("nb-su-menu");
    menu_->set_no_show_all(true);
    auto* popover = Gtk::manage(new Gtk::Popover(*menu_));
    menuItems_ = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0));
    popover->add(*menuItems_);
    menu_->set_popover(*popover);
    bgView->pack_start(*menu_, false, false);
    const char* captions[] = {"收入", "支出"};
    for (int i = 0; i < 2; ++i) {
        tabButtons_[i] = Gtk::manage(new Gtk::Button(captions[i]));
        tabButtons_[i]->set_relief(Gtk::RELIEF_NONE);
        tabButtons_[i]->get_style_context()->add_class("nb-su-tab");
        tabButtons_[i]->signal_clicked().connect([this, i] { doTypeBtnClick(i); });
        bgView->pack_start(*tabButtons_[i], false, false);
    }
    showL_ = Gtk::manage(new Gtk::Label(t.currency));
    showL_->set_name("showL");
    bgView->pack_end(*showL_, false, false);
    column_->pack_start(*bgView, false, false);
    column_->show_all();
    setContent(*column_);

    // The first tab, its path and drop-down; the list loads at once.
    tabButtons_[0]->get_style_context()->add_class("selected");
    url_ = NBEndpointTable::value(t.paths[0]);
    setMenu(!t.options[0].empty(), t.options[0]);
    loadFirstPage();
}

NBSuBillVC::~NBSuBillVC()
{
    if (list_ && list_->widget().get_parent()) {
        column_->remove(list_->widget());
    }
}

void NBSuBillVC::setMenu(bool shown, const std::vector<std::string>& options)
{
    // A hidden drop-down keeps its last options, as the star-coin spending tab leaves them.
    if (shown) {
        menuArr_ = options;
        for (auto* child : menuItems_->get_children()) {
            menuItems_->remove(*child);
        }
        for (size_t i = 0; i < menuArr_.size(); ++i) {
            auto* item = Gtk::manage(new Gtk::Button(menuArr_[i]));
            item->set_relief(Gtk::RELIEF_NONE);
            item->set_size_request(-1, 30);
            item->signal_clicked().connect([this, i] { pickOption(i); });
            menuItems_->pack_start(*item, false, false);
        }
        menuItems_->show_all();
        menu_->set_label(menuArr_.empty() ? "" : menuArr_.front());
    }
    menu_->set_visible(shown && !menuArr_.empty());
    // What is sent is what is shown: the first option, or no filter without a drop-down.
    flag_ = isMenuShown() ? 1 : 0;
}

void NBSuBillVC::doTypeBtnClick(int tab)
{
    if (tab < 0 || tab > 1 || tab == tab_) {
        return;
    }
    tabButtons_[tab_]->get_style_context()->remove_class("selected");
    tabButtons_[tab]->get_style_context()->add_class("selected");
    tab_ = tab;
    const LedgerTable& t = table(ledger_);
    url_ = NBEndpointTable::value(t.paths[tab]);
    setMenu(!t.options[tab].empty(), t.options[tab]);
    loadFirstPage();
}

void NBSuBillVC::pickOption(size_t index)
{
    if (index >= menuArr_.size() || !isMenuShown()) {
        return;
    }
    if (auto* popover = menu_->get_popover()) {
        popover->popdown();
    }
    flag_ = int64_t(index) + 1;
    // The title follows the pick, so that the shown filter is the one sent.
    menu_->set_label(menuArr_[index]);
    loadFirstPage();
}

void NBSuBillVC::loadFirstPage()
{
    ListDescriptor descriptor;
    descriptor.path = url_;
    descriptor.channel = ListDescriptor::Channel::Plain;
    descriptor.shape = ListDescriptor::ReplyShape::Envelope;
    int64_t flag = flag_;
    descriptor.parameters = [flag] {
        ShareVale& share = ShareVale::sharedInstance();
        NBParameters p;
        p.set("username", share.userName());
        p.set("appid", share.appID());
        p.set("type", "ios");
        p.set("screen", PlistValue(flag));
        return p;
    };
    bool income = tab_ == 0;
    // A new list for every load from page 1: the old rows and any late answer go with the old one.
    if (list_) {
        column_->remove(list_->widget());
    }
    list_ = std::make_unique<PagedListPage>(descriptor.loader(), [income](const PlistValue& entry) {
        auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
        row->get_style_context()->add_class("nb-row");
        auto* left = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 2));
        NBSuRowText::add(*left, NBValue::textValue(NBValue::get(entry, "time")), "timeL", "nb-row-detail");
        NBSuRowText::add(*left, NBValue::textValue(NBValue::get(entry, "remark")), "extL", "nb-row-title");
        row->pack_start(*left, true, true);
        auto* amount = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0));
        NBSuRowText::add(*amount, (income ? "+" : "-") + NBValue::textValue(NBValue::get(entry, "money")), "numL",
                 income ? "nb-su-income" : "nb-su-expense");
        row->pack_end(*amount, false, false);
        row->show_all();
        return row;
    });
    list_->widget().set_vexpand(true);
    list_->widget().set_margin_start(16);
    list_->widget().set_margin_end(16);
    column_->pack_start(list_->widget(), true, true);
    list_->widget().show_all();
    list_->start();
}

bool NBSuBillVC::isMenuShown() const
{
    return menu_->get_visible();
}

std::string NBSuBillVC::menuTitle() const
{
    return menu_->get_label();
}

std::string NBSuBillVC::currencyLabel() const
{
    return showL_->get_text();
}

} // namespace tolvan
