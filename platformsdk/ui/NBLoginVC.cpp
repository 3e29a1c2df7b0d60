#include "platformsdk/ui/NBLoginVC.h"

#include "base/RuntimeLog.h"
#include "platform/AdvertisingIdentifier.h"
#include "platformsdk/core/EncodedRequestChannel.h"
#include "platformsdk/core/NBAccountRequests.h"
#include "platformsdk/core/NBEndpointTable.h"
#include "platformsdk/core/NBParameters.h"
#include "platformsdk/core/NBValue.h"
#include "platformsdk/core/PlainRequestChannel.h"
#include "platformsdk/core/ShareVale.h"
#include "platformsdk/ui/LayerHost.h"
#include "platformsdk/ui/NBCountDown.h"
#include "platformsdk/ui/NBScreenHost.h"
#include "platformsdk/ui/NBToast.h"
#include "platformsdk/ui/NorbSDK.h"

#include <cairomm/context.h>
#include <cairomm/surface.h>
#include <glibmm/main.h>
#include <glibmm/miscutils.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/entry.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/spinner.h>
#include <gtkmm/stack.h>
#include <gtkmm/textview.h>

#include <ctime>

namespace tolvan {
namespace {

using Form = NBLoginFormChecks::Form;

NBLoginVC*& openWindow()
{
    static NBLoginVC* window = nullptr;
    return window;
}

std::string text(const PlistValue& value) { return NBValue::textValue(value); }

Gtk::Entry* entry(Gtk::Box& box, const char* placeholder, bool secret = false)
{
    auto* e = Gtk::manage(new Gtk::Entry);
    e->set_placeholder_text(placeholder);
    e->set_visibility(!secret);
    box.pack_start(*e, Gtk::PACK_SHRINK);
    return e;
}

Gtk::Button* button(Gtk::Box& box, const char* label)
{
    auto* b = Gtk::manage(new Gtk::Button(label));
    box.pack_start(*b, Gtk::PACK_SHRINK);
    return b;
}

Gtk::Box* card(const char* name)
{
    auto* box = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8));
    box->set_name(name);
    box->get_style_context()->add_class("nb-card");
    return box;
}

struct Row {
    PlistValue id;
    std::string nickname, username, sign, loginTime;
    bool last = false;
};

} // namespace

struct NBLoginVC::Impl {
    LayerHost& host;
    SuccessBlock success;
    FailedBlock failed;
    std::shared_ptr<NBLoginVC*> self;
    Step step = Step::Forms;

    Gtk::Overlay* root = nullptr;
    Gtk::Overlay* cardOverlay = nullptr;
    Gtk::Box* loginView = nullptr;
    Gtk::Stack* pages = nullptr;
    Gtk::Button* tabs[3] = {};
    int tab = 0;
    Gtk::Spinner* hud = nullptr;
    Gtk::Button* codeButton = nullptr;
    Gtk::Button* resetCodeButton = nullptr;
    Gtk::Entry* randomName = nullptr;
    Gtk::Widget* rzView = nullptr;
    Gtk::Button* rzClose = nullptr;
    Gtk::Widget* subView = nullptr;
    Gtk::Widget* noticeView = nullptr;
    Gtk::TextView* noticeText = nullptr;
    Gtk::Widget* resetView = nullptr;
    Gtk::Widget* question = nullptr;
    Gtk::Widget* alert = nullptr;

    LoginResult loginData;
    std::vector<Row> rows;
    std::string name, pwd;

    Impl(LayerHost& h, SuccessBlock s, FailedBlock f) : host(h), success(std::move(s)), failed(std::move(f)) {}

    // Runs `action` on the window when it is still open.
    template <typename F> auto guard(F action)
    {
        return [weak = std::weak_ptr<NBLoginVC*>(self), action](auto&&... args) {
            if (auto alive = weak.lock())
                action(*(*alive)->impl_, std::forward<decltype(args)>(args)...);
        };
    }

    void later(int ms, std::function<void(Impl&)> action)
    {
        auto run = guard([action](Impl& d) { action(d); });
        Glib::signal_timeout().connect_once([run] { run(); }, ms);
    }

    void toast(const std::string& message) { NBToast::showMessage(message, host); }
    void showHud() { hud->show(), hud->start(); }
    void hideHud() { hud->stop(), hud->hide(); }

    void removeOver(Gtk::Widget*& widget)
    {
        if (widget) {
            if (auto* parent = widget->get_parent())
                static_cast<Gtk::Container*>(parent)->remove(*widget);
            widget = nullptr;
        }
    }

    Gtk::Box* over(const char* name, Gtk::Widget*& slot)
    {
        removeOver(slot);
        Gtk::Box* box = card(name);
        cardOverlay->add_overlay(*box);
        slot = box;
        return box;
    }

    void build();
    void buildForms();
    void loginSucceeded(const LoginResult& result);
    void loginFailed(const PlistValue& message, const PlistValue& code);
    void showRealName();
    void showOrHideNotice();
    void goToSubAccounts();
    void finish(const Row& row);
    void askScreenshot();

    // Sends one of the login requests with the window's answers to it.
    template <typename Send> void login(Send send)
    {
        showHud();
        step = Step::LoggingIn;
        send(std::function<void(const LoginResult&)>(guard([](Impl& d, const LoginResult& r) { d.loginSucceeded(r); })),
             NBMessageCodeFailure(guard([](Impl& d, const PlistValue& m, const PlistValue& c) { d.loginFailed(m, c); })));
    }
    static void rootGone(gpointer data, GObject*);
};

void NBLoginVC::Impl::build()
{
    root = Gtk::manage(new Gtk::Overlay);
    root->set_name("NBLoginVC");
    auto* dim = Gtk::manage(new Gtk::EventBox);
    dim->get_style_context()->add_class("nb-dim");
    root->add(*dim);
    cardOverlay = Gtk::manage(new Gtk::Overlay);
    cardOverlay->set_halign(Gtk::ALIGN_CENTER);
    cardOverlay->set_valign(Gtk::ALIGN_CENTER);
    cardOverlay->set_size_request(300, 310);
    loginView = card("loginView");
    cardOverlay->add(*loginView);
    root->add_overlay(*cardOverlay);
    auto* tabRow = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 4));
    const char* titles[] = {"手机登录", "账号登录", "快速注册"};
    for (int i = 0; i < 3; ++i) {
        tabs[i] = button(*tabRow, titles[i]);
        NBLoginVC* vc = *self;
        tabs[i]->signal_clicked().connect([vc, i] { vc->selectTab(i); });
    }
    tabs[0]->get_style_context()->add_class("selected");
    loginView->pack_start(*tabRow, Gtk::PACK_SHRINK);
    pages = Gtk::manage(new Gtk::Stack);
    loginView->pack_start(*pages, Gtk::PACK_EXPAND_WIDGET);
    hud = Gtk::manage(new Gtk::Spinner);
    hud->set_no_show_all(true);
    cardOverlay->add_overlay(*hud);
    buildForms();
    root->show_all();
    host.add(LayerHost::Layer::LoginWindow, *root);
    // When the host's window goes first, the window's widgets go with it: from then on no
    // answer may touch them.
    g_object_weak_ref(G_OBJECT(root->gobj()), &Impl::rootGone, this);
}

void NBLoginVC::Impl::rootGone(gpointer data, GObject*)
{
    auto* impl = static_cast<Impl*>(data);
    impl->root = nullptr;
    impl->self.reset();
}

void NBLoginVC::Impl::buildForms()
{
    NBLoginVC* vc = *self;
    struct FormLayout {
        Form form;
        const char* firstHint;
        const char* secondHint;
        const char* submit;
    };
    const FormLayout layouts[] = {{Form::Phone, "请输入手机号", "请输入验证码", "登录"},
                                  {Form::Password, "请输入账号", "请输入密码", "登录"},
                                  {Form::Register, "请输入账号", "请设置密码", "注册并登录"}};
    for (const FormLayout& layout : layouts) {
        auto* box = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8));
        Gtk::Entry* first = entry(*box, layout.firstHint);
        Gtk::Entry* second = entry(*box, layout.secondHint, layout.form != Form::Phone);
        if (layout.form == Form::Phone) {
            codeButton = button(*box, "获取验证码");
            codeButton->signal_clicked().connect([vc, first] { vc->getCode(first->get_text()); });
        }
        if (layout.form == Form::Password) {
            if (auto stored = ShareVale::sharedInstance().userName(); stored && !stored->empty())
                first->set_text(*stored);
            button(*box, "忘记密码")->signal_clicked().connect([vc] { vc->forgetPwd(); });
        }
        if (layout.form == Form::Register)
            randomName = first;
        auto* agree = Gtk::manage(new Gtk::CheckButton("我已阅读并同意用户协议和隐私协议"));
        agree->set_active(true);
        box->pack_start(*agree, Gtk::PACK_SHRINK);
        first->signal_activate().connect([second] { second->grab_focus(); });
        button(*box, layout.submit)->signal_clicked().connect([vc, form = layout.form, first, second, agree] {
            vc->submit(form, {first->get_text(), second->get_text(), {}, agree->get_active()});
        });
        pages->add(*box, std::to_string(int(layout.form)));
    }
    // A proposed free account name for the registration form; any other answer changes nothing.
    NBParameters p;
    p.set("z", ShareVale::sharedInstance().appID());
    EncodedRequestChannel::sharedInstance().PostCouponURL(
        NBEndpointTable::value(NBEndpoint::OneTapRegister), p, guard([](Impl& d, const PlistValue& reply) {
            if (NBValue::integerValue(NBValue::get(reply, "z")) == 1)
                d.randomName->set_text(text(NBValue::get(reply, "b")));
        }),
        nullptr);
}

void NBLoginVC::Impl::loginSucceeded(const LoginResult& result)
{
    ShareVale& share = ShareVale::sharedInstance();
    share.setUserName(text(result.userName));
    share.setPassWord(text(result.urserPwd));
    share.setSid(result.sid);
    share.setIsRz(result.isck);
    share.setLoginStyle(1);
    loginData = result;
    later(1000, [](Impl& d) {
        if (NBValue::integerValue(d.loginData.rz) == 1)
            d.showRealName();
        else
            d.showOrHideNotice();
    });
}

void NBLoginVC::Impl::loginFailed(const PlistValue& message, const PlistValue& code)
{
    hideHud();
    step = Step::Forms;
    toast(text(message));
    if (failed)
        failed(text(message), text(code));
}

void NBLoginVC::Impl::showRealName()
{
    hideHud();
    step = Step::RealName;
    Gtk::Box* box = over("NBLoginRzView", rzView);
    Gtk::Entry* nameF = entry(*box, "请输入真实姓名");
    Gtk::Entry* codeF = entry(*box, "请输入身份证号");
    nameF->signal_activate().connect([codeF] { codeF->grab_focus(); });
    NBLoginVC* vc = *self;
    button(*box, "提交认证")->signal_clicked().connect(
        [vc, nameF, codeF] { vc->submitRealName(nameF->get_text(), codeF->get_text()); });
    rzClose = button(*box, "跳过");
    rzClose->signal_clicked().connect([vc] { vc->closeRealName(); });
    box->show_all();
    // Compulsory verification has no way past it.
    rzClose->set_visible(!loginData.isMustRZ);
}

void NBLoginVC::Impl::showOrHideNotice()
{
    NBAccountRequests::GetNoticeWithSuccess(
        guard([](Impl& d, const GetNotice& notice) {
            d.hideHud();
            d.loginView->hide();
            ShareVale& share = ShareVale::sharedInstance();
            bool due = notice.status == "1" || NBValue::integerValue(PlistValue(notice.status)) == 1 ||
                       text(notice.noticeId) != text(share.noticeId());
            if (!due || notice.content.isNull()) {
                d.goToSubAccounts();
                return;
            }
            share.setNoticeId(notice.noticeId);
            d.step = Step::Notice;
            auto* box = card("NBNoticeVC");
            box->set_halign(Gtk::ALIGN_CENTER);
            box->set_valign(Gtk::ALIGN_CENTER);
            box->set_size_request(320, 240);
            d.noticeText = Gtk::manage(new Gtk::TextView);
            d.noticeText->set_editable(false);
            d.noticeText->set_wrap_mode(Gtk::WRAP_WORD_CHAR);
            d.noticeText->get_buffer()->set_text(text(notice.content));
            box->pack_start(*d.noticeText, Gtk::PACK_EXPAND_WIDGET);
            NBLoginVC* vc = *d.self;
            button(*box, "关闭")->signal_clicked().connect([vc] { vc->closeNotice(); });
            d.root->add_overlay(*box);
            box->show_all();
            d.noticeView = box;
        }),
        guard([](Impl& d, const PlistValue&, const PlistValue&) {
            d.hideHud();
            d.goToSubAccounts();
        }));
}

void NBLoginVC::Impl::goToSubAccounts()
{
    step = Step::Picker;
    Gtk::Box* box = over("NBSubView", subView);
    ShareVale& share = ShareVale::sharedInstance();
    auto* nameL = Gtk::manage(new Gtk::Label(share.userName().value_or("")));
    box->pack_start(*nameL, Gtk::PACK_SHRINK);
    auto* list = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 4));
    list->set_name("NBSubView.list");
    box->pack_start(*list, Gtk::PACK_EXPAND_WIDGET);
    box->show_all();
    loginView->show();
    NBParameters p;
    p.set("z", share.userName());
    p.set("c", share.gameID());
    p.set("e", share.chanelid());
    p.set("f", share.appID());
    p.set("t", "ios");
    EncodedRequestChannel::sharedInstance().PostCouponURL(
        NBEndpointTable::value(NBEndpoint::LoginSubAccounts), p, guard([list](Impl& d, const PlistValue& reply) {
            PlistValue data = NBValue::get(reply, "data");
            if (!data.array() || data.array()->empty()) {
                NBToast::showMessage(text(NBValue::get(reply, "msg")), d.host);
                return;
            }
            d.rows.clear();
            for (const PlistValue& r : *data.array()) {
                d.rows.push_back({NBValue::get(r, "id"), text(NBValue::get(r, "nickname")),
                                  text(NBValue::get(r, "username")), text(NBValue::get(r, "sign")),
                                  text(NBValue::get(r, "login_time")), NBValue::boolValue(NBValue::get(r, "lasttime"))});
            }
            for (auto* child : list->get_children())
                list->remove(*child);
            NBLoginVC* vc = *d.self;
            for (size_t i = 0; i < d.rows.size(); ++i) {
                std::string label = d.rows[i].nickname + (d.rows[i].last ? "  (上次登录)" : "");
                button(*list, label.c_str())->signal_clicked().connect([vc, i] { vc->chooseSubAccount(i); });
            }
            list->show_all();
        }),
        nullptr);
}

void NBLoginVC::Impl::finish(const Row& row)
{
    ShareVale& share = ShareVale::sharedInstance();
    share.setSubUserName(row.username);
    share.setXiaohao_id(row.id);
    share.setIsRz(loginData.rzStatus);
    step = Step::Closed;
    SuccessBlock done = success;
    FailedBlock failure = failed;
    // The window goes before the game hears of the login, so a new login may open another.
    NBLoginVC::closeCurrent();
    if (done)
        done(row.loginTime, row.username, row.sign, NBValue::textValue(loginData.rzStatus));
    NBScreenHost::loginSucceeded(failure);
}

void NBLoginVC::Impl::askScreenshot()
{
    step = Step::ScreenshotQuestion;
    Gtk::Box* box = over("ScreenshotQuestion", question);
    auto* label = Gtk::manage(new Gtk::Label("注册成功。截图中含有账号和密码，是否保存到“图片”文件夹？"));
    label->set_line_wrap(true);
    box->pack_start(*label, Gtk::PACK_EXPAND_WIDGET);
    NBLoginVC* vc = *self;
    button(*box, "保存截图")->signal_clicked().connect([vc] { vc->answerScreenshotQuestion(true); });
    button(*box, "不保存")->signal_clicked().connect([vc] { vc->answerScreenshotQuestion(false); });
    box->show_all();
}

NBLoginVC::NBLoginVC(LayerHost& host, SuccessBlock success, FailedBlock failed)
    : impl_(std::make_unique<Impl>(host, std::move(success), std::move(failed)))
{
    impl_->self = std::make_shared<NBLoginVC*>(this);
    impl_->build();
}

NBLoginVC::~NBLoginVC()
{
    impl_->self.reset();
    if (impl_->root) {
        g_object_weak_unref(G_OBJECT(impl_->root->gobj()), &Impl::rootGone, impl_.get());
        impl_->host.remove(*impl_->root);
    }
}

NBLoginVC* NBLoginVC::loadAlterLoginVCResultSuccess(SuccessBlock success, FailedBlock failed)
{
    LayerHost* host = LayerHost::current();
    if (!host)
        return nullptr;
    NBScreenHost::loggedOut();
    closeCurrent();
    auto* vc = new NBLoginVC(*host, std::move(success), std::move(failed));
    openWindow() = vc;
    ShareVale& share = ShareVale::sharedInstance();
    if (share.loginStyle() == 1 && !share.isNotAutoLogin())
        vc->pwdLoginWithName(share.userName().value_or(""), share.passWord().value_or(""));
    return vc;
}

NBLoginVC* NBLoginVC::current() { return openWindow(); }

void NBLoginVC::install()
{
    NorbSDK::setLoginWindow([](NorbSDK::LoginSuccess success, NorbSDK::WindowFailure failed) {
        loadAlterLoginVCResultSuccess(std::move(success), std::move(failed));
    });
}

void NBLoginVC::closeCurrent()
{
    if (NBLoginVC* vc = openWindow()) {
        openWindow() = nullptr;
        // Its own callbacks may be on the stack: it goes once they have returned.
        if (vc->impl_->root)
            vc->impl_->root->hide();
        Glib::signal_idle().connect_once([vc] { delete vc; });
    }
}

std::optional<std::string> NBLoginVC::submit(Form form, const NBLoginFormChecks::Input& input)
{
    if (auto failure = NBLoginFormChecks::firstFailure(form, input)) {
        impl_->toast(*failure);
        return failure;
    }
    switch (form) {
    case Form::Phone:
        phoneLoginWithNumber(input.first, input.second);
        break;
    case Form::Password:
        pwdLoginWithName(input.first, input.second);
        break;
    case Form::Register:
        doRegisterWithName(input.first, input.second);
        break;
    case Form::Reset: {
        NBParameters p;
        p.set("phone", input.first);
        p.set("yzm", input.third);
        p.set("password", input.second);
        EncodedRequestChannel::sharedInstance().PostCouponURL(
            NBEndpointTable::value(NBEndpoint::ForgetPassword), p, impl_->guard([](Impl& d, const PlistValue& reply) {
                d.toast(text(NBValue::get(reply, "b")));
                if (NBValue::integerValue(NBValue::get(reply, "a")) == 1)
                    d.later(500, [](Impl& dd) { (*dd.self)->closeReset(); });
            }),
            impl_->guard([](Impl& d, const NBRequestError&) { d.toast("服务器错误"); }));
        break;
    }
    case Form::RealName:
        submitRealName(input.first, input.second);
        break;
    case Form::BindPhone:
    case Form::UnbindPhone:
        // The user centre's forms, not the login card's.
        break;
    }
    return std::nullopt;
}

void NBLoginVC::phoneLoginWithNumber(const std::string& phone, const std::string& code)
{
    impl_->login([&](auto success, auto failed) {
        NBAccountRequests::doPhoneYzmLoginWithNumber(phone, code, std::move(success), std::move(failed));
    });
}

void NBLoginVC::pwdLoginWithName(const std::string& name, const std::string& pwd)
{
    impl_->login([&](auto success, auto failed) {
        NBAccountRequests::LonginWithUsername(name, pwd, std::move(success), std::move(failed));
    });
}

void NBLoginVC::doRegisterWithName(const std::string& name, const std::string& pwd)
{
    impl_->showHud();
    impl_->step = Step::LoggingIn;
    NBAccountRequests::registerNewWithUsername(
        name, pwd,
        impl_->guard([name, pwd](Impl& d, const RegisterResult&) {
            d.hideHud();
            d.name = name;
            d.pwd = pwd;
            d.askScreenshot();
        }),
        impl_->guard([](Impl& d, const PlistValue& message) { d.loginFailed(message, PlistValue("-8")); }));
}

void NBLoginVC::answerScreenshotQuestion(bool save)
{
    Impl& d = *impl_;
    if (d.step != Step::ScreenshotQuestion)
        return;
    bool saved = false;
    if (save) {
        // The login card with the new account (drawn under the question), never the game.
        std::string folder = Glib::get_user_special_dir(Glib::USER_DIRECTORY_PICTURES);
        if (folder.empty())
            folder = Glib::build_filename(Glib::get_home_dir(), "Pictures");
        int w = d.loginView->get_allocated_width(), h = d.loginView->get_allocated_height();
        if (w > 0 && h > 0 && g_mkdir_with_parents(folder.c_str(), 0700) == 0) {
            auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, w, h);
            auto context = Cairo::Context::create(surface);
            gtk_widget_draw(GTK_WIDGET(d.loginView->gobj()), context->cobj());
            std::string file = Glib::build_filename(folder, "register-" + std::to_string(std::time(nullptr)) + ".png");
            try {
                surface->write_to_png(file);
                saved = true;
            } catch (const std::exception&) {
                runtimeLog(LogLevel::Warning, "the registration picture could not be saved");
            }
        }
    }
    d.removeOver(d.question);
    d.step = Step::Forms;
    if (!saved) {
        pwdLoginWithName(d.name, d.pwd);
        return;
    }
    d.toast("注册成功，已截图");
    d.later(1000, [](Impl& dd) { (*dd.self)->pwdLoginWithName(dd.name, dd.pwd); });
}

void NBLoginVC::getCode(const std::string& phone, bool reset)
{
    if (!reset) {
        if (auto failure = NBLoginFormChecks::phoneForCode(phone)) {
            impl_->toast(*failure);
            return;
        }
    }
    bool isReset = reset;
    NBAccountRequests::getSdkCodeWithNumber(
        phone, "", reset ? "5" : "8",
        impl_->guard([isReset](Impl& d, const NBBaseResponse& reply) {
            Gtk::Button* target = isReset ? d.resetCodeButton : d.codeButton;
            d.toast(text(reply.mesage));
            if (!target)
                return;
            target->set_label("剩余30秒");
            NBCountDown::start(
                *target, 30, [](int left) { return "剩余" + std::to_string(left) + "秒"; },
                [target] {
                    target->set_sensitive(true);
                    return std::string("重新获取");
                });
        }),
        impl_->guard([isReset](Impl& d, const PlistValue& message) {
            Gtk::Button* target = isReset ? d.resetCodeButton : d.codeButton;
            d.toast(text(message));
            if (target) {
                target->set_sensitive(true);
                target->set_label("获取验证码");
            }
        }));
}

std::string NBLoginVC::codeButtonTitle(bool reset) const
{
    Gtk::Button* b = reset ? impl_->resetCodeButton : impl_->codeButton;
    return b ? std::string(b->get_label()) : std::string();
}

bool NBLoginVC::isCodeButtonEnabled(bool reset) const
{
    Gtk::Button* b = reset ? impl_->resetCodeButton : impl_->codeButton;
    return b && b->get_sensitive();
}

void NBLoginVC::selectTab(int index)
{
    if (index < 0 || index > 2 || index == impl_->tab)
        return;
    impl_->tabs[impl_->tab]->get_style_context()->remove_class("selected");
    impl_->tabs[index]->get_style_context()->add_class("selected");
    impl_->tab = index;
    impl_->pages->set_visible_child(std::to_string(index));
}

int NBLoginVC::selectedTab() const { return impl_->tab; }

NBLoginVC::Step NBLoginVC::step() const { return impl_->step; }

std::string NBLoginVC::noticeText() const
{
    return impl_->noticeText && impl_->noticeView ? std::string(impl_->noticeText->get_buffer()->get_text())
                                                  : std::string();
}

void NBLoginVC::closeNotice()
{
    if (impl_->step != Step::Notice)
        return;
    static_cast<Gtk::Container*>(impl_->root)->remove(*impl_->noticeView);
    impl_->noticeView = nullptr;
    impl_->goToSubAccounts();
}

void NBLoginVC::closeRealName()
{
    Impl& d = *impl_;
    if (d.step != Step::RealName || d.loginData.isMustRZ)
        return;
    d.removeOver(d.rzView);
    d.loginView->hide();
    d.showOrHideNotice();
}

bool NBLoginVC::isRealNameClosable() const { return impl_->rzClose && impl_->rzClose->get_visible(); }

void NBLoginVC::submitRealName(const std::string& name, const std::string& idNumber)
{
    if (impl_->step != Step::RealName)
        return;
    if (auto failure = NBLoginFormChecks::firstFailure(Form::RealName, {name, idNumber, {}, true})) {
        impl_->toast(*failure);
        return;
    }
    NBAccountRequests::postRealNameToServerWithRealName(
        name, idNumber,
        impl_->guard([](Impl& d, const RealNameResult& r) {
            ShareVale::sharedInstance().setIsRz(r.rzStatus);
            // The game hears the new status.
            d.loginData.isMustRZ = r.isMustRZ;
            d.loginData.lmitTime = r.lmitTime;
            d.loginData.rzStatus = r.rzStatus;
            d.removeOver(d.rzView);
            d.loginView->hide();
            d.showOrHideNotice();
        }),
        impl_->guard([](Impl& d, const PlistValue& message) { d.toast(text(message)); }));
}

size_t NBLoginVC::subAccountCount() const { return impl_->rows.size(); }

void NBLoginVC::chooseSubAccount(size_t index)
{
    Impl& d = *impl_;
    if (d.step != Step::Picker || index >= d.rows.size())
        return;
    Row row = d.rows[index];
    ShareVale& share = ShareVale::sharedInstance();
    share.setXiaohao_nickName(row.nickname);
    d.showHud();
    NBParameters p;
    p.set("username", share.userName());
    p.set("cpsId", share.chanelid());
    p.set("gid", share.gameID());
    p.set("xh", row.username);
    p.set("login_device", share.phoneType());
    p.set("version", NBEndpointTable::value(NBEndpoint::SdkVersion));
    p.set("imeil", AdvertisingIdentifier::uuidString());
    PlainRequestChannel::sharedTool().PostWithURLString(
        NBEndpointTable::value(NBEndpoint::LoginRecord), p,
        d.guard([row](Impl& d, const PlistValue& reply) {
            d.hideHud();
            if (NBValue::integerValue(NBValue::get(reply, "a")) > 0) {
                d.finish(row);
                return;
            }
            // Refused: the player confirms the service's message and is back on the forms.
            Gtk::Box* box = d.over("NBSubView.alert", d.alert);
            box->pack_start(*Gtk::manage(new Gtk::Label("提示")), Gtk::PACK_SHRINK);
            auto* message = Gtk::manage(new Gtk::Label(text(NBValue::get(reply, "b"))));
            message->set_line_wrap(true);
            box->pack_start(*message, Gtk::PACK_EXPAND_WIDGET);
            NBLoginVC* vc = *d.self;
            button(*box, "确定")->signal_clicked().connect([vc] { vc->confirmAlert(); });
            box->show_all();
        }),
        d.guard([](Impl& d, const NBRequestError&) {
            d.hideHud();
            d.toast("服务器错误");
        }));
}

void NBLoginVC::forgetPwd()
{
    Impl& d = *impl_;
    Gtk::Box* box = d.over("NBSuForgetView", d.resetView);
    Gtk::Entry* numF = entry(*box, "请输入手机号");
    Gtk::Entry* pwdF = entry(*box, "请输入新密码", true);
    Gtk::Entry* codeF = entry(*box, "请输入验证码");
    numF->signal_activate().connect([pwdF] { pwdF->grab_focus(); });
    pwdF->signal_activate().connect([codeF] { codeF->grab_focus(); });
    NBLoginVC* vc = this;
    d.resetCodeButton = button(*box, "获取验证码");
    d.resetCodeButton->signal_clicked().connect([vc, numF] { vc->getCode(numF->get_text(), true); });
    button(*box, "确定")->signal_clicked().connect([vc, numF, pwdF, codeF] {
        vc->submit(Form::Reset, {numF->get_text(), pwdF->get_text(), codeF->get_text(), true});
    });
    button(*box, "关闭")->signal_clicked().connect([vc] { vc->closeReset(); });
    box->show_all();
}

void NBLoginVC::closeReset()
{
    impl_->resetCodeButton = nullptr;
    impl_->removeOver(impl_->resetView);
}

void NBLoginVC::confirmAlert()
{
    Impl& d = *impl_;
    if (!d.alert)
        return;
    d.removeOver(d.alert);
    d.rows.clear();
    d.removeOver(d.subView);
    d.loginView->show();
    d.step = Step::Forms;
}

bool NBLoginVC::isResetShown() const { return impl_->resetView != nullptr; }

} // namespace tolvan
