#pragma once
// The checkout "充值中心": one in-game order paid with a pay way the platform offers for this
// game and player. It fetches the pay ways, lets the player pick one, switch the subsidy
// discount on and choose a discount coupon, shows the amount due, places the order and
// carries the payment out: a balance the service settles at once, the app payment client
// through the payment bridge, or the web payment page. Success is what the service confirms
// for this order. The outcome reaches the game through the order's two callbacks; a failed
// attempt leaves the page open for another. What becomes of each order, and when the game
// hears of it, is the order book's word (NBCheckoutOrders); the page shows the order and
// reports the player's actions. One at a time, on the SDK's top window, main thread only.

#include "platformsdk/checkout/NBCheckoutOrder.h"
#include "platformsdk/checkout/NBCheckoutOrders.h"
#include "platformsdk/checkout/NBPayBalances.h"
#include "platformsdk/checkout/NBPayCell.h"
#include "platformsdk/ui/NBDecimal.h"
#include "platformsdk/ui/Page.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Gtk {
class Button;
class Label;
class ListBox;
class Widget;
} // namespace Gtk

namespace tolvan {

class NBCouponsModel;
class NBCouponsVC;
class NBPayNoticeView;
class NBPayPolling;
class NBWebPayVC;
struct NBPayError;
struct NBPayWay;

class NBPayVC : public Page {
public:
    static constexpr const char* kPayWaysPath = "PayBillion/getPayWayios";
    static constexpr const char* kCancelledText = NBCheckoutOrders::kCancelledText;
    // A new order refused while another's payment is under way: the toast, and the message of
    // the new order's failure.
    static constexpr const char* kBusyText = NBCheckoutOrders::kBusyText;
    static constexpr const char* kNoAccountText = NBCheckoutOrders::kNoAccountText;
    // Where the pay ways would be when they could not be had, and the way to ask again.
    static constexpr const char* kPayWaysFailedText = "支付方式加载失败";
    static constexpr const char* kRetryText = "重新加载";
    // The picture beside the title.
    static constexpr const char* kTitleImage = "pelo_pay_titleIcon";

    // Opens the checkout for an order; false (the toast "金额格式异常", no callback) when
    // the amount is not a number, or when no top window is installed. A checkout still open
    // goes first, and its order hears its settling answer (a cancel unless a result shows)
    // before this one opens; but while any order's payment is under way (its checkout open or
    // left) this order is refused: false, the toast kBusyText, and its failure callback
    // (kBusyText, "1") once, from the main loop; and so, with kNoAccountText, while nobody is
    // logged in.
    static bool loadToPayVCWithroleid(const std::string& roleId, const std::string& serverId,
                                      const std::string& money, const std::string& cpExtend,
                                      const std::string& productName, const std::string& productDesc,
                                      NBCheckoutOrder::SuccessBlock success, NBCheckoutOrder::FailedBlock faild);
    // The open checkout, or null.
    static NBPayVC* current();
    // Makes this checkout the facade's.
    static void install();
    // Takes every checkout down without a word to the game, payments still being asked about
    // included (the host going away).
    static void closeCurrent();

    ~NBPayVC() override;

    // The page's actions.
    void selectRow(size_t row);
    void doBillionBtnClick();
    void goToCoupons();
    void doPay();
    // Leaves the page (the back item).
    void popAction() override;

    // What the page shows.
    // The pay-way request has been answered (or has failed).
    bool hasPayWayReply() const { return replied_; }
    // The pay ways could not be had: the page says so and offers to ask again.
    bool isPayWaysFailureShown() const;
    // Asks for the pay ways again (the failure's button).
    void reloadPayWays();
    size_t rowCount() const { return cells_.size(); }
    const NBPayCell& cell(size_t row) const { return *cells_.at(row); }
    // The pay-way code of a row; 0 outside the list.
    unsigned codeAt(size_t row) const;
    int selectedIndex() const { return selectedIndex_; }
    unsigned payStyle() const { return payStyle_; }
    bool isPayEnabled() const;
    bool isBillionShown() const;
    bool isBillionSelected() const { return billionSelected_; }
    std::string productNameText() const;
    // The struck-through price.
    std::string moneyText() const;
    std::string realMoneyText() const;
    std::string discountText() const;
    std::string billionShowText() const;
    std::string couponTitle() const;
    NBCouponsVC* coupons() const { return coupons_.get(); }
    // The result view while it is shown, else null.
    NBPayNoticeView* noticeView() const;
    // The order the page shows.
    NBCheckoutOrders::Id orderId() const { return orderId_; }
    // The asking about this order's payment (an idle one before and after it).
    static NBPayPolling& polling(NBCheckoutOrders::Id id);
    NBPayPolling& polling() { return polling(orderId_); }

private:
    friend class NBCheckoutScreens;
    explicit NBPayVC(NBCheckoutOrders::Id orderId);
    void build();
    void initUI();
    void loadData();
    void payWaysArrived(const PlistValue& reply);
    void setPayViewWithPayStyle(unsigned code, bool isSupprotBillion);
    void chooseCoupon(const NBCouponsModel& model);
    void closeCoupons();
    // The amount due as the pay way shows it.
    std::string dueText() const;
    void setCouponTitle(const std::string& title, const char* colour);
    void setBillionSelected(bool selected);
    const PlistValue* selectedRow() const;

    struct Order;
    Order orderValues(bool withOrderNumber) const;
    // The order request of the way chosen; its answer goes to the order book under this
    // page's order, whether the page is still there or not.
    void sendOrder(NBCheckoutOrders::Attempt attempt);
    void payFromBalance(const NBPayWay& way, NBCheckoutOrders::Attempt attempt);
    void goToAlipayAppPayWithUrl(const std::string& path, NBCheckoutOrders::Attempt attempt);
    void goToGFWxPayWithUrl(const std::string& path, NBCheckoutOrders::Attempt attempt);
    // 立即支付 and whatever changes what is due (the ways, the subsidy, the vouchers).
    void setChoosable(bool choosable);
    void openWebPage(const std::string& url);
    void closeWebPage();
    // Puts the result view up over the whole checkout.
    void showResult(const NBCheckoutOrders::Result& result);
    // The page goes from the screen at once; it takes no more input.
    void takeDown();
    void scrollToRow(size_t index);
    void showPayWaysFailure(bool shown);
    // The result view's way to the box app, once the book has let the page go.
    static void openBoxApp();

    // Guards of callbacks that hold the page weakly: they only change what it shows.
    template<typename F> auto weakly(F action);

    Gtk::Label* productNameL_ = nullptr;
    Gtk::Label* moneyL_ = nullptr;
    Gtk::Label* realMoneyL_ = nullptr;
    Gtk::Label* discountL_ = nullptr;
    Gtk::Widget* billionView_ = nullptr;
    Gtk::Button* billionBtn_ = nullptr;
    Gtk::Label* billionShowL_ = nullptr;
    Gtk::Button* couponBtn_ = nullptr;
    Gtk::Button* payBtn_ = nullptr;
    Gtk::ListBox* tableView_ = nullptr;
    Gtk::Widget* payWaysFailure_ = nullptr;

    std::vector<PlistValue> dataSource_;
    std::vector<std::unique_ptr<NBPayCell>> cells_;
    bool replied_ = false;
    int selectedIndex_ = -1;
    unsigned payStyle_ = 0;
    NBPayBalances balances_;
    NBDecimal discount_;
    NBDecimal billionDiscount_;
    NBDecimal finalDiscount_;
    bool billionSelected_ = false;
    bool isBillionSupportCoupon_ = false;
    bool isShowCoupon_ = true;
    std::string couponTitle_;
    const NBCheckoutOrders::Id orderId_;
    std::unique_ptr<NBCouponsVC> coupons_;
    std::unique_ptr<NBPayNoticeView> noticeView_;
    bool noticeShown_ = false;
    std::shared_ptr<NBPayVC*> self_;
};

} // namespace tolvan
