#pragma once
// The login window: a card over the dimmed game with three forms (phone and SMS code, account
// and password, registration), and after a login the steps the service asks for: the
// real-name form when required, the operator's notice when due, the sub-account picker. A
// chosen sub-account finishes the login: success reported, floating button started, window
// closed. Failed attempts are reported as they happen and the window stays. Main thread only.

#include "platformsdk/ui/NBLoginFormChecks.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tolvan {

class LayerHost;
class NBLoginWebView;
class NBPromptCard;

class NBLoginVC {
public:
    using SuccessBlock = std::function<void(const std::string& loginTime, const std::string& userName,
                                            const std::string& sign, const std::string& rzStatus)>;
    using FailedBlock = std::function<void(const std::string& message, const std::string& code)>;

    enum class Step { Forms, LoggingIn, RealName, Notice, Picker, ScreenshotQuestion, Closed };

    // Opens the window on the SDK's top window; null when none is installed. A window still
    // open is replaced.
    static NBLoginVC* loadAlterLoginVCResultSuccess(SuccessBlock success, FailedBlock failed);
    // The open window, or null.
    static NBLoginVC* current();
    // Makes this window the facade's login window.
    static void install();
    // Closes an open window without a login (the host going away).
    static void closeCurrent();

    // The forms' submit actions: the form's checks first (their failure is answered and
    // shown), then the request.
    std::optional<std::string> submit(NBLoginFormChecks::Form form, const NBLoginFormChecks::Input& input);
    void phoneLoginWithNumber(const std::string& phone, const std::string& code);
    void pwdLoginWithName(const std::string& name, const std::string& pwd);
    void doRegisterWithName(const std::string& name, const std::string& pwd);
    // The SMS-code button of the phone form (or, with `reset`, of the reset form).
    void getCode(const std::string& phone, bool reset = false);
    std::string codeButtonTitle(bool reset = false) const;
    bool isCodeButtonEnabled(bool reset = false) const;

    // Tabs 0 to 2; a tap on the selected one changes nothing.
    void selectTab(int index);
    int selectedTab() const;

    // Steps after a login.
    Step step() const;
    std::string noticeText() const;
    void closeNotice();
    void closeRealName();
    void submitRealName(const std::string& name, const std::string& idNumber);
    bool isRealNameClosable() const;
    size_t subAccountCount() const;
    void chooseSubAccount(size_t row);
    // The registration screenshot: saved into Pictures only when the player agrees.
    void answerScreenshotQuestion(bool save);
    // The password-reset form over the card.
    void forgetPwd();
    void closeReset();
    bool isResetShown() const;
    // "确定" on the picker's refusal alert: back to the forms.
    void confirmAlert();

    // The forms' agreement links: tag 10 the user agreement, any other the privacy policy.
    void goToWebVc(int tag);
    // Lays the in-window web page over the card with the title and address.
    void goToProtocalVcWithName(const std::string& name, const std::string& url);
    // The real-name form's details link and reward button.
    void showDetail();
    void doReceive();
    // The in-window web page standing now, or null.
    NBLoginWebView* webView() const;
    void closeWebView();

    // The picker's add button: a prompt for the new sub-account's name.
    void addSub();
    void addSubNameWithName(const std::string& name);
    NBPromptCard* prompt() const;

    ~NBLoginVC();

private:
    NBLoginVC(LayerHost& host, SuccessBlock success, FailedBlock failed);
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace tolvan
