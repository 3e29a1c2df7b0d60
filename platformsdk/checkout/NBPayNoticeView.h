#pragma once
// The payment result panel: a rounded card with the payment's status line and two buttons,
// back to the game and on to the box app. Its owner fills the status, the error and the
// status text, sets both actions and places the card (on a dimmed cover); the panel only
// forwards the presses. The card belongs to the panel: it takes itself out of whatever
// holds it when it goes. Main thread only.

#include "platformsdk/checkout/NBPayError.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace Gtk {
class Widget;
} // namespace Gtk

namespace tolvan {

class NBPayNoticeView {
public:
    static constexpr const char* kTitle = "支付结果";
    static constexpr const char* kGameButtonText = "返回游戏";
    static constexpr const char* kBoxButtonText = "去盒子领返利";
    // The pictures beside the status line: paid, failed or cancelled (with an error), or still
    // waiting for the service's word.
    static constexpr const char* kSuccessImage = "pelo_pay_resultSuccess";
    static constexpr const char* kFailureImage = "pelo_pay_resultFailure";
    static constexpr const char* kPendingImage = "pelo_pay_resultPending";

    // (the payment's error or none, the status text).
    using Block = std::function<void(const std::optional<NBPayError>& payError, const std::string& payStatus)>;

    NBPayNoticeView();
    ~NBPayNoticeView();
    NBPayNoticeView(const NBPayNoticeView&) = delete;
    NBPayNoticeView& operator=(const NBPayNoticeView&) = delete;

    // The card, to place where the owner shows it.
    Gtk::Widget& widget();

    // The status line shown in the card (`statusL`); plain text.
    void setStatusText(const std::string& text);
    std::string statusText() const;
    // Also picks the status picture.
    void setPayError(const std::optional<NBPayError>& error);
    // A payment not confirmed yet: it still counts as failed (the error stays) until the owner
    // says otherwise, but shows no failure's picture.
    void setPending(bool pending);
    bool isPending() const { return pending_; }
    const std::optional<NBPayError>& payError() const { return payError_; }
    void setPayStatus(const std::string& status) { payStatus_ = status; }
    const std::string& payStatus() const { return payStatus_; }
    void setGoToGameBlock(Block block) { goToGameBlock_ = std::move(block); }
    void setGoToApplyBlock(Block block) { goToApplyBlock_ = std::move(block); }

    // The back-to-game button: with an action set, the card leaves its container first, then
    // the action runs; without one nothing happens.
    void doCancel();
    // The box-app button: runs its action; the card stays where it is.
    void doGo();

    // The buttons, for a press as the player's (tests, the gallery).
    Gtk::Widget& gameButton();
    Gtk::Widget& boxButton();
    // The bundle name of the status picture shown.
    const std::string& statusImage() const { return statusImage_; }

private:
    struct Widgets;
    void showStatusImage();
    std::unique_ptr<Widgets> widgets_;
    std::optional<NBPayError> payError_;
    std::string payStatus_;
    std::string statusImage_;
    bool pending_ = false;
    Block goToGameBlock_;
    Block goToApplyBlock_;
};

} // namespace tolvan
