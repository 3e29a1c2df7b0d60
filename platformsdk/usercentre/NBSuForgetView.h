#pragma once
// The password reset form of the account home: phone, new password (with an eye toggle) and
// an SMS code (type "5"). The service's answer is toasted; a reset closes the form half a
// second later. The stored account is left as it is.

#include "platformsdk/usercentre/NBSuFormView.h"

namespace tolvan {

class NBSuForgetView : public NBSuFormView {
public:
    static constexpr int kCloseDelayMs = 500;

    explicit NBSuForgetView(Page& host);

    void doSendCode();
    void doCommit() override;
    // The eye button: the password in clear or masked.
    void showPwdOrHide();
    bool isPasswordShown() const;

private:
    Gtk::Entry* pwdF_ = nullptr;
};

} // namespace tolvan
