/*
 * Runs the page where a player buys platform coins: an amount and a pay way go in, an order
 * request goes out, and its answer opens the payment bridge or the web payment page. While
 * priceTag_ holds a tag the amount is that preset; while it is empty the amount is read from the
 * text field. Request and payment callbacks hold self_ weakly, so an answer that comes after the
 * page has gone does nothing. Opening the page, a confirmed app payment and a return from the web
 * page all lead to paySuccess, which refreshes the balance.
 */
#include "platformsdk/checkout/NBSuPtbVC.h"

#include "base/RuntimeLog.h"
#include "platform/MainThread.h"
#include "platformsdk/checkout/NBPayPlug.h"
#include "platformsdk/checkout/NBWebPayVC.h"
#include "platformsdk/core/EncodedRequestChannel.h"
#include "platformsdk/core/NBEndpointTable.h"
#include "platformsdk/core/NBPayRequests.h"
#include "platformsdk/core/NBValue.h"
#include "platformsdk/core/ShareVale.h"
#include "platformsdk/ui/NBBundle.h"
#include "platformsdk/ui/NBDecimal.h"
#include "platformsdk/ui/NBTheme.h"
#include "platformsdk/ui/NBToast.h"
#include "platformsdk/ui/NBWebImage.h"
#include "platformsdk/ui/NavController.h"

#include <gdkmm/pixbuf.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/entry.h>
#include <gtkmm/grid.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

namespace tolvan {
namespace {

constexpr const char* kNormalBorder = "rgb(220,220,220)";
constexpr const char* kNoPicture = "nb_noPic.png";
constexpr int kPresetCount = int(NBSuPtbVC::kPrices.size());

// Tags run from 10 to 15 for the six presets, so tag 13 stands for kPrices[3], "100". Code that
// turns a tag into an index relies on this range.
bool isPriceTag(int tag) { return tag >= NBSuPtbVC::kFirstPriceTag && tag < NBSuPtbVC::kFirstPriceTag + kPresetCount; }

} // namespace

// The controls are held by value and go when the page goes, which is why their signal handlers may
// capture the page directly while the request callbacks may not.
struct NBSuPtbVC::Widgets {
    Gtk::Box root{Gtk::ORIENTATION_VERTICAL, 12};
    Gtk::Box head{Gtk::ORIENTATION_HORIZONTAL, 10};
    Gtk::Image iconView;
    Gtk::Box headText{Gtk::ORIENTATION_VERTICAL, 4};
    Gtk::Label nameL;
    Gtk::Box balanceRow{Gtk::ORIENTATION_HORIZONTAL, 4};
    Gtk::Label balanceCaption{"平台币余额："};
    Gtk::Label ptbL;
    Gtk::Box moneyView{Gtk::ORIENTATION_VERTICAL, 8};
    Gtk::Label moneyCaption{"选择充值金额（元）"};
    Gtk::Grid priceView;
    std::array<Gtk::Button, kPresetCount> prices;
    // One provider for each button, so that reloading the style of one preset leaves the other
    // borders alone.
    std::array<Glib::RefPtr<Gtk::CssProvider>, kPresetCount> borders;
    // Repeats the colour last loaded into each provider, for priceBorderColor to read back.
    std::array<std::string, kPresetCount> borderColors;
    Gtk::Entry priceF;
    Gtk::Box aliView{Gtk::ORIENTATION_HORIZONTAL, 8};
    Gtk::Button alipayBtn;
    Gtk::Label alipayCaption{"支付宝支付"};
    Gtk::Image alipayIcon;
    Gtk::Box wxView{Gtk::ORIENTATION_HORIZONTAL, 8};
    Gtk::Button wxBtn;
    Gtk::Label wxCaption{"微信支付"};
    Gtk::Image wxIcon;
    Gtk::Button pay{"立即充值"};
};

NBSuPtbVC::NBSuPtbVC()
    : widgets_(std::make_unique<Widgets>())
    , self_(std::make_shared<NBSuPtbVC*>(this))
{
    NBTheme::install();
    auto& w = *widgets_;
    w.root.get_style_context()->add_class("nb-page");
    w.root.set_border_width(14);
    w.iconView.set_size_request(48, 48);
    for (Gtk::Label* label : {&w.nameL, &w.ptbL}) {
        label->set_use_markup(false);
        label->set_halign(Gtk::ALIGN_START);
    }
    w.nameL.get_style_context()->add_class("nb-row-title");
    w.balanceRow.pack_start(w.balanceCaption, false, false);
    w.balanceRow.pack_start(w.ptbL, false, false);
    w.headText.pack_start(w.nameL, false, false);
    w.headText.pack_start(w.balanceRow, false, false);
    w.head.pack_start(w.iconView, false, false);
    w.head.pack_start(w.headText, true, true);

    w.priceView.set_row_spacing(10);
    w.priceView.set_column_spacing(10);
    w.priceView.set_column_homogeneous(true);
    for (int i = 0; i < kPresetCount; ++i) {
        Gtk::Button& button = w.prices[size_t(i)];
        button.set_label(std::string(kPrices[size_t(i)]) + "元");
        w.borders[size_t(i)] = Gtk::CssProvider::create();
        button.get_style_context()->add_provider(w.borders[size_t(i)], GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        // Captured by value: the loop counter is gone by the time a button is pressed.
        int tag = kFirstPriceTag + i;
        button.signal_clicked().connect([this, tag] { doSelectedPriceBtn(tag); });
        // Three to a row: i = 4 ("500") goes to column 1, row 1.
        w.priceView.attach(button, i % 3, i / 3);
    }
    w.priceF.set_placeholder_text("其他金额");
    w.priceF.set_input_purpose(Gtk::INPUT_PURPOSE_NUMBER);
    // Editing begins when the field becomes the page's focus, whether or not the window has
    // the keyboard at that moment.
    w.priceF.property_is_focus().signal_changed().connect([this] {
        // The signal also fires when the focus leaves the field; only its arrival may drop the
        // preset.
        if (widgets_->priceF.is_focus())
            textFieldDidBeginEditing();
    });
    watchEntry(w.priceF);
    w.moneyCaption.set_halign(Gtk::ALIGN_START);
    w.moneyView.set_border_width(10);
    w.moneyView.pack_start(w.moneyCaption, false, false);
    w.moneyView.pack_start(w.priceView, false, false);
    w.moneyView.pack_start(w.priceF, false, false);

    auto wayRow = [](Gtk::Box& view, Gtk::Button& button, Gtk::Label& caption, Gtk::Image& icon) {
        auto* inside = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
        caption.set_halign(Gtk::ALIGN_START);
        inside->pack_start(caption, true, true);
        inside->pack_end(icon, false, false);
        button.add(*inside);
        button.set_relief(Gtk::RELIEF_NONE);
        view.pack_start(button, true, true);
    };
    wayRow(w.aliView, w.alipayBtn, w.alipayCaption, w.alipayIcon);
    wayRow(w.wxView, w.wxBtn, w.wxCaption, w.wxIcon);
    w.alipayBtn.signal_clicked().connect([this] { payTypeBtnClick(PayWay::Alipay); });
    w.wxBtn.signal_clicked().connect([this] { payTypeBtnClick(PayWay::WeChat); });
    w.pay.signal_clicked().connect([this] { doPay(); });

    // The one-time decoration: the three panels stand out with a soft shadow.
    for (Gtk::Widget* panel : {static_cast<Gtk::Widget*>(&w.moneyView), static_cast<Gtk::Widget*>(&w.aliView),
                               static_cast<Gtk::Widget*>(&w.wxView)})
        panel->get_style_context()->add_class("nb-shadow");

    w.root.pack_start(w.head, false, false);
    w.root.pack_start(w.moneyView, false, false);
    w.root.pack_start(w.aliView, false, false);
    w.root.pack_start(w.wxView, false, false);
    w.root.pack_start(w.pay, false, false);
    w.root.show_all();
    setContent(w.root);
    initUI();
}

// Defaulted here because the unique_ptr needs Widgets to be a complete type when it deletes it.
NBSuPtbVC::~NBSuPtbVC() = default;

// Sets the opening state: first preset, Alipay, and a balance request. It runs at the end of the
// constructor, since it needs the borders and icons already in place.
void NBSuPtbVC::initUI()
{
    auto& w = *widgets_;
    setTitle(kTitle);
    for (int tag = kFirstPriceTag; tag < kFirstPriceTag + kPresetCount; ++tag)
        setPriceBorder(tag, tag == kFirstPriceTag);
    w.nameL.set_text(ShareVale::sharedInstance().userName().value_or(""));
    // payTypeBtnClick loads the icons only when the way changes. Starting from the other way makes
    // the next call count as a change; without it both icons would stay empty.
    nowWay_ = PayWay::WeChat;
    payTypeBtnClick(PayWay::Alipay);
    money_ = kPrices[0];
    priceTag_ = kFirstPriceTag;
    // The request is only posted here, so the owner can still call setDataDic and
    // setDoRefreshBlock after construction and before it goes out.
    paySuccess();
}

// The balance given here is a first value; the answer to the opening refresh replaces it.
void NBSuPtbVC::setDataDic(const PlistValue& dataDic)
{
    dataDic_ = dataDic;
    auto& w = *widgets_;
    NBWebImage::setGameIcon(w.iconView, NBValue::textValue(NBValue::get(dataDic_, "avatar")), kNoPicture);
    w.ptbL.set_text(NBValue::textValue(NBValue::get(dataDic_, "money")));
}

// Does not check the tag: it must be a preset's, or the index falls outside the arrays. Callers
// pass loop values, a tag already checked by isPriceTag, or the one held in priceTag_.
void NBSuPtbVC::setPriceBorder(int tag, bool selected)
{
    auto& w = *widgets_;
    size_t i = size_t(tag - kFirstPriceTag);
    w.borderColors[i] = selected ? kSelectedBorder : kNormalBorder;
    w.borders[i]->load_from_data("button { border: 1px solid " + w.borderColors[i] + "; }");
}

void NBSuPtbVC::doSelectedPriceBtn(int tag)
{
    if (!isPriceTag(tag))
        return;
    auto& w = *widgets_;
    if (w.priceF.is_focus())
        endEditing();
    // A typed amount and a preset exclude each other, so choosing a preset empties the field.
    if (!w.priceF.get_text().empty())
        w.priceF.set_text("");
    // Pressing the selected preset again must stop here; otherwise the lines below would mark its
    // border and then clear it as the old one. After editing, priceTag_ is empty, so the same
    // preset can be chosen anew.
    if (priceTag_ == tag)
        return;
    setPriceBorder(tag, true);
    if (priceTag_)
        setPriceBorder(*priceTag_, false);
    priceTag_ = tag;
    money_ = kPrices[size_t(tag - kFirstPriceTag)];
}

// Hands the choice of amount to the text field. money_ keeps its former value until doPay reads
// the field, so leaving the field empty and paying gives the invalid amount message, not the old
// preset.
void NBSuPtbVC::textFieldDidBeginEditing()
{
    if (priceTag_)
        setPriceBorder(*priceTag_, false);
    priceTag_.reset();
}

void NBSuPtbVC::payTypeBtnClick(PayWay way)
{
    auto& w = *widgets_;
    if (way != nowWay_) {
        nowWay_ = way;
        bool alipay = way == PayWay::Alipay;
        wayIcons_[0] = alipay ? kWaySelectedImage : kWayNormalImage;
        wayIcons_[1] = alipay ? kWayNormalImage : kWaySelectedImage;
        w.alipayIcon.set(NBBundle::sdkImageNamed(wayIcons_[0]));
        w.wxIcon.set(NBBundle::sdkImageNamed(wayIcons_[1]));
    }
    // The chosen way's button shows as checked.
    for (auto [button, chosen] : {std::pair{&w.alipayBtn, nowWay_ == PayWay::Alipay}, std::pair{&w.wxBtn, nowWay_ == PayWay::WeChat}}) {
        // The false adds the flag to those already set instead of replacing them, so states such
        // as focus or hover survive.
        if (chosen)
            button->set_state_flags(Gtk::STATE_FLAG_CHECKED, false);
        else
            button->unset_state_flags(Gtk::STATE_FLAG_CHECKED);
    }
}

// Works on the text, never on a floating-point value, so no rounding can change the amount.
std::optional<std::string> NBSuPtbVC::customAmount(const std::string& text)
{
    if (text.empty() || text.find_first_not_of("0123456789.") != std::string::npos)
        return std::nullopt;
    size_t point = text.find('.');
    // Counts the characters after the point: "12.50" has 5 - 2 - 1 = 2 and passes, "1.234" has 5 -
    // 1 - 1 = 3 and is refused. A second point is refused as well.
    if (point != std::string::npos && (text.find('.', point + 1) != std::string::npos || text.size() - point - 1 > 2))
        return std::nullopt;
    std::optional<NBDecimal> amount = NBDecimal::parse(text);
    if (!amount || amount->text() == "0")
        return std::nullopt;
    // Returns the decimal's own text, which is also the form the zero check above compares.
    return amount->text();
}

// Settles the amount first and shows the progress card only once it is valid, so a refused amount
// leaves no card behind. Both order answers, success and failure, take the card down again.
void NBSuPtbVC::doPay()
{
    endEditing();
    if (priceTag_) {
        money_ = kPrices[size_t(*priceTag_ - kFirstPriceTag)];
    } else {
        std::optional<std::string> amount = customAmount(widgets_->priceF.get_text());
        if (!amount) {
            NBToast::showMessage(kInvalidAmount);
            return;
        }
        money_ = *amount;
    }
    showHud();
    if (nowWay_ == PayWay::Alipay)
        startAlipay(money_);
    else
        startWeChat(money_);
}

void NBSuPtbVC::startAlipay(const std::string& money)
{
    std::weak_ptr<NBSuPtbVC*> weak = self_;
    NBPayRequests::doBuyPtbByAlipayWithMoney(
        money,
        [weak](const AlipayInfo& info) {
            auto self = weak.lock();
            if (!self)
                return;
            (*self)->hideHud();
            // The bridge is a shared instance, so the way and this order's info are both set
            // before its doPay is called.
            NBPayPlug& plug = NBPayPlug::sharedInstance();
            plug.setPayWay(NBPayPlug::kAppPayment);
            plug.setAlipayInfo(info);
            // The payment can outlast the page, so the page is looked up afresh when the result
            // comes. With the page gone, neither the message nor the refresh happens.
            plug.doPay([weak](unsigned, const std::string& message, const std::optional<NBPayError>&) {
                auto self = weak.lock();
                if (!self)
                    return;
                NBToast::showMessage(message);
                // The bridge says "充值成功" only once the service confirmed the order.
                if (message == NBPayPlug::kPaidText)
                    (*self)->paySuccess();
            });
        },
        orderFailed());
}

// Orders by WeChat and pushes a web page for the payment. Its settings are made before the push,
// because the web page loads its address once it stands in a window and reads the address and the
// WeChat flag at that moment.
void NBSuPtbVC::startWeChat(const std::string& money)
{
    std::weak_ptr<NBSuPtbVC*> weak = self_;
    NBPayRequests::doBuyPtbByWxWithMoney(
        money,
        [weak](const NotifyServer& order) {
            auto self = weak.lock();
            if (!self)
                return;
            NBSuPtbVC& page = **self;
            page.hideHud();
            // The page may have left its navigation while the order was under way; then there is
            // nothing to push onto.
            if (!page.navigation())
                return;
            auto web = std::make_unique<NBWebPayVC>();
            web->setUrl(NBValue::textValue(order.url));
            web->setIsGFWXH5(true);
            web->setTitle(kWeChatTitle);
            // Coming back from the payment app says nothing about the payment: the page
            // goes and the balance is asked for afresh, whatever happened.
            web->setWebViewCallBack([weak](NBWebPayVC& webPage) {
                // Pops only while the web page is on top, as otherwise another page would be taken
                // away. The pop may end webPage, so it is not used afterwards.
                if (NavController* nav = webPage.navigation(); nav && nav->top() == &webPage)
                    nav->pop();
                if (auto self = weak.lock())
                    (*self)->paySuccess();
            });
            page.navigation()->push(std::move(web));
        },
        orderFailed());
}

// Builds the failure handler both order requests share.
std::function<void(const PlistValue&)> NBSuPtbVC::orderFailed()
{
    std::weak_ptr<NBSuPtbVC*> weak = self_;
    return [weak](const PlistValue& message) {
        if (auto self = weak.lock()) {
            (*self)->hideHud();
            NBToast::showMessage(NBValue::textValue(message));
        }
    };
}

// Despite its name it is no proof of payment: it also runs when the page opens and after any
// return from the web page. It only posts doCheckPtb to the main loop.
void NBSuPtbVC::paySuccess()
{
    std::weak_ptr<NBSuPtbVC*> weak = self_;
    MainThread::post([weak] {
        if (auto self = weak.lock())
            (*self)->doCheckPtb();
    });
}

// The same keys differ by direction: sent, "z" is the app ID and "b" the user name; received, "z"
// is the status, with 1 for success, and "b" the balance. The label is updated before the owner's
// block hears of it.
void NBSuPtbVC::doCheckPtb()
{
    ShareVale& share = ShareVale::sharedInstance();
    NBParameters p;
    p.set("z", share.appID());
    p.set("b", share.userName());
    std::weak_ptr<NBSuPtbVC*> weak = self_;
    // A refused or failed request leaves the shown balance as it is.
    EncodedRequestChannel::sharedInstance().PostCouponURL(
        NBEndpointTable::value(NBEndpoint::CoinBalance), p,
        [weak](const PlistValue& reply) {
            auto self = weak.lock();
            if (!self || NBValue::integerValue(NBValue::get(reply, "z")) != 1)
                return;
            std::string balance = NBValue::textValue(NBValue::get(reply, "b"));
            NBSuPtbVC& page = **self;
            page.widgets_->ptbL.set_text(balance);
            if (page.doRefreshBlock_)
                page.doRefreshBlock_(balance);
        },
        [](const NBRequestError&) {});
}

std::string NBSuPtbVC::balanceText() const { return widgets_->ptbL.get_text(); }
std::string NBSuPtbVC::userNameText() const { return widgets_->nameL.get_text(); }

// Gives an empty string for a tag outside the presets, where priceButton throws std::out_of_range
// instead.
std::string NBSuPtbVC::priceBorderColor(int tag) const
{
    return isPriceTag(tag) ? widgets_->borderColors[size_t(tag - kFirstPriceTag)] : std::string();
}

// Slot 0 belongs to Alipay and slot 1 to WeChat, as payTypeBtnClick fills them.
const std::string& NBSuPtbVC::wayIconName(PayWay way) const { return wayIcons_[way == PayWay::Alipay ? 0 : 1]; }

// Changes the text alone. A preset still selected goes on deciding the amount until editing begins
// or textFieldDidBeginEditing is called.
void NBSuPtbVC::setCustomText(const std::string& text) { widgets_->priceF.set_text(text); }

Gtk::Widget& NBSuPtbVC::priceButton(int tag) { return widgets_->prices.at(size_t(tag - kFirstPriceTag)); }
Gtk::Widget& NBSuPtbVC::wayButton(PayWay way) { return way == PayWay::Alipay ? widgets_->alipayBtn : widgets_->wxBtn; }
Gtk::Widget& NBSuPtbVC::payButton() { return widgets_->pay; }
Gtk::Entry& NBSuPtbVC::priceField() { return widgets_->priceF; }

} // namespace tolvan
