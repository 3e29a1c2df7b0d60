// The login window against the stand-in platform server under Xvfb: the forms' checks, the
// road from a login through the real-name form, the notice and the sub-account picker to the
// success values, auto-login, registration (its failure code and the screenshot only with
// the player's consent) and the SMS count-down on a clock the test drives.

#include "platformsdk/core/ShareVale.h"
#include "platformsdk/ui/LayerHost.h"
#include "platformsdk/ui/NBCountDown.h"
#include "platformsdk/ui/NBHelperButton.h"
#include "platformsdk/ui/NBLoginFormChecks.h"
#include "platformsdk/ui/NBLoginVC.h"
#include "platformsdk/ui/NorbSDK.h"
#include "platformsdk/ui/tests/support/StandInFixture.h"
#include "tools/testing/GtkTesting.h"

#include <gtest/gtest.h>
#include <glibmm/fileutils.h>
#include <glibmm/miscutils.h>

#include <memory>

using namespace tolvan;

namespace {

using Form = NBLoginFormChecks::Form;
using Step = NBLoginVC::Step;

TEST(LoginFormChecks, FirstFailedCheckInEachFormsOrder)
{
    struct Case {
        Form form;
        NBLoginFormChecks::Input input;
        const char* failure; // null: passes
    };
    const std::string phone = "1380013800a"; // any 11 characters
    const Case cases[] = {
        {Form::Phone, {"123", "", {}, false}, "请确认用户协议"},
        {Form::Phone, {"1380013800", "1", {}, true}, "请检查手机号"},
        {Form::Phone, {"138001380000", "1", {}, true}, "请检查手机号"},
        {Form::Phone, {phone, "", {}, true}, "输入验证码"},
        {Form::Phone, {phone, "1", {}, true}, nullptr},
        {Form::Password, {"abcde", "", {}, false}, "用户名不少于6位"},
        {Form::Password, {"abcdef", "", {}, false}, "请输入密码"},
        {Form::Password, {"abcdef", "p", {}, false}, "请确认用户协议"},
        {Form::Password, {"账号账号账号", "p", {}, true}, nullptr},
        {Form::Register, {"ab", "", {}, false}, "请确认用户协议"},
        {Form::Register, {"abcde", "123456", {}, true}, "用户名不少于6位"},
        {Form::Register, {"abcdef", "12345", {}, true}, "密码不能少于6位"},
        {Form::Register, {"abcdef", "123456", {}, true}, nullptr},
        {Form::Reset, {"1380013800", "123456", "1", true}, "请输入正确的手机号"},
        {Form::Reset, {phone, "12345", "1", true}, "密码不少于6位"},
        {Form::Reset, {phone, "123456", "", true}, "请输入验证码"},
        {Form::RealName, {"", "x", {}, true}, "请输入姓名"},
        {Form::RealName, {"张三", "", {}, true}, "请输入身份证号"},
        {Form::BindPhone, {"1380013800", "1", {}, false}, "请输入正确的手机号"},
        {Form::BindPhone, {"138001380000", "1", {}, false}, "请输入正确的手机号"},
        {Form::BindPhone, {phone, "", {}, false}, "请输入验证码"},
        {Form::BindPhone, {phone, "1", {}, false}, nullptr},
        {Form::UnbindPhone, {"", {}, {}, false}, "请输入验证码"},
        {Form::UnbindPhone, {"1", {}, {}, false}, nullptr},
    };
    for (const Case& c : cases) {
        auto failure = NBLoginFormChecks::firstFailure(c.form, c.input);
        EXPECT_EQ(failure.value_or("(passes)"), c.failure ? c.failure : "(passes)")
            << int(c.form) << " " << c.input.first << " / " << c.input.second;
    }
    // Emoji count two UTF-16 units: three of them make a name of six.
    EXPECT_FALSE(NBLoginFormChecks::firstFailure(Form::Password, {"😀😀😀", "p", {}, true}));
}

class LoginWindowTest : public test::StandInFixture {
protected:
    void SetUp() override
    {
        if (!openWindow(640, 480))
            GTEST_SKIP() << "no display";
        ShareVale& share = ShareVale::sharedInstance();
        share.setLoginStyle(2);
        share.setIsNotAutoLogin(false);
        share.setNoticeId(PlistValue());
    }

    void TearDown() override
    {
        NBLoginVC::closeCurrent();
        test::pumpUntil([] { return false; }, std::chrono::milliseconds(20));
        // The floating button lives on this test's window.
        NBHelperButton::destroyShared();
        LayerHost::setCurrent(nullptr);
        NBCountDown::setClock(nullptr);
    }

    NBLoginVC* open()
    {
        success.clear();
        failures.clear();
        return NBLoginVC::loadAlterLoginVCResultSuccess(
            [this](const std::string& t, const std::string& u, const std::string& s, const std::string& r) {
                success = {t, u, s, r};
            },
            [this](const std::string& m, const std::string& c) { failures.emplace_back(m, c); });
    }

    bool reach(NBLoginVC* vc, Step step)
    {
        return test::pumpUntil([&] { return NBLoginVC::current() != vc || vc->step() == step; }) &&
               NBLoginVC::current() == vc;
    }

    // From the picker: the first row chosen, the window closed.
    void chooseFirst(NBLoginVC* vc)
    {
        ASSERT_TRUE(test::pumpUntil([&] { return vc->subAccountCount() > 0; }));
        vc->chooseSubAccount(0);
        ASSERT_TRUE(test::pumpUntil([&] { return !success.empty(); }));
        EXPECT_EQ(NBLoginVC::current(), nullptr);
    }

    std::vector<std::string> success;
    std::vector<std::pair<std::string, std::string>> failures;
};

TEST_F(LoginWindowTest, PasswordLoginThroughNoticeAndPickerToTheSubAccountsValues)
{
    NBLoginVC* vc = open();
    ASSERT_TRUE(vc);
    EXPECT_EQ(vc->step(), Step::Forms);

    // A wrong password is reported and the window stays.
    vc->pwdLoginWithName("demo", "wrong");
    ASSERT_TRUE(test::pumpUntil([&] { return !failures.empty(); }));
    EXPECT_EQ(failures[0], std::make_pair(std::string("用户名或密码错误"), std::string("0")));
    EXPECT_EQ(vc->step(), Step::Forms);

    vc->pwdLoginWithName("demo", "demo123");
    ASSERT_TRUE(reach(vc, Step::Notice));
    EXPECT_EQ(vc->noticeText(), "欢迎来到游戏，祝您游戏愉快！");
    vc->closeNotice();
    EXPECT_EQ(vc->step(), Step::Picker);
    chooseFirst(vc);
    ASSERT_EQ(success.size(), 4u);
    EXPECT_EQ(success[1], "demo_1");
    EXPECT_EQ(success[2].size(), 32u);
    EXPECT_EQ(success[3], "1");
    EXPECT_EQ(ShareVale::sharedInstance().subUserName(), "demo_1");
    EXPECT_EQ(ShareVale::sharedInstance().loginStyle(), 1u);

    // Auto-login with the stored account; the notice of the same id is not shown again.
    vc = open();
    EXPECT_EQ(vc->step(), Step::LoggingIn);
    ASSERT_TRUE(reach(vc, Step::Picker));
    chooseFirst(vc);

    // The no-auto-login switch leaves the forms waiting.
    ShareVale::sharedInstance().setIsNotAutoLogin(true);
    vc = open();
    EXPECT_EQ(vc->step(), Step::Forms);
}

TEST_F(LoginWindowTest, NoticeWithStatusOneEveryTimeAndPickerRefusalBackToForms)
{
    control("scenario", R"({"replies": {"Sdkmsg/getmsg": [{"code": 1, "msg": "", "data":
        {"content": "停服维护", "status": 1, "id": 5}}], "Index/adddllog": [{"a": 0, "b": "小号已封禁"}]}})");
    ShareVale::sharedInstance().setNoticeId(PlistValue(int64_t(5)));
    NBLoginVC* vc = open();
    for (int round = 0; round < 2; ++round) {
        vc->pwdLoginWithName("demo", "demo123");
        ASSERT_TRUE(reach(vc, Step::Notice)) << round;
        vc->closeNotice();
        ASSERT_TRUE(test::pumpUntil([&] { return vc->subAccountCount() > 0; }));
        vc->chooseSubAccount(0);
        // Refused: the alert, then the forms again and nothing reported as a success.
        ASSERT_TRUE(test::pumpUntil([&] {
            vc->confirmAlert();
            return vc->step() == Step::Forms;
        }));
        EXPECT_TRUE(success.empty());
        EXPECT_EQ(ShareVale::sharedInstance().xiaohao_nickName(), "小号1");
    }
}

TEST_F(LoginWindowTest, RegistrationFailureAndRealNameFirst)
{
    NBLoginVC* vc = open();
    vc->doRegisterWithName("demo", "demo123");
    ASSERT_TRUE(test::pumpUntil([&] { return !failures.empty(); }));
    EXPECT_EQ(failures[0], std::make_pair(std::string("用户名已存在"), std::string("-8")));

    // A new account is not verified yet: the real-name form comes before the notice.
    vc->doRegisterWithName("fresh01", "secret1");
    ASSERT_TRUE(reach(vc, Step::ScreenshotQuestion));
    vc->answerScreenshotQuestion(false);
    ASSERT_TRUE(reach(vc, Step::RealName));
    EXPECT_TRUE(vc->isRealNameClosable());
    // A refused ID keeps the form; a good one goes on with the new status.
    vc->submitRealName("张三", "123");
    test::pumpUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(vc->step(), Step::RealName);
    vc->submitRealName("张三", "11010519491231002X");
    ASSERT_TRUE(reach(vc, Step::Notice));
    vc->closeNotice();
    chooseFirst(vc);
    EXPECT_EQ(success[1], "fresh01_1");
    EXPECT_EQ(success[3], "1");
}

TEST_F(LoginWindowTest, ScreenshotOnlyWithConsentIntoPictures)
{
    std::string folder = Glib::get_user_special_dir(Glib::USER_DIRECTORY_PICTURES);
    if (folder.empty())
        folder = Glib::build_filename(Glib::get_home_dir(), "Pictures");
    auto pictures = [&] {
        if (!Glib::file_test(folder, Glib::FILE_TEST_IS_DIR))
            return 0;
        Glib::Dir dir(folder);
        return int(std::distance(dir.begin(), dir.end()));
    };
    int before = pictures();
    NBLoginVC* vc = open();
    vc->doRegisterWithName("shot001", "secret1");
    ASSERT_TRUE(reach(vc, Step::ScreenshotQuestion));
    vc->answerScreenshotQuestion(true);
    EXPECT_EQ(pictures(), before + 1);
    ASSERT_TRUE(reach(vc, Step::RealName));
}

TEST_F(LoginWindowTest, SmsCountDownTitlesOnTheTestsClock)
{
    std::function<bool()> tick;
    NBCountDown::setClock([&](std::function<bool()> t) { tick = std::move(t); });
    NBLoginVC* vc = open();
    vc->getCode("1380013800"); // ten digits: refused before any request
    test::pumpUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_FALSE(tick);
    vc->getCode("13800138000");
    ASSERT_TRUE(test::pumpUntil([&] { return bool(tick); }));
    EXPECT_EQ(vc->codeButtonTitle(), "剩余30秒");
    EXPECT_FALSE(vc->isCodeButtonEnabled());
    EXPECT_TRUE(tick());
    EXPECT_EQ(vc->codeButtonTitle(), "剩余29秒");
    for (int i = 0; i < 28; ++i)
        tick();
    EXPECT_EQ(vc->codeButtonTitle(), "剩余1秒");
    EXPECT_FALSE(tick());
    EXPECT_EQ(vc->codeButtonTitle(), "重新获取");
    EXPECT_TRUE(vc->isCodeButtonEnabled());
}

TEST_F(LoginWindowTest, FacadeOpensTheWindowAndReportsIntegers)
{
    NBLoginVC::install();
    int64_t code = 0;
    NorbSDK::loadLoginViewResultSuccess(nullptr, [&](int64_t c, const std::string&) { code = c; });
    NBLoginVC* vc = NBLoginVC::current();
    ASSERT_TRUE(vc);
    vc->doRegisterWithName("demo", "x");
    ASSERT_TRUE(test::pumpUntil([&] { return code != 0; }));
    EXPECT_EQ(code, -8);
    NorbSDK::setLoginWindow(nullptr);
}

} // namespace

namespace {

// A logout in the user centre really logs out: the next login window does not sign the same
// account back in.
TEST_F(LoginWindowTest, UserCentreLogoutEndsAutoLogin)
{
    ShareVale& share = ShareVale::sharedInstance();
    share.setUserName(std::string("demo"));
    share.setPassWord(std::string("demo123"));
    share.setLoginStyle(1);
    NBHelperButton* button = NBHelperButton::shared();
    ASSERT_TRUE(button);
    std::function<void()> logout;
    button->setOpenUserCentre([&](std::function<void()> onLogout) { logout = std::move(onLogout); });
    button->touchBegan();
    button->touchEnded();
    ASSERT_TRUE(logout);
    logout();
    EXPECT_EQ(share.loginStyle(), 2u);
    EXPECT_FALSE(share.passWord().value_or("").size());
    EXPECT_EQ(open()->step(), Step::Forms);
}

} // namespace
