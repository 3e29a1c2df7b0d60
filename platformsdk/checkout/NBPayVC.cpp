#include "platformsdk/checkout/NBPayVC.h"

#include "base/RuntimeLog.h"
#include "platformsdk/checkout/NBBalanceCheck.h"
#include "platformsdk/checkout/NBCouponsVC.h"
#include "platformsdk/checkout/NBPayClient.h"
#include "platformsdk/checkout/NBPayAmounts.h"
#include "platformsdk/checkout/NBPayNoticeView.h"
#include "platformsdk/checkout/NBPayPlug.h"
#include "platformsdk/checkout/NBPayPolling.h"
#include "platformsdk/checkout/NBPayWay.h"
#include "platformsdk/checkout/NBWebPayVC.h"
#include "platformsdk/core/EncodedRequestChannel.h"
#include "platformsdk/core/NBEndpointTable.h"
#include "platformsdk/core/NBParameters.h"
#include "platformsdk/core/NBPayRequests.h"
#include "platformsdk/core/NBValue.h"
#include "platformsdk/core/ShareVale.h"
#include "platformsdk/ui/InputCover.h"
#include "platformsdk/ui/NBAccountSession.h"
#include "platformsdk/ui/LayerHost.h"
#include "platformsdk/ui/NBHelperButton.h"
#include "platformsdk/ui/NBOrderNumber.h"
#include "platformsdk/ui/NBText.h"
#include "platformsdk/ui/NBToast.h"
#include "platformsdk/ui/NBUrlOpener.h"
#include "platformsdk/ui/NavController.h"
#include "platformsdk/ui/NorbSDK.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/listbox.h>
#include <gtkmm/overlay.h>
#include <gtkmm/revealer.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/scrolledwindow.h>
#include <pangomm/attrlist.h>

#include <map>

namespace tolvan {
namespace {

constexpr int kRowHeight = 50;
constexpr int kBillionRowHeight = 42;
constexpr int kSlideMs = 250;
constexpr const char* kCouponColour = "nb-pay-coupon-on";
constexpr const char* kNoCouponColour = "nb-pay-coupon-off";
constexpr const char* kChooseCoupon = "选择抵扣券";
constexpr const char* kNoCoupon = "不可使用";

const NBDecimal& one()
{
    static const NBDecimal value = *NBDecimal::parse("1");
    return value;
}

// A discount factor of the reply; no discount when it is missing or no number.
NBDecimal factorOf(const PlistValue& value) { return NBPayAmounts::decimalOf(value).value_or(one()); }

struct Presented {
    LayerHost* host = nullptr;
    Gtk::Revealer* revealer = nullptr;
    // Holds the stack, bar and all, with room above it for the result view's cover.
    Gtk::Overlay* overlay = nullptr;
    Gtk::EventBox* cover = nullptr;
    std::unique_ptr<NavController> nav;
    NBPayVC* page = nullptr;
    NBCheckoutOrders::Id order = 0;
};

std::unique_ptr<Presented>& presented()
{
    static std::unique_ptr<Presented> state;
    return state;
}

// Checkouts taken off the screen whose widgets have yet to go: a checkout closes from inside
// its own buttons' handlers, and its widgets go once those are done.
std::vector<std::shared_ptr<Presented>>& leaving()
{
    static std::vector<std::shared_ptr<Presented>> states;
    return states;
}

void destroy(Presented& state)
{
    // The pages go first: the result view's card leaves the cover and the stack leaves the
    // overlay before the layer, with both, is destroyed.
    state.nav.reset();
    if (state.host->contains(*state.revealer))
        state.host->remove(*state.revealer);
}

void destroyLeaving(const std::shared_ptr<Presented>& state)
{
    auto& all = leaving();
    auto it = std::find(all.begin(), all.end(), state);
    if (it == all.end())
        return;
    all.erase(it);
    destroy(*state);
}

// The result view stands over the whole checkout, its bar and "返回" included. The cover
// takes the pointer; the checkout beneath goes insensitive, so that Tab cannot reach a covered
// control and Enter or Space cannot press it; and Tab goes round the view's own buttons, from
// `first` to `last`, rather than on to the game beneath the checkout.
void coverCheckout(Gtk::Widget& card, Gtk::Widget& first, Gtk::Widget& last)
{
    Presented* state = presented().get();
    if (!state || state->cover)
        return;
    auto* cover = InputCover::create("nb-cover");
    card.set_halign(Gtk::ALIGN_CENTER);
    card.set_valign(Gtk::ALIGN_CENTER);
    cover->add(card);
    cover->show_all();
    cover->signal_focus().connect(
        [&card, &first, &last](Gtk::DirectionType direction) {
            if (!card.child_focus(direction)) {
                bool back = direction == Gtk::DIR_TAB_BACKWARD || direction == Gtk::DIR_UP || direction == Gtk::DIR_LEFT;
                (back ? last : first).grab_focus();
            }
            return true;
        },
        false);
    state->overlay->add_overlay(*cover);
    state->cover = cover;
    state->nav->widget().set_sensitive(false);
    first.grab_focus();
}

void uncoverCheckout()
{
    Presented* state = presented().get();
    if (!state || !state->cover)
        return;
    // The card belongs to the result view: it leaves before the cover is destroyed.
    state->cover->remove();
    static_cast<Gtk::Container*>(state->overlay)->remove(*state->cover);
    state->cover = nullptr;
    state->nav->widget().set_sensitive(true);
}

Gtk::Label* label(Gtk::Box& box, const char* styleClass, bool expand = false)
{
    auto* l = Gtk::manage(new Gtk::Label);
    l->set_use_markup(false);
    l->set_xalign(0);
    l->get_style_context()->add_class(styleClass);
    box.pack_start(*l, expand ? Gtk::PACK_EXPAND_WIDGET : Gtk::PACK_SHRINK);
    return l;
}

Gtk::Box* row(Gtk::Box& parent, const char* caption)
{
    auto* r = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
    r->get_style_context()->add_class("nb-pay-row");
    if (caption) {
        auto* c = Gtk::manage(new Gtk::Label(caption));
        c->get_style_context()->add_class("nb-pay-caption");
        r->pack_start(*c, Gtk::PACK_SHRINK);
    }
    parent.pack_start(*r, Gtk::PACK_SHRINK);
    return r;
}

} // namespace

// The values every order of the page carries.
struct NBPayVC::Order {
    NBOrderInfo info;
};

// The page's side of the order book: it finds an order's checkout, carries the book's verdicts
// out on it, and keeps what outlives the checkout (the asking about a payment).
class NBCheckoutScreens final : public NBCheckoutOrders::Screens {
public:
    static NBCheckoutScreens& shared()
    {
        static NBCheckoutScreens screens;
        return screens;
    }

    static NBPayVC* pageOf(NBCheckoutOrders::Id id)
    {
        Presented* state = presented().get();
        return state && state->order == id ? state->page : nullptr;
    }

    void closePage(NBCheckoutOrders::Id id) override
    {
        Presented* state = presented().get();
        if (!state || state->order != id)
            return;
        if (cashierFor_ == id) {
            cashierFor_ = 0;
            NBPayClient::defaultService().closeCashier();
        }
        if (state->page)
            state->page->takeDown();
        std::shared_ptr<Presented> taken(std::move(presented()));
        // Off the screen now: nothing of it takes a press or a key any more, and a checkout
        // opened from the game's answer stands alone.
        taken->revealer->hide();
        leaving().push_back(taken);
        MainThread::post([taken] { destroyLeaving(taken); });
    }

    void setPayable(NBCheckoutOrders::Id id, bool payable) override
    {
        if (NBPayVC* page = pageOf(id))
            page->setChoosable(payable);
    }

    void toast(const std::string& text) override { NBToast::showMessage(text); }

    void sendOrder(NBCheckoutOrders::Id id, NBCheckoutOrders::Road, NBCheckoutOrders::Attempt attempt) override
    {
        if (NBPayVC* page = pageOf(id))
            page->sendOrder(attempt);
    }

    void openPaymentClient(NBCheckoutOrders::Id id, const AlipayInfo& info) override
    {
        cashierFor_ = id;
        NBPayPlug& plug = NBPayPlug::sharedInstance();
        plug.setAlipayInfo(info);
        plug.setPayWay(NBPayPlug::kAppPayment);
        // A cancel or a failure comes as the bridge's result; a payment the client calls paid
        // is confirmed by the checkout's own asking, as a web payment is.
        plug.doPay(
            [this, id](unsigned, const std::string& message, const std::optional<NBPayError>& error) {
                clientDone(id);
                NBCheckoutOrders::shared().paymentClientAnswered(id, message, error);
            },
            [this, id](const std::string& orderNumber) {
                clientDone(id);
                NBCheckoutOrders::shared().paymentClientPaid(id, orderNumber);
            });
    }

    void openWebPage(NBCheckoutOrders::Id id, const std::string& url) override
    {
        if (NBPayVC* page = pageOf(id))
            page->openWebPage(url);
    }

    void closeWebPage(NBCheckoutOrders::Id id) override
    {
        if (NBPayVC* page = pageOf(id))
            page->closeWebPage();
    }

    void showResult(NBCheckoutOrders::Id id, const NBCheckoutOrders::Result& result) override
    {
        if (NBPayVC* page = pageOf(id))
            page->showResult(result);
    }

    void startConfirming(NBCheckoutOrders::Id id, NBCheckoutOrders::Road road, const std::string& orderNumber,
                         const std::string& user) override
    {
        // The attempt's balance, as the page sent it, against what the service holds now.
        NBBalanceCheck::Attempt sent {user};
        if (auto found = balanceAttempts_.find(id); found != balanceAttempts_.end())
            sent = found->second;
        stopConfirming(id);
        auto& polling = pollings_[id];
        polling = std::make_unique<NBPayPolling>();
        polling->start(road == NBCheckoutOrders::Road::Balance ? NBBalanceCheck::question(std::move(sent))
                                                               : NBPayPolling::orderQuestion(orderNumber, user),
                       [id] { NBCheckoutOrders::shared().confirmed(id); },
                       [id] { NBCheckoutOrders::shared().unconfirmed(id); });
    }

    void stopConfirming(NBCheckoutOrders::Id id) override
    {
        balanceAttempts_.erase(id);
        auto it = pollings_.find(id);
        if (it == pollings_.end())
            return;
        // It may be the polling's own answer that ends it: it goes once that is done.
        std::shared_ptr<NBPayPolling> polling(std::move(it->second));
        pollings_.erase(it);
        polling->pause();
        MainThread::post([polling] {});
    }

    // What a balance order request was sent with, kept until the order is answered.
    void balanceSent(NBCheckoutOrders::Id id, NBBalanceCheck::Attempt attempt)
    {
        balanceAttempts_[id] = std::move(attempt);
    }

    void later(std::function<void()> task) override { MainThread::post(std::move(task)); }

    NBPayPolling* polling(NBCheckoutOrders::Id id)
    {
        auto it = pollings_.find(id);
        return it == pollings_.end() ? nullptr : it->second.get();
    }

private:
    // The bridge has answered for the payment it was given.
    void clientDone(NBCheckoutOrders::Id id)
    {
        if (cashierFor_ == id)
            cashierFor_ = 0;
    }

    std::map<NBCheckoutOrders::Id, std::unique_ptr<NBPayPolling>> pollings_;
    std::map<NBCheckoutOrders::Id, NBBalanceCheck::Attempt> balanceAttempts_;
    // The order the payment client's cashier is open for; 0 for none.
    NBCheckoutOrders::Id cashierFor_ = 0;
};

template<typename F> auto NBPayVC::weakly(F action)
{
    return [weak = std::weak_ptr<NBPayVC*>(self_), action](auto&&... args) {
        if (auto alive = weak.lock())
            action(**alive, std::forward<decltype(args)>(args)...);
    };
}

NBPayVC::NBPayVC(NBCheckoutOrders::Id orderId)
    : discount_(one()), billionDiscount_(one()), finalDiscount_(one()), orderId_(orderId),
      self_(std::make_shared<NBPayVC*>(this))
{
    setTitle("充值中心");
    setTitleImage(kTitleImage);
    build();
}

NBPayVC::~NBPayVC()
{
    if (presented() && presented()->page == this)
        presented()->page = nullptr;
}

bool NBPayVC::loadToPayVCWithroleid(const std::string& roleId, const std::string& serverId, const std::string& money,
                                    const std::string& cpExtend, const std::string& productName,
                                    const std::string& productDesc, NBCheckoutOrder::SuccessBlock success,
                                    NBCheckoutOrder::FailedBlock faild)
{
    // The whole text must be one number: "1.2.3" or "6元" would make every amount below wrong.
    // A refused order leaves an open checkout and its order as they are.
    if (!NBDecimal::parse(money)) {
        NBToast::showMessage("金额格式异常");
        return false;
    }
    LayerHost* host = LayerHost::current();
    if (!host) {
        runtimeLog(LogLevel::Error, "no top window for the checkout");
        return false;
    }
    NBCheckoutOrders& book = NBCheckoutOrders::shared();
    book.setScreens(&NBCheckoutScreens::shared());
    // A checkout still open gives way to this order, its order answered, before the page
    // shows this one's; while a payment is under way this order is refused.
    const NBCheckoutOrders::Id id =
        book.open(NBAccountSession::user(), money, std::move(success), std::move(faild));
    if (!id) {
        runtimeLog(LogLevel::Info, "checkout: a new order refused (a payment under way, or nobody logged in)");
        return false;
    }
    NBCheckoutOrder& order = NBCheckoutOrder::current();
    order.roleId = roleId;
    order.serverId = serverId;
    order.money = money;
    order.realMoney = money;
    order.afterCouponMoney = money;
    order.cpExtend = cpExtend;
    order.productName = productName;
    order.productDesc = productDesc;
    NBHelperButton::hide();

    auto state = std::make_unique<Presented>();
    state->host = host;
    state->order = id;
    state->nav = std::make_unique<NavController>();
    auto page = std::unique_ptr<NBPayVC>(new NBPayVC(id));
    NBPayVC* vc = page.get();
    state->page = vc;
    state->nav->push(std::move(page));
    // The stack's own close (its back at the root) is the checkout's way back.
    state->nav->setCloseHandler([id] { NBCheckoutOrders::shared().back(id); });
    auto* revealer = Gtk::manage(new Gtk::Revealer);
    revealer->set_transition_type(Gtk::REVEALER_TRANSITION_TYPE_SLIDE_UP);
    revealer->set_transition_duration(kSlideMs);
    revealer->set_valign(Gtk::ALIGN_FILL);
    auto* overlay = Gtk::manage(new Gtk::Overlay);
    overlay->add(state->nav->widget());
    state->overlay = overlay;
    revealer->add(*overlay);
    revealer->show_all();
    state->revealer = revealer;
    host->add(LayerHost::Layer::Presented, *revealer);
    revealer->set_reveal_child(true);
    presented() = std::move(state);
    vc->initUI();
    vc->loadData();
    return true;
}

NBPayVC* NBPayVC::current() { return presented() ? presented()->page : nullptr; }

void NBPayVC::install()
{
    NorbSDK::setCheckout([](const NorbSDK::CheckoutOrder& order, NorbSDK::CheckoutSuccess success,
                            NorbSDK::CheckoutFailure failed) {
        loadToPayVCWithroleid(order.roleId, order.serverId, order.money, order.attach, order.productName,
                              order.productDesc, std::move(success), std::move(failed));
    });
    // An order is its account's: a logout or another account's login takes its checkout away.
    NBAccountSession::setWatcher([](const std::string& user) {
        NBCheckoutOrders::shared().setScreens(&NBCheckoutScreens::shared());
        NBCheckoutOrders::shared().accountChanged(user);
    });
}

void NBPayVC::closeCurrent()
{
    NBCheckoutOrders::shared().closeAll();
    // The host goes: nothing of the checkouts may outlive it.
    for (const std::shared_ptr<Presented>& state : std::vector(leaving()))
        destroyLeaving(state);
    NBPayClient::defaultService().closeCashier();
}

NBPayPolling& NBPayVC::polling(NBCheckoutOrders::Id id)
{
    if (NBPayPolling* polling = NBCheckoutScreens::shared().polling(id))
        return *polling;
    static NBPayPolling idle;
    return idle;
}

void NBPayVC::build()
{
    auto* content = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0));
    content->get_style_context()->add_class("nb-pay-page");

    auto* head = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 6));
    head->get_style_context()->add_class("nb-pay-head");
    productNameL_ = label(*head, "nb-pay-product");
    auto* prices = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
    moneyL_ = label(*prices, "nb-pay-price");
    discountL_ = label(*prices, "nb-pay-discount");
    head->pack_start(*prices, Gtk::PACK_SHRINK);
    content->pack_start(*head, Gtk::PACK_SHRINK);

    Gtk::Box* billion = row(*content, nullptr);
    billion->set_size_request(-1, kBillionRowHeight);
    billionBtn_ = Gtk::manage(new Gtk::Button("百亿补贴"));
    billionBtn_->get_style_context()->add_class("nb-pay-billion");
    billionBtn_->signal_clicked().connect([this] { doBillionBtnClick(); });
    billion->pack_start(*billionBtn_, Gtk::PACK_SHRINK);
    billionShowL_ = label(*billion, "nb-pay-billion-text");
    // Shown only when the pay-way reply offers the subsidy.
    billion->show_all();
    billion->hide();
    billion->set_no_show_all(true);
    billionView_ = billion;

    Gtk::Box* coupon = row(*content, "抵扣券");
    couponBtn_ = Gtk::manage(new Gtk::Button);
    couponBtn_->get_style_context()->add_class("nb-pay-coupon");
    couponBtn_->signal_clicked().connect([this] { goToCoupons(); });
    coupon->pack_end(*couponBtn_, Gtk::PACK_SHRINK);
    setCouponTitle(kChooseCoupon, kCouponColour);

    auto* caption = Gtk::manage(new Gtk::Label("选择支付方式"));
    caption->set_xalign(0);
    caption->get_style_context()->add_class("nb-pay-section");
    content->pack_start(*caption, Gtk::PACK_SHRINK);
    tableView_ = Gtk::manage(new Gtk::ListBox);
    tableView_->set_selection_mode(Gtk::SELECTION_SINGLE);
    tableView_->get_style_context()->add_class("nb-pay-list");
    tableView_->signal_row_activated().connect([this](Gtk::ListBoxRow* r) {
        if (r)
            selectRow(size_t(r->get_index()));
    });
    auto* scroll = Gtk::manage(new Gtk::ScrolledWindow);
    scroll->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    // A list longer than the room for it shows its scroll bar: an overlay indicator appears
    // only once the list moves, and rows that end flush with the footer hide the rest.
    scroll->set_overlay_scrolling(false);
    scroll->add(*tableView_);
    // The pay ways that could not be had: said in their place, with the way to ask again.
    auto* failure = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12));
    failure->get_style_context()->add_class("nb-pay-failure");
    failure->set_valign(Gtk::ALIGN_CENTER);
    auto* failureText = Gtk::manage(new Gtk::Label(kPayWaysFailedText));
    failureText->set_use_markup(false);
    failureText->get_style_context()->add_class("nb-pay-caption");
    failure->pack_start(*failureText, Gtk::PACK_SHRINK);
    auto* retry = Gtk::manage(new Gtk::Button(kRetryText));
    retry->get_style_context()->add_class("nb-pay-button");
    retry->set_halign(Gtk::ALIGN_CENTER);
    retry->signal_clicked().connect([this] { reloadPayWays(); });
    failure->pack_start(*retry, Gtk::PACK_SHRINK);
    failure->show_all();
    failure->hide();
    failure->set_no_show_all(true);
    payWaysFailure_ = failure;
    content->pack_start(*failure, Gtk::PACK_EXPAND_WIDGET);
    content->pack_start(*scroll, Gtk::PACK_EXPAND_WIDGET);

    auto* bottom = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
    bottom->get_style_context()->add_class("nb-pay-bottom");
    auto* dueCaption = Gtk::manage(new Gtk::Label("实付:"));
    bottom->pack_start(*dueCaption, Gtk::PACK_SHRINK);
    realMoneyL_ = label(*bottom, "nb-pay-due", true);
    payBtn_ = Gtk::manage(new Gtk::Button("立即支付"));
    payBtn_->get_style_context()->add_class("nb-pay-button");
    payBtn_->signal_clicked().connect([this] { doPay(); });
    // Nothing to pay with until a pay way is applied.
    payBtn_->set_sensitive(false);
    bottom->pack_end(*payBtn_, Gtk::PACK_SHRINK);
    content->pack_end(*bottom, Gtk::PACK_SHRINK);

    content->show_all();
    setContent(*content);
    // The checkout is the root of its stack, which shows no back button there: its back
    // item stands at the right.
    auto* back = Gtk::manage(new Gtk::Button("返回"));
    back->get_style_context()->add_class("nb-pay-back");
    back->signal_clicked().connect([this] { popAction(); });
    setRightItem(back);
}

void NBPayVC::initUI()
{
    const NBCheckoutOrder& order = NBCheckoutOrder::current();
    productNameL_->set_text(order.productName);
    Pango::AttrList plain;
    moneyL_->set_attributes(plain);
    moneyL_->set_text(order.money + "元");
    NBCheckoutOrder::current().realMoney = NBPayAmounts::due(order.money, discount_);
    realMoneyL_->set_text(order.realMoney + "元");
    discountL_->set_text(NBPayAmounts::discountLabel(discount_));
}

void NBPayVC::loadData()
{
    showHud();
    ShareVale& share = ShareVale::sharedInstance();
    NBParameters p;
    p.set("zz", share.userName());
    p.set("z", share.appID());
    p.set("b", share.gameID());
    p.set("bb", share.chanelid());
    EncodedRequestChannel::sharedInstance().PostCouponURL(
        kPayWaysPath, p, weakly([](NBPayVC& vc, const PlistValue& reply) { vc.payWaysArrived(reply); }),
        weakly([](NBPayVC& vc, const NBRequestError&) {
            vc.hideHud();
            vc.replied_ = true;
            NBToast::showMessage("服务器错误");
            vc.showPayWaysFailure(true);
        }));
}

void NBPayVC::reloadPayWays()
{
    showPayWaysFailure(false);
    replied_ = false;
    loadData();
}

void NBPayVC::showPayWaysFailure(bool shown)
{
    payWaysFailure_->set_visible(shown);
    // No discount is known without the pay ways: the page names none.
    discountL_->set_visible(!shown);
    // The list's room goes to the failure's words while they show.
    if (Gtk::Widget* list = tableView_->get_parent() ? tableView_->get_parent()->get_parent() : nullptr)
        list->set_visible(!shown);
}

bool NBPayVC::isPayWaysFailureShown() const { return payWaysFailure_->get_visible(); }

void NBPayVC::payWaysArrived(const PlistValue& reply)
{
    hideHud();
    replied_ = true;
    if (NBValue::integerValue(NBValue::get(reply, "code")) != 1) {
        NBToast::showMessage(NBValue::textValue(NBValue::get(reply, "msg")));
        showPayWaysFailure(true);
        return;
    }
    PlistValue data = NBValue::get(reply, "data");
    if (!data.array()) {
        NBToast::showMessage("数据格式错误");
        showPayWaysFailure(true);
        return;
    }
    dataSource_ = *data.array();
    balances_.djq = NBPayAmounts::decimalOf(NBValue::get(reply, "djq"));
    balances_.ptb = NBPayAmounts::decimalOf(NBValue::get(reply, "zuv"));
    balances_.xin = NBPayAmounts::decimalOf(NBValue::get(reply, "starcoin"));
    discount_ = factorOf(NBValue::get(reply, "discount"));
    bool billion = NBValue::boolValue(NBValue::get(reply, "billion"));
    // The subsidy row shows only when the platform offers it for this order.
    billionView_->set_visible(billion);
    billionDiscount_ = factorOf(NBValue::get(reply, "b_discount"));
    isBillionSupportCoupon_ = NBValue::boolValue(NBValue::get(reply, "coupon"));
    billionShowL_->set_text(NBPayAmounts::subsidyLabel(billionDiscount_));

    for (auto* child : tableView_->get_children())
        tableView_->remove(*child);
    cells_.clear();
    for (size_t i = 0; i < dataSource_.size(); ++i) {
        auto cell = std::make_unique<NBPayCell>();
        cell->setDic(dataSource_[i], balances_);
        cell->setLineHidden(i + 1 == dataSource_.size());
        tableView_->append(cell->widget());
        cells_.push_back(std::move(cell));
    }
    tableView_->set_size_request(-1, int(cells_.size()) * kRowHeight);
    tableView_->show_all();
    initUI();
    if (dataSource_.empty())
        return;
    // Once the rows stand: the first way is chosen, and the subsidy goes on at once when the
    // platform offers it and that way allows it.
    MainThread::post(weakly([billion](NBPayVC& vc) {
        if (vc.dataSource_.empty())
            return;
        vc.selectRow(0);
        if (billion)
            vc.doBillionBtnClick();
    }));
}

void NBPayVC::selectRow(size_t index)
{
    if (index >= dataSource_.size())
        return;
    // Another way would change what is due while an attempt is out: the row stays.
    if (!NBCheckoutOrders::shared().mayChangeAmounts(orderId_) && selectedIndex_ >= 0) {
        if (auto* r = tableView_->get_row_at_index(selectedIndex_))
            tableView_->select_row(*r);
        return;
    }
    selectedIndex_ = int(index);
    for (size_t i = 0; i < cells_.size(); ++i)
        cells_[i]->setSelected(i == index);
    if (auto* r = tableView_->get_row_at_index(int(index))) {
        tableView_->select_row(*r);
        // A short window shows only part of the list above the amount footer: the chosen way
        // is scrolled into view once the rows stand.
        MainThread::post(weakly([index](NBPayVC& vc) { vc.scrollToRow(index); }));
    }
    const PlistValue& dic = dataSource_[index];
    setPayViewWithPayStyle(unsigned(NBValue::integerValue(NBValue::get(dic, "z"))),
                           NBValue::boolValue(NBValue::get(dic, "c")));
}

void NBPayVC::scrollToRow(size_t index)
{
    Gtk::ListBoxRow* row = tableView_->get_row_at_index(int(index));
    Gtk::Widget* viewport = tableView_->get_parent();
    auto* scroll = dynamic_cast<Gtk::ScrolledWindow*>(viewport ? viewport->get_parent() : nullptr);
    if (!row || !scroll)
        return;
    Gtk::Allocation place = row->get_allocation();
    scroll->get_vadjustment()->clamp_page(place.get_y(), place.get_y() + place.get_height());
}

const PlistValue* NBPayVC::selectedRow() const
{
    if (selectedIndex_ < 0 || size_t(selectedIndex_) >= dataSource_.size())
        return nullptr;
    return &dataSource_[size_t(selectedIndex_)];
}

void NBPayVC::setBillionSelected(bool selected)
{
    billionSelected_ = selected;
    NBPayCell::markSelected(*billionBtn_, selected);
}

void NBPayVC::setCouponTitle(const std::string& title, const char* colour)
{
    couponTitle_ = title;
    couponBtn_->set_label(title);
    auto style = couponBtn_->get_style_context();
    style->remove_class(kCouponColour);
    style->remove_class(kNoCouponColour);
    style->add_class(colour);
}

void NBPayVC::setPayViewWithPayStyle(unsigned code, bool isSupprotBillion)
{
    NBCheckoutOrder& order = NBCheckoutOrder::current();
    payStyle_ = code;
    setChoosable(NBCheckoutOrders::shared().mayChangeAmounts(orderId_));
    if (!isSupprotBillion && billionSelected_) {
        NBToast::showMessage("该支付不支持百亿补贴");
        setBillionSelected(false);
    }
    if (billionSelected_) {
        finalDiscount_ = billionDiscount_;
        if (isBillionSupportCoupon_) {
            isShowCoupon_ = true;
        } else {
            isShowCoupon_ = false;
            setCouponTitle(kNoCoupon, kNoCouponColour);
            order.couponId.reset();
            order.afterCouponMoney = order.money;
        }
    } else {
        isShowCoupon_ = true;
        finalDiscount_ = discount_;
    }
    if (!order.couponId && isShowCoupon_ && couponTitle_ == kNoCoupon)
        setCouponTitle(kChooseCoupon, kCouponColour);
    order.realMoney = NBPayAmounts::due(order.afterCouponMoney, finalDiscount_);

    std::string struck;
    if (code == 1) {
        auto tenfold = NBDecimal::parse(order.money)->times(*NBDecimal::parse("10"));
        struck = (tenfold ? NBPayAmounts::fixed(*tenfold, 0) : order.money) + "平台币";
    } else {
        struck = order.money + "元";
    }
    realMoneyL_->set_text(dueText());
    discountL_->set_text(NBPayAmounts::discountLabel(finalDiscount_));
    Pango::AttrList strike;
    auto line = Pango::Attribute::create_attr_strikethrough(true);
    strike.insert(line);
    moneyL_->set_text(struck);
    moneyL_->set_attributes(strike);
}

std::string NBPayVC::dueText() const
{
    const std::string& due = NBCheckoutOrder::current().realMoney;
    // Coins and the balances in yuan are charged in whole units, rounded up as the service
    // rounds them.
    if (payStyle_ == 1)
        return NBPayAmounts::coins(due).value_or("0") + "平台币";
    if (payStyle_ == 4 || payStyle_ == 10)
        return NBPayAmounts::wholeYuanUp(due).value_or("0") + "元";
    return due + "元";
}

void NBPayVC::setChoosable(bool choosable)
{
    payBtn_->set_sensitive(choosable && NBPayWay::find(int(payStyle_)) != nullptr);
    // What is due stays as the attempt was sent while it is out.
    couponBtn_->set_sensitive(choosable);
    billionBtn_->set_sensitive(choosable);
    tableView_->set_sensitive(choosable);
}

void NBPayVC::doBillionBtnClick()
{
    const PlistValue* dic = selectedRow();
    if (!dic || !NBCheckoutOrders::shared().mayChangeAmounts(orderId_))
        return;
    if (NBValue::integerValue(NBValue::get(*dic, "c")) != 1) {
        NBToast::showMessage("当前支付不支持百亿补贴");
        return;
    }
    setBillionSelected(!billionSelected_);
    setPayViewWithPayStyle(unsigned(NBValue::integerValue(NBValue::get(*dic, "z"))),
                           NBValue::boolValue(NBValue::get(*dic, "c")));
}

void NBPayVC::goToCoupons()
{
    if (!NBCheckoutOrders::shared().mayChangeAmounts(orderId_))
        return;
    if (!isShowCoupon_) {
        NBToast::showMessage("百亿补贴不支持抵扣券");
        return;
    }
    const PlistValue* dic = selectedRow();
    bool subsidy = billionSelected_ && dic && NBValue::integerValue(NBValue::get(*dic, "c")) == 1;
    finalDiscount_ = subsidy ? billionDiscount_ : discount_;
    closeCoupons();
    coupons_ = std::make_unique<NBCouponsVC>();
    coupons_->setMoney(NBCheckoutOrder::current().money);
    coupons_->setCouponsBlock(weakly([](NBPayVC& vc, const NBCouponsModel& model) { vc.chooseCoupon(model); }));
    // The panel closes from inside its own buttons: it goes once they are done.
    coupons_->setCloseHandler(weakly([](NBPayVC& vc) {
        MainThread::post(vc.weakly([](NBPayVC& page) { page.closeCoupons(); }));
    }));
    coupons_->fitTo(widget().get_allocated_width(), widget().get_allocated_height());
    showCover(coupons_->widget());
    coupons_->loadData();
}

void NBPayVC::closeCoupons()
{
    if (!coupons_)
        return;
    removeCover();
    coupons_.reset();
}

void NBPayVC::chooseCoupon(const NBCouponsModel& model)
{
    NBCheckoutOrder& order = NBCheckoutOrder::current();
    order.couponId = model.cid;
    setCouponTitle("满" + model.pay_money + "减" + model.coupon_money, kCouponColour);
    order.afterCouponMoney = NBPayAmounts::afterCoupon(order.money, model.coupon_money);
    order.realMoney = NBPayAmounts::due(order.afterCouponMoney, finalDiscount_);
    realMoneyL_->set_text(dueText());
}

NBPayVC::Order NBPayVC::orderValues(bool withOrderNumber) const
{
    const NBCheckoutOrder& order = NBCheckoutOrder::current();
    Order o;
    o.info.money = order.money;
    o.info.realMoney = order.realMoney;
    o.info.cid = order.couponId;
    o.info.sb = billionSelected_ ? "1" : "0";
    if (withOrderNumber)
        o.info.orderNumber = NBOrderNumber::getOrderNumber();
    o.info.discount = NBPayAmounts::fixed(finalDiscount_, 2);
    o.info.roleId = order.roleId;
    o.info.serverId = order.serverId;
    o.info.productName = order.productName;
    o.info.productDesc = order.productDesc;
    o.info.cpExtend = order.cpExtend;
    return o;
}

void NBPayVC::doPay()
{
    const NBPayWay* way = NBPayWay::find(int(payStyle_));
    if (!way || !payBtn_->get_sensitive())
        return;
    NBCheckoutOrders::Road road = way->isBalance()                    ? NBCheckoutOrders::Road::Balance
                                  : way->kind == NBPayWay::Kind::App ? NBCheckoutOrders::Road::App
                                                                      : NBCheckoutOrders::Road::Web;
    NBCheckoutOrders::shared().pay(orderId_, road);
}

void NBPayVC::sendOrder(NBCheckoutOrders::Attempt attempt)
{
    const NBPayWay* way = NBPayWay::find(int(payStyle_));
    if (!way)
        return;
    if (way->isBalance())
        payFromBalance(*way, attempt);
    else if (way->kind == NBPayWay::Kind::App)
        goToAlipayAppPayWithUrl(way->path, attempt);
    else
        goToGFWxPayWithUrl(way->path, attempt);
}

void NBPayVC::goToAlipayAppPayWithUrl(const std::string& path, NBCheckoutOrders::Attempt attempt)
{
    Order o = orderValues(true);
    const NBCheckoutOrders::Id id = orderId_;
    std::string orderNumber = o.info.orderNumber.value_or("");
    NBPayRequests::doAlipayAppPayWithMoney(
        o.info, path,
        [id, attempt, orderNumber](const AlipayInfo& info) {
            NBCheckoutOrders::shared().appOrderPlaced(id, attempt, info, orderNumber);
        },
        [id, attempt](const PlistValue& message) {
            NBCheckoutOrders::shared().attemptFailed(id, attempt, NBValue::textValue(message), "无法通知服务器", "3");
        },
        [id, attempt] { NBCheckoutOrders::shared().orderFree(id, attempt); });
}

void NBPayVC::goToGFWxPayWithUrl(const std::string& path, NBCheckoutOrders::Attempt attempt)
{
    Order o = orderValues(true);
    const NBCheckoutOrders::Id id = orderId_;
    std::string orderNumber = o.info.orderNumber.value_or("");
    NBPayRequests::doWxPayWithMoney(
        o.info, path,
        [id, attempt, orderNumber](const NotifyServer& reply) {
            NBCheckoutOrders::shared().webOrderPlaced(id, attempt, NBValue::textValue(reply.url), orderNumber);
        },
        [id, attempt](const PlistValue& message) {
            NBCheckoutOrders::shared().attemptFailed(id, attempt, NBValue::textValue(message), "无法通知服务器", "3");
        },
        [id, attempt] { NBCheckoutOrders::shared().orderFree(id, attempt); });
}

void NBPayVC::openWebPage(const std::string& url)
{
    auto page = std::make_unique<NBWebPayVC>();
    page->setUrl(url);
    page->setIsGFWXH5(true);
    page->setTitle("微信支付");
    // Every return calls; the book takes only the first, while the page is the order's.
    const NBCheckoutOrders::Id id = orderId_;
    page->setWebViewCallBack([id](NBWebPayVC&) { NBCheckoutOrders::shared().webPageReturned(id); });
    if (navigation())
        navigation()->push(std::move(page));
}

void NBPayVC::closeWebPage()
{
    if (navigation() && dynamic_cast<NBWebPayVC*>(navigation()->top()))
        navigation()->pop();
}

void NBPayVC::showResult(const NBCheckoutOrders::Result& result)
{
    if (!noticeView_) {
        noticeView_ = std::make_unique<NBPayNoticeView>();
        const NBCheckoutOrders::Id id = orderId_;
        noticeView_->setGoToGameBlock([id](const std::optional<NBPayError>&, const std::string&) {
            NBCheckoutOrders::shared().resultLeft(id);
        });
        noticeView_->setGoToApplyBlock([id](const std::optional<NBPayError>&, const std::string&) {
            NBCheckoutOrders::shared().resultLeft(id);
            openBoxApp();
        });
    }
    noticeView_->setPayError(result.error);
    noticeView_->setPayStatus(result.status);
    noticeView_->setStatusText(result.text);
    noticeView_->setPending(result.pending);
    if (!noticeShown_) {
        closeCoupons();
        coverCheckout(noticeView_->widget(), noticeView_->gameButton(), noticeView_->boxButton());
        noticeShown_ = true;
    }
}

NBPayNoticeView* NBPayVC::noticeView() const { return noticeShown_ ? noticeView_.get() : nullptr; }

void NBPayVC::openBoxApp()
{
    std::string box = NBEndpointTable::value(NBEndpoint::BoxScheme) + NBEndpointTable::value(NBEndpoint::BoxRebatePage);
    if (!NBUrlOpener::open(box)) {
        std::string channel = NBText::URLEncodedString(ShareVale::sharedInstance().chanelid().value_or("")).value_or("");
        NBUrlOpener::open(NBEndpointTable::value(NBEndpoint::BoxDownloadPage) + "?ag=" + channel);
    }
}

void NBPayVC::payFromBalance(const NBPayWay& way, NBCheckoutOrders::Attempt attempt)
{
    const NBCheckoutOrder& order = NBCheckoutOrder::current();
    Order o = orderValues(way.kind == NBPayWay::Kind::Coins);
    if (way.kind == NBPayWay::Kind::Coins) {
        // Platform coins travel as whole coins, the other balances in yuan with the amount due
        // rounded up to a whole yuan.
        o.info.money = NBPayAmounts::coins(order.money);
        o.info.realMoney = NBPayAmounts::coins(order.realMoney);
    } else {
        o.info.realMoney = NBPayAmounts::wholeYuanUp(order.realMoney);
    }
    // Bound to the order, not to the page: the player may leave the page while the service
    // settles the payment, and the order still hears what it said.
    const NBCheckoutOrders::Id id = orderId_;
    // Should the answer be lost, the service's records of this balance settle the attempt.
    NBBalanceCheck::Attempt sent;
    sent.user = NBCheckoutOrders::shared().user(id);
    sent.balance = way.kind == NBPayWay::Kind::Coins     ? NBBalanceCheck::Balance::Coins
                   : way.kind == NBPayWay::Kind::Voucher ? NBBalanceCheck::Balance::Voucher
                                                         : NBBalanceCheck::Balance::StarCoins;
    sent.before = way.kind == NBPayWay::Kind::Coins     ? balances_.ptb
                  : way.kind == NBPayWay::Kind::Voucher ? balances_.djq
                                                        : balances_.xin;
    sent.due = NBDecimal::parse(o.info.realMoney.value_or(""));
    NBCheckoutScreens::shared().balanceSent(id, std::move(sent));
    auto paid = [id, attempt](const NBBaseResponse& reply) {
        NBCheckoutOrders::shared().balancePaid(id, attempt, NBValue::textValue(reply.mesage));
    };
    auto refused = [id, attempt](const PlistValue& message, const PlistValue& code) {
        std::string text = NBValue::textValue(message);
        NBCheckoutOrders::shared().attemptFailed(id, attempt, text, text, NBValue::textValue(code));
    };
    auto unknown = [id, attempt] { NBCheckoutOrders::shared().attemptUnknown(id, attempt); };
    switch (way.kind) {
    case NBPayWay::Kind::Coins:
        NBPayRequests::doPtbPayWithMoney(o.info, [paid](const PtbPay& r) { paid(r); }, refused, unknown);
        break;
    case NBPayWay::Kind::Voucher:
        NBPayRequests::doDjqPayWithMoney(o.info, [paid](const DiscountPayWay& r) { paid(r); }, refused, unknown);
        break;
    default:
        NBPayRequests::doStarsPayWithMoney(o.info, [paid](const DiscountPayWay& r) { paid(r); }, refused, unknown);
        break;
    }
}

void NBPayVC::popAction() { NBCheckoutOrders::shared().back(orderId_); }

void NBPayVC::takeDown()
{
    // What the Part's leaving of the page does, bar the dismissal, which is the screens'.
    hideHud();
    closeCoupons();
    if (noticeShown_) {
        uncoverCheckout();
        noticeShown_ = false;
    }
    // The button itself waits until no screen of the SDK covers the game.
    if (!ShareVale::sharedInstance().isHideSuspend())
        NBHelperButton::show();
    NBCheckoutOrder::current().clearChoice();
}

unsigned NBPayVC::codeAt(size_t row) const
{
    return row < dataSource_.size() ? unsigned(NBValue::integerValue(NBValue::get(dataSource_[row], "z"))) : 0;
}

bool NBPayVC::isPayEnabled() const { return payBtn_->get_sensitive(); }
bool NBPayVC::isBillionShown() const { return billionView_->get_visible(); }
std::string NBPayVC::productNameText() const { return productNameL_->get_text(); }
std::string NBPayVC::moneyText() const { return moneyL_->get_text(); }
std::string NBPayVC::realMoneyText() const { return realMoneyL_->get_text(); }
std::string NBPayVC::discountText() const { return discountL_->get_text(); }
std::string NBPayVC::billionShowText() const { return billionShowL_->get_text(); }
std::string NBPayVC::couponTitle() const { return couponTitle_; }

} // namespace tolvan
