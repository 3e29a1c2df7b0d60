// The login window against the stand-in platform server under Xvfb: the forms' checks, the
// road from a login through the real-name form, the notice and the sub-account picker to the
// success values, auto-login, registration (its failure code and the screenshot only with
// the player's consent), the SMS count-down on a clock the test drives, and double clicks on
// its buttons and picker rows, each sending its request once.

#include "base/Base64.h"
#include "platformsdk/core/ShareVale.h"
#include "platformsdk/ui/LayerHost.h"
#include "platformsdk/ui/LoadStateView.h"
#include "platformsdk/ui/NBCountDown.h"
#include "platformsdk/ui/NBHelperButton.h"
#include "platformsdk/ui/NBLoginFormChecks.h"
#include "platformsdk/ui/NBLoginVC.h"
#include "platformsdk/ui/NBLoginWebView.h"
#include "platformsdk/ui/NBPasswordEye.h"
#include "platformsdk/ui/NBPromptCard.h"
#include "platformsdk/ui/NBUrlOpener.h"
#include "platformsdk/ui/NBWebImage.h"
#include "platformsdk/ui/NBWebPage.h"
#include "platformsdk/core/NBEndpointTable.h"
#include "platformsdk/ui/NorbSDK.h"
#include "platformsdk/ui/tests/support/BusyGame.h"
#include "platformsdk/ui/tests/support/Pointer.h"
#include "platformsdk/ui/tests/support/ShownWidgets.h"
#include "platformsdk/ui/tests/support/StandInFixture.h"
#include "platformsdk/ui/tests/support/WindowPixels.h"
#include "tools/testing/GtkTesting.h"

#include <gtest/gtest.h>
#include <glib/gstdio.h>
#include <glibmm/fileutils.h>
#include <glibmm/miscutils.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/settings.h>
#include <gtkmm/window.h>
#include <gdkmm/pixbuf.h>

#include <algorithm>
#include <cstdlib>

#include <memory>

#include <unistd.h>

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
        successes = 0;
        return NBLoginVC::loadAlterLoginVCResultSuccess(
            [this](const std::string& t, const std::string& u, const std::string& s, const std::string& r) {
                success = {t, u, s, r};
                ++successes;
            },
            [this](const std::string& m, const std::string& c) { failures.emplace_back(m, c); });
    }

    bool reach(NBLoginVC* vc, Step step)
    {
        return test::pumpUntil([&] { return NBLoginVC::current() != vc || vc->step() == step; }) &&
               NBLoginVC::current() == vc;
    }

    // The window closed and deleted: its layer has left the host, and its answers go nowhere.
    bool loginWindowGone() const
    {
        const auto layers = window.host->layers();
        return NBLoginVC::current() == nullptr &&
               std::none_of(layers.begin(), layers.end(), [](Gtk::Widget* w) { return w->get_name() == "NBLoginVC"; });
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
    // How often the game heard of a login.
    int successes = 0;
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

// A double click on a sub-account row records one login and the game hears of it once, the
// second click fast or slow; a recording lost in transport leaves the row to be tapped again.
TEST_F(LoginWindowTest, DoubleClickOnAPickerRowLogsInOnce)
{
    auto pickerRow = [&](NBLoginVC* vc) -> Gtk::Widget* {
        if (!reach(vc, Step::Notice))
            return nullptr;
        vc->closeNotice();
        if (!test::pumpUntil([&] { return vc->subAccountCount() > 0; }))
            return nullptr;
        return test::findShown(*window.overlay, [](Gtk::Widget& w) {
            auto* button = dynamic_cast<Gtk::Button*>(&w);
            return button && button->get_label().find("小号1") == 0;
        });
    };
    auto fresh = [&] {
        control("reset");
        // Logged out, with the notice due: the same road each time.
        ShareVale::sharedInstance().setLoginStyle(2);
        ShareVale::sharedInstance().setNoticeId(PlistValue());
    };
    test::Pointer pointer(*window.overlay);
    for (unsigned gap : {80u, 150u}) {
        SCOPED_TRACE(gap);
        fresh();
        // The service answers after both clicks, as a slow one does: only once the test lets
        // it. A second request would have gone with the second click, before the answers.
        holdAnswers("Index/adddllog", R"({"a": 1, "b": ""})", 2);
        NBLoginVC* vc = open();
        vc->pwdLoginWithName("demo", "demo123");
        Gtk::Widget* row = pickerRow(vc);
        ASSERT_NE(row, nullptr);
        ASSERT_TRUE(pointer.doubleClickOn(*row, gap));
        release("Index/adddllog");
        // Nor does the game hear of it twice: the window closes on the answer, and once it is
        // gone no answer reaches the game.
        ASSERT_TRUE(test::pumpUntil([&] { return successes > 0 && loginWindowGone(); }));
        EXPECT_EQ(successes, 1);
        EXPECT_EQ(requestsTo("Index/adddllog"), 1u);
        EXPECT_EQ(NBLoginVC::current(), nullptr);
    }

    fresh();
    control("script", R"({"path": "Index/adddllog", "reply": {"json": {"a": 0}, "status": 502}})");
    NBLoginVC* vc = open();
    vc->pwdLoginWithName("demo", "demo123");
    Gtk::Widget* row = pickerRow(vc);
    ASSERT_NE(row, nullptr);
    ASSERT_TRUE(pointer.clickOn(*row));
    ASSERT_TRUE(test::pumpUntil([&] { return toasted("服务器错误"); }));
    EXPECT_EQ(requestsTo("Index/adddllog"), 1u);
    EXPECT_EQ(successes, 0);
    EXPECT_EQ(vc->step(), Step::Picker);
    ASSERT_TRUE(pointer.clickOn(*row));
    ASSERT_TRUE(test::pumpUntil([&] { return successes > 0; }));
    test::pumpUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(successes, 1);
    EXPECT_EQ(requestsTo("Index/adddllog"), 2u);
}

// The window's other buttons that send a request: a double click sends it once while the
// service has not answered, and a refusal leaves the button to be pressed again.
TEST_F(LoginWindowTest, DoubleClicksOnTheWindowsButtonsSendOnceAndARefusalGivesThemBack)
{
    auto shownEntry = [&](Gtk::Widget& root, const char* placeholder) {
        return dynamic_cast<Gtk::Entry*>(test::findShown(root, [&](Gtk::Widget& w) {
            auto* entry = dynamic_cast<Gtk::Entry*>(&w);
            return entry && entry->get_placeholder_text() == placeholder;
        }));
    };
    auto named = [&](const char* name) {
        return test::findShown(*window.overlay, [&](Gtk::Widget& w) { return w.get_name() == name; });
    };
    struct Case {
        const char* name;
        int tab;
        // Brings the window to the button: true when it is there.
        std::function<bool(NBLoginVC*)> reach;
        // The card holding the fields and the button, by name (null: the whole window).
        const char* card;
        std::vector<std::pair<const char*, const char*>> fields;
        const char* button;
        const char* path;
        const char* refusal;
    };
    const Case cases[] = {
        {"password login", 1, nullptr, nullptr, {{"请输入账号", "demoplayer"}, {"请输入密码", "wrong1"}}, "登录",
         "login/dologin", R"({"z": 0, "x": "用户名或密码错误"})"},
        {"phone login", 0, nullptr, nullptr, {{"请输入手机号", "13800138000"}, {"请输入验证码", "0000"}}, "登录",
         "Login/telregister", R"({"z": 0, "x": "验证码错误"})"},
        {"SMS code", 0, nullptr, nullptr, {{"请输入手机号", "13800138000"}}, "获取验证码", "Sdkhome/yzm",
         R"({"a": 0, "b": "发送太频繁"})"},
        {"registration", 2, nullptr, nullptr, {{"请输入账号", "twice01"}, {"请设置密码", "secret1"}}, "注册并登录",
         "login/register", R"({"z": 0, "d": "用户名已存在"})"},
        {"password reset", 1, [](NBLoginVC* vc) { vc->forgetPwd(); return true; }, "NBSuForgetView",
         {{"请输入手机号", "13800138000"}, {"请输入新密码", "secret1"}, {"请输入验证码", "1234"}}, "确定",
         "Sdkhome/forgetpassword", R"({"a": 0, "b": "验证码错误"})"},
        {"reset code", 1, [](NBLoginVC* vc) { vc->forgetPwd(); return true; }, "NBSuForgetView",
         {{"请输入手机号", "13800138000"}}, "获取验证码", "Sdkhome/yzm", R"({"a": 0, "b": "发送太频繁"})"},
        {"real name", 2,
         [&](NBLoginVC* vc) {
             vc->doRegisterWithName("twice02", "secret1");
             if (!reach(vc, Step::ScreenshotQuestion))
                 return false;
             vc->answerScreenshotQuestion(false);
             return reach(vc, Step::RealName);
         },
         "NBLoginRzView", {{"请输入真实姓名", "张三"}, {"请输入身份证号", "11010519491231002X"}}, "提交认证",
         "login/idcheck", R"({"z": 0, "b": "身份证号码有误"})"},
    };
    test::Pointer pointer(*window.overlay);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        control("reset");
        ShareVale::sharedInstance().setLoginStyle(2);
        NBLoginVC* vc = open();
        vc->selectTab(c.tab);
        ASSERT_TRUE(!c.reach || c.reach(vc));
        test::pumpUntil([] { return false; }, std::chrono::milliseconds(300));
        Gtk::Widget* card = c.card ? named(c.card) : window.overlay;
        ASSERT_NE(card, nullptr);
        for (const auto& [placeholder, text] : c.fields) {
            Gtk::Entry* field = shownEntry(*card, placeholder);
            ASSERT_NE(field, nullptr) << placeholder;
            field->set_text(text);
        }
        // The service answers after both clicks, as a slow one does: only once the test lets
        // it. The refusal is seen by its toast, which an earlier case's must not stand in for.
        const std::string refused = refusalText(c.refusal);
        ASSERT_TRUE(test::pumpUntil([&] { return !toasted(refused); }));
        holdAnswers(c.path, c.refusal, 2);
        Gtk::Widget* button = test::shownButton(*card, c.button);
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(pointer.doubleClickOn(*button, 150));
        release(c.path);
        ASSERT_TRUE(test::pumpUntil([&] { return toasted(refused); }));
        EXPECT_EQ(requestsTo(c.path), 1u);
        // Refused: pressed again, it asks again.
        ASSERT_TRUE(pointer.clickOn(*button));
        test::pumpUntil([&] { return requestsTo(c.path) >= 2; }, std::chrono::seconds(5));
        EXPECT_EQ(requestsTo(c.path), 2u);
        NBLoginVC::closeCurrent();
        test::pumpUntil([] { return false; }, std::chrono::milliseconds(500));
    }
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

// A notice of many paragraphs while the game draws behind the login window: the player turns
// the wheel over it until its last line shows inside the window, then closes it.
TEST_F(LoginWindowTest, LongNoticeIsReadToItsEndWhileTheGameDraws)
{
    std::string content;
    for (int i = 1; i <= 60; ++i) {
        content += "第" + std::to_string(i) + "条：尊敬的玩家，本次维护的内容如下，请您知悉。\\n";
    }
    // Its last line: a bar of full blocks, a run of dark pixels that no other line draws.
    content += "██████████████";
    control("script", R"({"path": "Sdkmsg/getmsg", "reply": {"json": {"code": 1, "msg": "", "data":
        {"content": ")" + content + R"(", "status": 1, "id": 9}}}})");
    test::BusyGame game;
    test::Pointer pointer(*window.overlay);
    NBLoginVC* vc = open();
    vc->pwdLoginWithName("demo", "demo123");
    ASSERT_TRUE(reach(vc, Step::Notice));
    Gtk::Widget* notice =
        test::findShown(*window.overlay, [](Gtk::Widget& w) { return w.get_name() == "NBNoticeVC"; });
    ASSERT_NE(notice, nullptr);
    Gtk::Widget* close = test::shownButton(*notice, "关闭");
    ASSERT_NE(close, nullptr);
    auto endShown = [&] { return test::WindowPixels::longestDarkRun(*notice) >= 100; };
    test::pumpUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_FALSE(endShown());

    // Over the text: the middle of the notice's part of the window, above its close button.
    int left = 0;
    int top = 0;
    int closeTop = 0;
    ASSERT_TRUE(notice->translate_coordinates(*window.overlay, 0, 0, left, top));
    ASSERT_TRUE(close->translate_coordinates(*window.overlay, 0, 0, left, closeTop));
    const int x = left + close->get_allocated_width() / 2;
    const int y = (std::max(top, 0) + std::min(closeTop, window.overlay->get_allocated_height())) / 2;
    for (int turn = 0; turn < 120 && !endShown(); ++turn) {
        pointer.wheel(x, y, 1);
    }
    EXPECT_TRUE(endShown());
    ASSERT_TRUE(pointer.clickOn(*close));
    EXPECT_TRUE(reach(vc, Step::Picker));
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

TEST_F(LoginWindowTest, ScreenshotOnlyWithConsentIntoThePicturesFolderWithThePasswordShown)
{
    std::string folder = Glib::build_filename(Glib::get_tmp_dir(), "tolvan-pictures-" + std::to_string(getpid()));
    setenv("TOLVAN_PICTURES", folder.c_str(), 1);
    auto pictures = [&] {
        std::vector<std::string> names;
        if (Glib::file_test(folder, Glib::FILE_TEST_IS_DIR)) {
            Glib::Dir dir(folder);
            names.assign(dir.begin(), dir.end());
        }
        return names;
    };
    NBLoginVC* vc = open();
    vc->selectTab(2);
    vc->doRegisterWithName("shot001", "secret1");
    ASSERT_TRUE(reach(vc, Step::ScreenshotQuestion));
    vc->answerScreenshotQuestion(false);
    EXPECT_TRUE(pictures().empty());
    ASSERT_TRUE(reach(vc, Step::RealName));
    vc->closeRealName();
    ASSERT_TRUE(reach(vc, Step::Notice));

    vc = open();
    vc->selectTab(2);
    test::pumpUntil([] { return false; }, std::chrono::milliseconds(100));
    auto* field = dynamic_cast<Gtk::Entry*>(test::findShown(*window.overlay, [](Gtk::Widget& w) {
        auto* entry = dynamic_cast<Gtk::Entry*>(&w);
        return entry && entry->get_placeholder_text() == "请设置密码";
    }));
    ASSERT_NE(field, nullptr);
    field->set_text("secret1");
    // No text cursor in the pictures compared below.
    static_cast<Gtk::Window*>(field->get_toplevel())->unset_focus();
    vc->doRegisterWithName("shot002", "secret1");
    ASSERT_TRUE(reach(vc, Step::ScreenshotQuestion));
    vc->answerScreenshotQuestion(true);
    // The field is masked again after the picture.
    EXPECT_FALSE(field->get_visibility());
    auto names = pictures();
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0].rfind("register-", 0), 0u);
    auto saved = Gdk::Pixbuf::create_from_file(Glib::build_filename(folder, names[0]));

    // The picture is the card with the password in clear: its field looks as the field does on
    // the screen when shown, not as when masked.
    Gtk::Widget* card = test::findShown(*window.overlay, [](Gtk::Widget& w) { return w.get_name() == "loginView"; });
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(saved->get_width(), card->get_allocated_width());
    int fieldX = 0;
    int fieldY = 0;
    ASSERT_TRUE(field->translate_coordinates(*card, 0, 0, fieldX, fieldY));
    auto fieldOnScreen = [&](bool shown) {
        field->set_visibility(shown);
        EXPECT_TRUE(test::WindowPixels::drawn(*field));
        std::vector<test::Rgb> pixels;
        for (int y = 2; y < field->get_allocated_height() - 2; ++y)
            for (int x = 2; x < field->get_allocated_width() - 30; ++x)
                pixels.push_back(test::WindowPixels::at(*field, x, y));
        return pixels;
    };
    auto differing = [&](const std::vector<test::Rgb>& screen) {
        int count = 0;
        size_t i = 0;
        for (int y = 2; y < field->get_allocated_height() - 2; ++y) {
            for (int x = 2; x < field->get_allocated_width() - 30; ++x, ++i) {
                const guint8* p = saved->get_pixels() + (fieldY + y) * saved->get_rowstride() +
                                  (fieldX + x) * saved->get_n_channels();
                count += std::abs(p[0] - screen[i].r) + std::abs(p[1] - screen[i].g) + std::abs(p[2] - screen[i].b) > 30;
            }
        }
        return count;
    };
    int clear = differing(fieldOnScreen(true));
    int masked = differing(fieldOnScreen(false));
    EXPECT_LT(clear, 10);
    EXPECT_GT(masked, 40);
    ASSERT_TRUE(reach(vc, Step::RealName));
    unsetenv("TOLVAN_PICTURES");
    g_remove(Glib::build_filename(folder, names[0]).c_str());
    g_rmdir(folder.c_str());
}

// The pixels of a tab that take the accent colour (a blue well above its red).
int accentPixels(Gtk::Widget& tab)
{
    return test::WindowPixels::count(tab, [](test::Rgb p) { return p.b > p.r + 60 && p.b > p.g + 40; });
}

TEST_F(LoginWindowTest, TabsAnswerThePointerAndShowWhichIsChosen)
{
    NBLoginVC* vc = open();
    test::Pointer pointer(*window.overlay);
    test::pumpUntil([] { return false; }, std::chrono::milliseconds(300));
    const char* titles[] = {"手机登录", "账号登录", "快速注册"};
    for (int chosen : {1, 2, 0}) {
        Gtk::Widget* tab = test::shownButton(*window.overlay, titles[chosen]);
        ASSERT_NE(tab, nullptr) << titles[chosen];
        ASSERT_TRUE(pointer.clickOn(*tab));
        EXPECT_EQ(vc->selectedTab(), chosen);
        test::pumpUntil([] { return false; }, std::chrono::milliseconds(400));
        // The chosen title and its underline take the accent colour; the others have none.
        for (int i = 0; i < 3; ++i) {
            Gtk::Widget* other = test::shownButton(*window.overlay, titles[i]);
            ASSERT_NE(other, nullptr);
            Gtk::Widget& column = i == chosen ? *other->get_parent() : *other;
            if (i == chosen) {
                EXPECT_GT(accentPixels(column), 20) << titles[i];
            } else {
                EXPECT_EQ(accentPixels(*other), 0) << titles[i] << " while " << titles[chosen] << " is chosen";
            }
        }
    }
}

TEST_F(LoginWindowTest, AgreementLinksOpenTheirPagesInTheWindow)
{
    NBLoginVC* vc = open();
    test::Pointer pointer(*window.overlay);
    test::pumpUntil([] { return false; }, std::chrono::milliseconds(300));
    struct Link {
        int tab;
        const char* title;
        const char* path;
    };
    for (const Link& link : {Link{0, "用户协议", "Agreement/xieyi"}, Link{2, "隐私协议", "User/yinsi"}}) {
        vc->selectTab(link.tab);
        test::pumpUntil([] { return false; }, std::chrono::milliseconds(300));
        Gtk::Widget* button = test::shownButton(*window.overlay, link.title);
        ASSERT_NE(button, nullptr) << link.title;
        ASSERT_TRUE(pointer.clickOn(*button));
        ASSERT_NE(vc->webView(), nullptr) << link.title;
        EXPECT_EQ(vc->webView()->name(), link.title);
        EXPECT_EQ(vc->webView()->url(), NBEndpointTable::baseUrl() + link.path);
        ASSERT_TRUE(test::pumpUntil([&] { return vc->webView()->web().documentTitle() == link.title; }));
        EXPECT_EQ(requestsTo(link.path), 1u);
        // Its back button takes the page away and leaves the form as it was.
        Gtk::Widget* back = test::shownButton(vc->webView()->widget(), "返回");
        ASSERT_NE(back, nullptr);
        ASSERT_TRUE(pointer.clickOn(*back));
        ASSERT_TRUE(test::pumpUntil([&] { return vc->webView() == nullptr; }));
        EXPECT_EQ(vc->step(), Step::Forms);
        EXPECT_EQ(vc->selectedTab(), link.tab);
    }
}

TEST_F(LoginWindowTest, EyeButtonsShowAndMaskThePasswordsOfRegistrationAndReset)
{
    NBLoginVC* vc = open();
    test::Pointer pointer(*window.overlay);
    auto clickEye = [&](Gtk::Entry& field) {
        Gdk::Rectangle icon = field.get_icon_area(Gtk::ENTRY_ICON_SECONDARY);
        int x = 0;
        int y = 0;
        ASSERT_GT(icon.get_width(), 0);
        ASSERT_TRUE(field.translate_coordinates(*field.get_toplevel(), icon.get_x() + icon.get_width() / 2,
                                                icon.get_y() + icon.get_height() / 2, x, y));
        pointer.click(x, y);
    };
    auto shownField = [&](const char* placeholder) {
        return dynamic_cast<Gtk::Entry*>(test::findShown(*window.overlay, [&](Gtk::Widget& w) {
            auto* entry = dynamic_cast<Gtk::Entry*>(&w);
            return entry && entry->get_placeholder_text() == placeholder;
        }));
    };
    vc->selectTab(2);
    vc->forgetPwd();
    test::pumpUntil([] { return false; }, std::chrono::milliseconds(300));
    for (const char* placeholder : {"请输入新密码"}) {
        Gtk::Entry* field = shownField(placeholder);
        ASSERT_NE(field, nullptr) << placeholder;
        EXPECT_FALSE(field->get_visibility());
        clickEye(*field);
        EXPECT_TRUE(field->get_visibility()) << placeholder;
        clickEye(*field);
        EXPECT_FALSE(field->get_visibility()) << placeholder;
    }
    vc->closeReset();
    test::pumpUntil([] { return false; }, std::chrono::milliseconds(200));
    Gtk::Entry* field = shownField("请设置密码");
    ASSERT_NE(field, nullptr);
    EXPECT_FALSE(field->get_visibility());
    clickEye(*field);
    EXPECT_TRUE(field->get_visibility());
    clickEye(*field);
    EXPECT_FALSE(field->get_visibility());
}

TEST_F(LoginWindowTest, PickerShowsTheHeadImageAndAddsASubAccount)
{
    // The head image is fetched, not taken from an earlier test's cache.
    NBWebImage::clearCache();
    NBLoginVC* vc = open();
    test::Pointer pointer(*window.overlay);
    vc->pwdLoginWithName("demo", "demo123");
    ASSERT_TRUE(reach(vc, Step::Notice));
    vc->closeNotice();
    ASSERT_TRUE(test::pumpUntil([&] { return vc->subAccountCount() == 1; }));
    // The reply's head image replaces the placeholder.
    auto* head = dynamic_cast<Gtk::Image*>(
        test::findShown(*window.overlay, [](Gtk::Widget& w) { return w.get_name() == "NBSubView.iconView"; }));
    ASSERT_NE(head, nullptr);
    ASSERT_TRUE(test::pumpUntil([&] { return requestsTo("Public/head.png") == 1; }));
    ASSERT_TRUE(test::pumpUntil([&] {
        return test::WindowPixels::count(*head, [](test::Rgb p) { return p.r > 230 && p.g > 110 && p.g < 170 && p.b < 40; }) > 100;
    }));

    struct Case {
        const char* name;
        size_t rows; // after the answer
        bool sent;
    };
    const Case cases[] = {{"", 1, false}, {"九个字的名字太长了", 1, false}, {"八个字的新小号名", 2, true}};
    for (const Case& c : cases) {
        Gtk::Widget* add = test::shownButton(*window.overlay, "添加小号");
        ASSERT_NE(add, nullptr);
        ASSERT_TRUE(pointer.clickOn(*add));
        ASSERT_NE(vc->prompt(), nullptr);
        ASSERT_TRUE(vc->prompt()->isShown());
        EXPECT_EQ(vc->prompt()->title(), "添加新小号");
        // The limit stays in view while the field has the focus.
        EXPECT_EQ(vc->prompt()->hint(), "名称不能超过8个字符");
        EXPECT_NE(test::findShown(*window.overlay, [](Gtk::Widget& w) {
                      return w.get_style_context()->has_class("nb-prompt-hint");
                  }),
                  nullptr);
        vc->prompt()->setText(c.name);
        Gtk::Widget* confirm = test::shownButton(*window.overlay, "确认");
        ASSERT_NE(confirm, nullptr);
        ASSERT_TRUE(pointer.clickOn(*confirm));
        ASSERT_TRUE(test::pumpUntil([&] { return vc->subAccountCount() == c.rows; }));
        test::pumpUntil([] { return false; }, std::chrono::milliseconds(200));
        EXPECT_EQ(received("loginxiao/addxiaohao").size(), c.sent ? 1u : 0u) << c.name;
    }
    auto sent = received("loginxiao/addxiaohao").at(0);
    EXPECT_EQ(sent.at("x"), "八个字的新小号名");
    EXPECT_EQ(sent.at("z"), "demo");
    EXPECT_EQ(sent.at("t"), "ios");
    EXPECT_EQ(vc->step(), Step::Picker);
    ASSERT_NE(test::shownButton(*window.overlay, "八个字的新小号名"), nullptr);
}

// The picker's list from a slow service: the picker says it waits until the list comes; a
// list that never comes says so with a button that asks again, and that button's one ask
// brings the rows.
TEST_F(LoginWindowTest, PickerWaitsVisiblyAndAFailedListIsAskedAgainByItsRetry)
{
    auto shownText = [&](const std::string& text) {
        return test::findShown(*window.overlay, [&](Gtk::Widget& w) {
                   auto* label = dynamic_cast<Gtk::Label*>(&w);
                   return label && label->get_text() == text && label->get_allocated_height() > 5;
               }) != nullptr;
    };
    // A proxy's error page in place of the service's answer.
    const std::string proxyPage = "<html><title>502 Bad Gateway</title></html>";
    control("script", R"({"path": "loginxiao/xiaohao", "reply": {"status": 502, "hold": true, "raw_base64": ")" +
                          base64EncodeString(proxyPage.data(), proxyPage.size()) + R"("}})");
    NBLoginVC* vc = open();
    test::Pointer pointer(*window.overlay);
    vc->pwdLoginWithName("demo", "demo123");
    ASSERT_TRUE(reach(vc, Step::Notice));
    vc->closeNotice();
    ASSERT_TRUE(test::pumpUntil([&] { return requestsTo("loginxiao/xiaohao") == 1; }));
    ASSERT_TRUE(test::pumpUntil([&] { return shownText(LoadStateView::kWaitingText); }));
    EXPECT_EQ(vc->subAccountCount(), 0u);
    release("loginxiao/xiaohao");
    ASSERT_TRUE(test::pumpUntil([&] { return shownText(LoadStateView::kFailedText); }));
    EXPECT_FALSE(shownText(LoadStateView::kWaitingText));
    EXPECT_EQ(vc->step(), Step::Picker);

    holdAnswers("loginxiao/xiaohao", R"({"code": 1, "msg": "", "headimage": "",
        "data": [{"id": 5, "nickname": "重试小号", "username": "demo_5", "sign": "s", "login_time": "1"}]})");
    Gtk::Widget* retry = test::shownButton(*window.overlay, LoadStateView::kRetryText);
    ASSERT_NE(retry, nullptr);
    ASSERT_TRUE(pointer.clickOn(*retry));
    ASSERT_TRUE(test::pumpUntil([&] { return requestsTo("loginxiao/xiaohao") == 2; }));
    ASSERT_TRUE(test::pumpUntil([&] { return shownText(LoadStateView::kWaitingText); }));
    release("loginxiao/xiaohao");
    ASSERT_TRUE(test::pumpUntil([&] { return vc->subAccountCount() == 1; }));
    EXPECT_NE(test::shownButton(*window.overlay, "重试小号"), nullptr);
    EXPECT_FALSE(shownText(LoadStateView::kFailedText));
    EXPECT_FALSE(shownText(LoadStateView::kWaitingText));
    EXPECT_EQ(requestsTo("loginxiao/xiaohao"), 2u);
}

TEST_F(LoginWindowTest, RealNameFormLinksItsDetailsAndItsReward)
{
    std::vector<std::string> opened;
    NBUrlOpener::setHandler([&](const std::string& url) { opened.push_back(url); });
    NBLoginVC* vc = open();
    test::Pointer pointer(*window.overlay);
    vc->doRegisterWithName("detail01", "secret1");
    ASSERT_TRUE(reach(vc, Step::ScreenshotQuestion));
    vc->answerScreenshotQuestion(false);
    ASSERT_TRUE(reach(vc, Step::RealName));
    test::pumpUntil([] { return false; }, std::chrono::milliseconds(200));
    Gtk::Widget* detail = test::shownButton(*window.overlay, "防沉迷系统详情");
    ASSERT_NE(detail, nullptr);
    ASSERT_TRUE(pointer.clickOn(*detail));
    ASSERT_NE(vc->webView(), nullptr);
    EXPECT_EQ(vc->webView()->name(), "防沉迷系统详情");
    EXPECT_EQ(vc->webView()->url(), NBEndpointTable::baseUrl() + "Agreement/Information2");
    EXPECT_FALSE(vc->webView()->web().hasMoreButton());
    ASSERT_TRUE(test::pumpUntil([&] { return requestsTo("Agreement/Information2") == 1; }));
    vc->closeWebView();
    EXPECT_EQ(vc->step(), Step::RealName);

    // The reward is the box app's: its address from the last login reply.
    std::string box = ShareVale::sharedInstance().iosWapBoxUrl().value_or("");
    Gtk::Widget* reward = test::shownButton(*window.overlay, "领取实名奖励");
    ASSERT_NE(reward, nullptr);
    ASSERT_TRUE(pointer.clickOn(*reward));
    ASSERT_FALSE(box.empty());
    EXPECT_EQ(opened, std::vector<std::string>{box});
    NBUrlOpener::setHandler({});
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
