#pragma once
// The platform-coin top-up page "平台币充值": six preset amounts or one typed in, app payment
// (through the payment bridge) or WeChat web payment (through the web payment page), and the
// coin balance refreshed from the service when the page opens and after a payment. Amounts
// are exact decimals: what the player typed is what is sent. Main thread only.

#include "platform/PlistValue.h"
#include "platformsdk/ui/Page.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tolvan {

class NBSuPtbVC : public Page {
public:
    static constexpr const char* kTitle = "平台币充值";
    static constexpr const char* kInvalidAmount = "请输入有效金额";
    static constexpr const char* kWeChatTitle = "微信支付";
    static constexpr const char* kSelectedBorder = "#6137E7";
    static constexpr const char* kWaySelectedImage = "pelo_pay_btnSelectedBg.png";
    static constexpr const char* kWayNormalImage = "pelo_pay_btnNormalBg.png";
    static constexpr int kFirstPriceTag = 10;
    static constexpr std::array<const char*, 6> kPrices{"10", "30", "50", "100", "500", "1000"};

    enum class PayWay { Alipay, WeChat };

    NBSuPtbVC();
    ~NBSuPtbVC() override;

    // Set before the page is shown: "avatar" (image address) and "money" (coin balance).
    void setDataDic(const PlistValue& dataDic);
    // Gets the new balance after each refresh.
    void setDoRefreshBlock(std::function<void(const std::string& balance)> block) { doRefreshBlock_ = std::move(block); }

    // The controls' actions.
    void doSelectedPriceBtn(int tag);
    void textFieldDidBeginEditing();
    void payTypeBtnClick(PayWay way);
    void doPay();

    // Asks the service for the balance (on the next turn of the main loop).
    void paySuccess();

    // The amount a typed text stands for, as sent: digits with at most one point and two
    // decimals, above zero; empty for anything else.
    static std::optional<std::string> customAmount(const std::string& text);

    // State, for the owner and tests.
    const std::string& money() const { return money_; }
    std::optional<int> selectedPriceTag() const { return priceTag_; }
    PayWay payWay() const { return nowWay_; }
    std::string balanceText() const;
    std::string userNameText() const;
    std::string priceBorderColor(int tag) const;
    const std::string& wayIconName(PayWay way) const;
    void setCustomText(const std::string& text);
    // The controls, for a press as the player's.
    Gtk::Widget& priceButton(int tag);
    Gtk::Widget& wayButton(PayWay way);
    Gtk::Widget& payButton();
    Gtk::Entry& priceField();

private:
    struct Widgets;
    void initUI();
    void doCheckPtb();
    void setPriceBorder(int tag, bool selected);
    void startAlipay(const std::string& money);
    void startWeChat(const std::string& money);
    // A refused order or no answer: the progress card goes and the reason is shown.
    std::function<void(const PlistValue& message)> orderFailed();

    PlistValue dataDic_;
    std::function<void(const std::string&)> doRefreshBlock_;
    std::string money_;
    std::optional<int> priceTag_;
    PayWay nowWay_ = PayWay::Alipay;
    std::array<std::string, 2> wayIcons_;
    std::unique_ptr<Widgets> widgets_;
    // Callbacks of requests and payments hold the page through this, weakly.
    std::shared_ptr<NBSuPtbVC*> self_;
};

} // namespace tolvan
