/*
 * Runs the login window from its forms to a chosen sub-account. submit checks a form and sends it;
 * a success stores the account and leads through the real-name form, when asked for, the notice
 * and the sub-account picker to finish, which closes the window and tells the game. A registration
 * first offers to save a picture of the card and then logs in with the new account. The step says
 * which stage takes taps, the RequestHold members stop a second request while one is out, and
 * answers come back through guard, which drops them once the window is gone.
 */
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
#include "platform/AppPaths.h"
#include "platform/MainThread.h"
#include "platform/UrlLauncher.h"
#include "platformsdk/ui/InputCover.h"
#include "platformsdk/ui/LayerHost.h"
#include "platformsdk/ui/LoadStateView.h"
#include "platformsdk/ui/NBLoginWebView.h"
#include "platformsdk/ui/NBPasswordEye.h"
#include "platformsdk/ui/NBPromptCard.h"
#include "platformsdk/ui/NBText.h"
#include "platformsdk/ui/NBUrlOpener.h"
#include "platformsdk/ui/NBWebImage.h"
#include "platformsdk/ui/NBCountDown.h"
#include "platformsdk/ui/NBScreenHost.h"
#include "platformsdk/ui/NBToast.h"
#include "platformsdk/ui/NorbSDK.h"
#include "platformsdk/ui/RequestHold.h"
#include "platformsdk/ui/SegmentBar.h"

#include <gdkmm/pixbuf.h>
#include <gdkmm/window.h>
#include <glibmm/main.h>
#include <glibmm/miscutils.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/entry.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/spinner.h>
#include <gtkmm/stack.h>

#include <ctime>

namespace tolvan {
namespace {

using Form = NBLoginFormChecks::Form;

// The slot of the one open window, returned by reference so that opening and closing can write it.
// It is already null while a closed window waits to be deleted.
NBLoginVC*& openWindow()
{
    static NBLoginVC* window = nullptr;
    return window;
}

std::string text(const PlistValue& value) { return NBValue::textValue(value); }

// The entry is managed: the box it is packed into owns it and destroys it with itself, so a
// pointer kept to it is good only as long as that box.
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

// The box is not in any container yet. The caller places it, through over for the cards on the
// login card or straight on root for the notice.
Gtk::Box* card(const char* name)
{
    auto* box = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8));
    box->set_name(name);
    box->get_style_context()->add_class("nb-card");
    return box;
}

// One sub-account of the picker. nickname is the button's text, last marks the row the service
// flags with lasttime, and finish stores id and username and reports username, sign and loginTime
// to the game.
struct Row {
    PlistValue id;
    std::string nickname, username, sign, loginTime;
    bool last = false;
};

} // namespace

// The window's state and its stages. The plain widget pointers are borrowed from the GTK tree,
// which owns the widgets; the helper views, the holds and the login data belong to this struct.
struct NBLoginVC::Impl {
    LayerHost& host;
    SuccessBlock success;
    FailedBlock failed;
    // The sign of life that guard watches. Resetting it, in the destructor or in rootGone, turns
    // all pending guarded answers and timers into no-ops.
    std::shared_ptr<NBLoginVC*> self;
    // The stage the window is at. Handlers such as closeNotice, closeRealName and chooseSubAccount
    // return at once when the stage is not theirs, so a late or repeated tap does not run a stage
    // twice.
    Step step = Step::Forms;

    // Null once the host's window has destroyed it, so the destructor and closeCurrent test it
    // before they use it.
    Gtk::Overlay* root = nullptr;
    // The forms lie at the bottom of this overlay and later cards are laid over them; the notice
    // goes on root instead.
    Gtk::Overlay* cardOverlay = nullptr;
    Gtk::Box* loginView = nullptr;
    Gtk::Stack* pages = nullptr;
    // The tabs: the chosen one takes the accent colour and the underline under it.
    std::unique_ptr<SegmentBar> tabs;
    int tab = 0;
    Gtk::Spinner* hud = nullptr;
    Gtk::Button* codeButton = nullptr;
    Gtk::Button* resetCodeButton = nullptr;
    Gtk::Entry* randomName = nullptr;
    Gtk::Widget* rzView = nullptr;
    Gtk::Button* rzClose = nullptr;
    Gtk::Widget* subView = nullptr;
    Gtk::Widget* noticeView = nullptr;
    Gtk::Label* noticeText = nullptr;
    Gtk::Widget* resetView = nullptr;
    Gtk::Widget* question = nullptr;
    Gtk::Widget* alert = nullptr;
    Gtk::Entry* registerPwd = nullptr;
    Gtk::Entry* resetPwd = nullptr;
    Gtk::Image* headImage = nullptr;
    Gtk::Box* subList = nullptr;
    // The picker's list while it is asked for, and when the asking failed.
    std::unique_ptr<LoadStateView> subState;
    Gtk::Widget* promptCover = nullptr;
    std::unique_ptr<NBPromptCard> prompt;
    std::unique_ptr<NBLoginWebView> webView;
    // The registration's picture, taken before the question covers the card.
    Glib::RefPtr<Gdk::Pixbuf> picture;

    // The last successful login's reply. A real-name answer overwrites its status fields, and
    // finish reads rzStatus from it for the game.
    LoginResult loginData;
    // In the order of the picker's buttons, which know their row only by its index.
    std::vector<Row> rows;
    // The registered account, kept from the registration's answer until the password login that
    // follows the screenshot question.
    std::string name, pwd;

    // What the card's controls have sent and wait for. The forms' logins and registration hold
    // from the tap until the forms are back (a failure, or the picker's refusal confirmed); a
    // success moves on through the later steps, each with its own.
    RequestHold forms;
    // The SMS-code buttons of the phone form and of the reset form, until the answer.
    RequestHold codes[2];
    // Stays taken after a successful reset until forgetPwd opens the form again, so the half
    // second before the form closes takes no second submission.
    RequestHold reset;
    // The real-name form's submit and its skip: either goes on with the login, once.
    RequestHold realName;
    // The picker's rows and its new sub-account: once a row is tapped the picker takes no
    // other tap until the service answers; only a transport failure gives the row back.
    RequestHold picker;

    Impl(LayerHost& h, SuccessBlock s, FailedBlock f) : host(h), success(std::move(s)), failed(std::move(f)) {}

    // Runs `action` on the window when it is still open.
    template <typename F> auto guard(F action)
    {
        // Only a weak reference is captured, so a pending answer does not keep the window alive.
        // The action gets the Impl first and then the answer's own arguments. self has to be set
        // before guard is called, or the result never runs.
        return [weak = std::weak_ptr<NBLoginVC*>(self), action](auto&&... args) {
            if (auto alive = weak.lock())
                action(*(*alive)->impl_, std::forward<decltype(args)>(args)...);
        };
    }

    void later(int ms, std::function<void(Impl&)> action)
    {
        // The delay may outlast the window, so the action is guarded just as an answer is.
        auto run = guard([action](Impl& d) { action(d); });
        Glib::signal_timeout().connect_once([run] { run(); }, ms);
    }

    void toast(const std::string& message) { NBToast::showMessage(message, host); }
    void showHud() { hud->show(), hud->start(); }
    void hideHud() { hud->stop(), hud->hide(); }

    // Takes the field by reference and nulls it, so a card that is already gone is skipped the
    // next time. Removing a managed widget drops its container's reference, and normally the
    // widget and its children go with it.
    void removeOver(Gtk::Widget*& widget)
    {
        if (widget) {
            if (auto* parent = widget->get_parent())
                static_cast<Gtk::Container*>(parent)->remove(*widget);
            widget = nullptr;
        }
    }

    // Puts a new card into a slot and removes what the slot held, so opening the same stage twice
    // does not stack two cards. The caller fills the box and then calls show_all; until then it is
    // not seen.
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
    void loadSubAccounts();
    void finish(const Row& row);
    void askScreenshot();
    void showRows(const PlistValue& data);
    void closeWeb();
    Glib::RefPtr<Gdk::Pixbuf> captureCard();

    // Sends one of the login requests with the window's answers to it.
    template <typename Send> void login(Send send)
    {
        // Spinner and step are set before the request goes out. Set afterwards, they would
        // overwrite what an answer arriving at once had done, such as loginFailed's return to the
        // forms.
        showHud();
        step = Step::LoggingIn;
        send(std::function<void(const LoginResult&)>(guard([](Impl& d, const LoginResult& r) { d.loginSucceeded(r); })),
             NBMessageCodeFailure(guard([](Impl& d, const PlistValue& m, const PlistValue& c) { d.loginFailed(m, c); })));
    }
    static void rootGone(gpointer data, GObject*);
};

// Builds the tree from the back to the front: dim ground, centred card with tabs and forms,
// spinner. self must be set by now, since the tab handler, the form buttons and the guarded
// request in buildForms all start from it.
void NBLoginVC::Impl::build()
{
    root = Gtk::manage(new Gtk::Overlay);
    root->set_name("NBLoginVC");
    auto* dim = Gtk::manage(new Gtk::EventBox);
    dim->get_style_context()->add_class("nb-dim");
    // The ground round the card: a press there does nothing.
    InputCover::markBackdrop(*dim);
    root->add(*dim);
    cardOverlay = Gtk::manage(new Gtk::Overlay);
    cardOverlay->set_halign(Gtk::ALIGN_CENTER);
    cardOverlay->set_valign(Gtk::ALIGN_CENTER);
    // This is a minimum: the centred card grows when its content needs more room.
    cardOverlay->set_size_request(300, 310);
    loginView = card("loginView");
    cardOverlay->add(*loginView);
    root->add_overlay(*cardOverlay);
    tabs = std::make_unique<SegmentBar>(std::vector<std::string>{"手机登录", "账号登录", "快速注册"},
                                        SegmentBar::Style::Underline);
    tabs->widget().get_style_context()->add_class("nb-login-tabs");
    // Tap handlers get this plain pointer; guard is for what may come back after the window has
    // gone, such as answers and timers.
    NBLoginVC* vc = *self;
    tabs->setOnSelect([vc](int i) { vc->selectTab(i); });
    loginView->pack_start(tabs->widget(), Gtk::PACK_SHRINK);
    pages = Gtk::manage(new Gtk::Stack);
    loginView->pack_start(*pages, Gtk::PACK_EXPAND_WIDGET);
    hud = Gtk::manage(new Gtk::Spinner);
    // Keeps the show_all below from revealing the spinner, so that showHud and hideHud alone
    // decide when it is seen.
    hud->set_no_show_all(true);
    cardOverlay->add_overlay(*hud);
    buildForms();
    root->show_all();
    host.add(LayerHost::Layer::LoginWindow, *root);
    // When the host's window goes first, the window's widgets go with it: from then on no
    // answer may touch them.
    g_object_weak_ref(G_OBJECT(root->gobj()), &Impl::rootGone, this);
}

// GTK calls this as the root is destroyed. Clearing root keeps the destructor from removing it
// again, and clearing self silences the answers still on their way. The window object itself lives
// on until closeCurrent has it deleted.
void NBLoginVC::Impl::rootGone(gpointer data, GObject*)
{
    auto* impl = static_cast<Impl*>(data);
    impl->root = nullptr;
    impl->self.reset();
}

// Makes the three forms from one table and lets the conditions add what differs: the code button
// on the phone form, the stored name and the reset button on the account form, the password eye on
// the registration form. It ends by asking the service for a free account name.
void NBLoginVC::Impl::buildForms()
{
    NBLoginVC* vc = *self;
    struct FormLayout {
        Form form;
        const char* firstHint;
        const char* secondHint;
        const char* submit;
    };
    // The rows follow the tab labels in build and the first three values of Form, so tab index,
    // form value and page name agree. A new form has to keep all three in step.
    const FormLayout layouts[] = {{Form::Phone, "请输入手机号", "请输入验证码", "登录"},
                                  {Form::Password, "请输入账号", "请输入密码", "登录"},
                                  {Form::Register, "请输入账号", "请设置密码", "注册并登录"}};
    for (const FormLayout& layout : layouts) {
        auto* box = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8));
        Gtk::Entry* first = entry(*box, layout.firstHint);
        // Masked except on the phone form, where the second field is the SMS code.
        Gtk::Entry* second = entry(*box, layout.secondHint, layout.form != Form::Phone);
        if (layout.form == Form::Phone) {
            codeButton = button(*box, "获取验证码");
            codeButton->signal_clicked().connect([vc, first] { vc->getCode(first->get_text()); });
        }
        if (layout.form == Form::Password) {
            // Offers the stored account name again; the password field is left empty.
            if (auto stored = ShareVale::sharedInstance().userName(); stored && !stored->empty())
                first->set_text(*stored);
            button(*box, "忘记密码")->signal_clicked().connect([vc] { vc->forgetPwd(); });
        }
        // Kept because the proposed name arrives later, in the answer to the request at the end of
        // this method.
        if (layout.form == Form::Register)
            randomName = first;
        if (layout.form == Form::Register) {
            registerPwd = second;
            NBPasswordEye::attach(*second);
        }
        auto* agreeRow = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 0));
        agreeRow->get_style_context()->add_class("nb-login-agree");
        auto* agree = Gtk::manage(new Gtk::CheckButton("我已阅读并同意"));
        // Ticked from the start. Its state is read at the tap on the submit button, so what counts
        // is how the box stands then.
        agree->set_active(true);
        agreeRow->pack_start(*agree, Gtk::PACK_SHRINK);
        // The two texts the player accepts, each a link to its page (the user agreement is
        // the link of tag 10).
        for (int tag : {10, 11}) {
            if (tag == 11)
                agreeRow->pack_start(*Gtk::manage(new Gtk::Label("和")), Gtk::PACK_SHRINK);
            auto* link = Gtk::manage(new Gtk::Button(tag == 10 ? "用户协议" : "隐私协议"));
            link->set_relief(Gtk::RELIEF_NONE);
            link->get_style_context()->add_class("nb-login-link");
            link->signal_clicked().connect([vc, tag] { vc->goToWebVc(tag); });
            agreeRow->pack_start(*link, Gtk::PACK_SHRINK);
        }
        box->pack_start(*agreeRow, Gtk::PACK_SHRINK);
        first->signal_activate().connect([second] { second->grab_focus(); });
        button(*box, layout.submit)->signal_clicked().connect([vc, form = layout.form, first, second, agree] {
            vc->submit(form, {first->get_text(), second->get_text(), {}, agree->get_active()});
        });
        // The page's name is the form value as text: "0" for Phone, "1" for Password, "2" for
        // Register. selectTab looks the page up by the same text.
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

// The common end of the phone and password logins, the automatic one included. It stores the
// account first, because the picker and a later automatic login read it from ShareVale, and goes
// on after a second. The forms stay held, since the login is not over before finish.
void NBLoginVC::Impl::loginSucceeded(const LoginResult& result)
{
    ShareVale& share = ShareVale::sharedInstance();
    share.setUserName(text(result.userName));
    share.setPassWord(text(result.urserPwd));
    share.setSid(result.sid);
    share.setIsRz(result.isck);
    // Style 1 is what loadAlterLoginVCResultSuccess looks for before it logs in by itself with the
    // name and password stored here.
    share.setLoginStyle(1);
    loginData = result;
    // An rz of 1 brings up the real-name form first; any other value goes straight to the notice.
    later(1000, [](Impl& d) {
        if (NBValue::integerValue(d.loginData.rz) == 1)
            d.showRealName();
        else
            d.showOrHideNotice();
    });
}

// Serves failed registrations too. The window stays open on its forms, the hold is released so
// that the player can try again, and the game's failed block hears of this attempt.
void NBLoginVC::Impl::loginFailed(const PlistValue& message, const PlistValue& code)
{
    hideHud();
    step = Step::Forms;
    forms.release();
    toast(text(message));
    if (failed)
        failed(text(message), text(code));
}

// Opens the real-name form with its hold released, because a submission or a skip in an earlier
// login leaves it taken.
void NBLoginVC::Impl::showRealName()
{
    hideHud();
    step = Step::RealName;
    realName.release();
    Gtk::Box* box = over("NBLoginRzView", rzView);
    Gtk::Entry* nameF = entry(*box, "请输入真实姓名");
    Gtk::Entry* codeF = entry(*box, "请输入身份证号");
    nameF->signal_activate().connect([codeF] { codeF->grab_focus(); });
    NBLoginVC* vc = *self;
    button(*box, "提交认证")->signal_clicked().connect(
        [vc, nameF, codeF] { vc->submitRealName(nameF->get_text(), codeF->get_text()); });
    rzClose = button(*box, "跳过");
    rzClose->signal_clicked().connect([vc] { vc->closeRealName(); });
    auto* more = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
    auto* detail = Gtk::manage(new Gtk::Button("防沉迷系统详情"));
    detail->set_relief(Gtk::RELIEF_NONE);
    detail->get_style_context()->add_class("nb-login-link");
    detail->signal_clicked().connect([vc] { vc->showDetail(); });
    more->pack_start(*detail, Gtk::PACK_SHRINK);
    auto* reward = Gtk::manage(new Gtk::Button("领取实名奖励"));
    reward->set_relief(Gtk::RELIEF_NONE);
    reward->get_style_context()->add_class("nb-login-link");
    reward->signal_clicked().connect([vc] { vc->doReceive(); });
    more->pack_end(*reward, Gtk::PACK_SHRINK);
    box->pack_start(*more, Gtk::PACK_SHRINK);
    // Has to come before the skip button's visibility is set: show_all would bring a hidden button
    // back.
    box->show_all();
    // Compulsory verification has no way past it.
    rzClose->set_visible(!loginData.isMustRZ);
}

// Asks for the notice, and the login goes on whatever comes back. A due notice with content is
// shown and closeNotice continues from there; a notice that is not due, one without content or a
// failed request leads straight to the picker.
void NBLoginVC::Impl::showOrHideNotice()
{
    NBAccountRequests::GetNoticeWithSuccess(
        guard([](Impl& d, const GetNotice& notice) {
            d.hideHud();
            d.loginView->hide();
            ShareVale& share = ShareVale::sharedInstance();
            // Status 1 makes the notice due each time; otherwise it is due only when its id
            // differs from the stored one. With id 7 stored, a reply of status 0 and id 7 is
            // skipped, while status 0 and id 8 is shown.
            bool due = notice.status == "1" || NBValue::integerValue(PlistValue(notice.status)) == 1 ||
                       text(notice.noticeId) != text(share.noticeId());
            if (!due || notice.content.isNull()) {
                d.goToSubAccounts();
                return;
            }
            // Stored when the notice is shown, not when it is closed, so the same id is not due
            // again unless its status is 1.
            share.setNoticeId(notice.noticeId);
            d.step = Step::Notice;
            auto* box = card("NBNoticeVC");
            box->set_halign(Gtk::ALIGN_CENTER);
            box->set_valign(Gtk::ALIGN_CENTER);
            box->set_size_request(320, 240);
            // The card keeps its size and the notice scrolls inside it. A label, not a text
            // view: a label measures all its lines as it is laid out, while a text view measures
            // those out of sight from an idle below the redraw priority, which a game drawing
            // frame after frame never leaves, and the end of a long notice stayed out of reach.
            auto* scroller = Gtk::manage(new Gtk::ScrolledWindow);
            scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
            d.noticeText = Gtk::manage(new Gtk::Label);
            d.noticeText->set_use_markup(false);
            d.noticeText->set_text(text(notice.content));
            d.noticeText->set_line_wrap(true);
            d.noticeText->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
            d.noticeText->set_xalign(0);
            d.noticeText->set_yalign(0);
            d.noticeText->set_selectable(true);
            d.noticeText->get_style_context()->add_class("nb-notice-text");
            scroller->add(*d.noticeText);
            box->pack_start(*scroller, Gtk::PACK_EXPAND_WIDGET);
            NBLoginVC* vc = *d.self;
            button(*box, "关闭")->signal_clicked().connect([vc] { vc->closeNotice(); });
            // Laid on root and not through over, so that the notice keeps its own size apart from
            // the login card. closeNotice has to take it off root again.
            d.root->add_overlay(*box);
            box->show_all();
            d.noticeView = box;
        }),
        guard([](Impl& d, const PlistValue&, const PlistValue&) {
            // A notice that cannot be fetched does not hold up the login.
            d.hideHud();
            d.goToSubAccounts();
        }));
}

// Builds the picker: the account with its add button on top, then the list, then the view that
// says the list is awaited or has failed. The list starts empty and is filled by the request sent
// at the end.
void NBLoginVC::Impl::goToSubAccounts()
{
    step = Step::Picker;
    // A picker whose row the service refused leaves this taken, and confirmAlert does not release
    // it, so each new picker has to free it here.
    picker.release();
    // Dropped before over removes the old card, so that the state view does not outlive the box
    // its widget sits in.
    subState.reset();
    Gtk::Box* box = over("NBSubView", subView);
    ShareVale& share = ShareVale::sharedInstance();
    // The main account: its head image (the reply's, once it is known) and its name.
    auto* account = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 10));
    headImage = Gtk::manage(new Gtk::Image);
    headImage->set_name("NBSubView.iconView");
    headImage->set_size_request(50, 50);
    headImage->get_style_context()->add_class("nb-login-head");
    NBWebImage::setGameIcon(*headImage, "", "nb_noPic.png");
    account->pack_start(*headImage, Gtk::PACK_SHRINK);
    auto* nameL = Gtk::manage(new Gtk::Label(share.userName().value_or("")));
    nameL->set_use_markup(false);
    nameL->set_name("NBSubView.nameL");
    account->pack_start(*nameL, Gtk::PACK_SHRINK);
    NBLoginVC* vc = *self;
    auto* add = Gtk::manage(new Gtk::Button("添加小号"));
    add->set_name("NBSubView.addSub");
    add->set_valign(Gtk::ALIGN_CENTER);
    add->signal_clicked().connect([vc] { vc->addSub(); });
    account->pack_end(*add, Gtk::PACK_SHRINK);
    box->pack_start(*account, Gtk::PACK_SHRINK);
    subList = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 4));
    subList->set_name("NBSubView.list");
    box->pack_start(*subList, Gtk::PACK_EXPAND_WIDGET);
    subState = std::make_unique<LoadStateView>();
    subState->setOnRetry(guard([](Impl& d) { d.loadSubAccounts(); }));
    box->pack_start(subState->widget(), Gtk::PACK_EXPAND_WIDGET);
    box->show_all();
    // The notice step or the real-name step may have hidden the forms card; it is shown again
    // behind the picker.
    loginView->show();
    loadSubAccounts();
}

// Runs when the picker opens and again from the retry. A reply with entries fills the list, a
// reply without entries shows the service's msg, and a reply that is no dictionary or a transport
// failure puts up the failed state.
void NBLoginVC::Impl::loadSubAccounts()
{
    // The list is asked for with the picker on the card: it says it waits, and when the asking
    // fails, that it failed, with the way to ask again (the player would otherwise see no rows
    // and no word, as if the account had none).
    if (subState)
        subState->setState(LoadStateView::State::Waiting);
    ShareVale& share = ShareVale::sharedInstance();
    NBParameters p;
    p.set("z", share.userName());
    p.set("c", share.gameID());
    p.set("e", share.chanelid());
    p.set("f", share.appID());
    p.set("t", "ios");
    EncodedRequestChannel::sharedInstance().PostCouponURL(
        NBEndpointTable::value(NBEndpoint::LoginSubAccounts), p, guard([](Impl& d, const PlistValue& reply) {
            // An answer that is no reply of the service (a proxy's error page) failed too.
            if (!reply.isDict()) {
                // confirmAlert drops the state view together with the picker, so an answer that
                // comes after it finds none here.
                if (d.subState)
                    d.subState->setState(LoadStateView::State::Failed);
                return;
            }
            if (d.subState)
                d.subState->setState(LoadStateView::State::Hidden);
            PlistValue data = NBValue::get(reply, "data");
            // The request itself worked, so no retry is offered: the placeholder picture is set
            // and the service's own text is shown.
            if (!data.array() || data.array()->empty()) {
                if (d.headImage)
                    NBWebImage::setGameIcon(*d.headImage, "", "nb_noPic.png");
                NBToast::showMessage(text(NBValue::get(reply, "msg")), d.host);
                return;
            }
            if (d.headImage)
                NBWebImage::setGameIcon(*d.headImage, text(NBValue::get(reply, "headimage")), "nb_noPic.png");
            d.showRows(data);
        }),
        guard([](Impl& d, const NBRequestError&) {
            if (d.subState)
                d.subState->setState(LoadStateView::State::Failed);
        }));
}

// Replaces the whole list, data and buttons together, for the first load as for the list returned
// after adding a sub-account. `data` must hold an array, which both callers have checked, because
// it is dereferenced at once.
void NBLoginVC::Impl::showRows(const PlistValue& data)
{
    rows.clear();
    for (const PlistValue& r : *data.array()) {
        rows.push_back({NBValue::get(r, "id"), text(NBValue::get(r, "nickname")), text(NBValue::get(r, "username")),
                        text(NBValue::get(r, "sign")), text(NBValue::get(r, "login_time")),
                        NBValue::boolValue(NBValue::get(r, "lasttime"))});
    }
    if (!subList)
        return;
    // get_children returns a separate vector, so removing from the box inside the loop does not
    // disturb the walk.
    for (auto* child : subList->get_children())
        subList->remove(*child);
    NBLoginVC* vc = *self;
    // The button keeps the index and not the row; chooseSubAccount checks it against the rows as
    // they are at the tap.
    for (size_t i = 0; i < rows.size(); ++i) {
        std::string label = rows[i].nickname + (rows[i].last ? "  (上次登录)" : "");
        button(*subList, label.c_str())->signal_clicked().connect([vc, i] { vc->chooseSubAccount(i); });
    }
    subList->show_all();
}

// Reads the login card back from the screen. The result is null when the card has no realised
// window or no size, or when the read fails; the screenshot question is still asked then, and
// saving goes on to the login without a file.
Glib::RefPtr<Gdk::Pixbuf> NBLoginVC::Impl::captureCard()
{
    Gtk::Widget* top = loginView->get_toplevel();
    // Receives the card's corner in the toplevel's coordinates, since the pixels are read from the
    // toplevel's window.
    int x = 0, y = 0;
    int w = loginView->get_allocated_width(), h = loginView->get_allocated_height();
    if (!top || !top->get_window() || w <= 0 || h <= 0 || !loginView->translate_coordinates(*top, 0, 0, x, y))
        return {};
    // The password in clear, so that the picture keeps the whole account; drawn now, read back
    // from the window as the player sees it, and masked again.
    bool masked = registerPwd && !registerPwd->get_visibility();
    // Toggled only when it was masked, here and again below, so a password the player had already
    // revealed stays revealed.
    if (masked)
        NBPasswordEye::toggle(*registerPwd);
    // queue_draw only marks the area as stale; process_updates draws it now. Without the second
    // call the window would still hold the masked password when it is read.
    top->queue_draw();
    top->get_window()->process_updates(true);
    Glib::RefPtr<Gdk::Pixbuf> card;
    // The error is caught here and not passed on, so that the masking below runs even when the
    // read fails.
    try {
        card = Gdk::Pixbuf::create(top->get_window(), x, y, w, h);
    } catch (const Glib::Error&) {
    }
    if (masked)
        NBPasswordEye::toggle(*registerPwd);
    return card;
}

// Takes the page out of its container before the page object is deleted. With no page open it does
// nothing, so callers need not ask first.
void NBLoginVC::Impl::closeWeb()
{
    if (!webView)
        return;
    if (auto* parent = webView->widget().get_parent())
        static_cast<Gtk::Container*>(parent)->remove(webView->widget());
    webView.reset();
}

// Ends the login: stores the chosen sub-account, closes the window, calls the game's success block
// and last of all tells the screen host.
void NBLoginVC::Impl::finish(const Row& row)
{
    ShareVale& share = ShareVale::sharedInstance();
    share.setSubUserName(row.username);
    share.setXiaohao_id(row.id);
    // Replaces the isck value that loginSucceeded stored; submitRealName may have renewed rzStatus
    // in the meantime.
    share.setIsRz(loginData.rzStatus);
    step = Step::Closed;
    // Both blocks are copied out first, so that they do not depend on the window once it is closed
    // and the game's code runs. loginData can still be read below because closeCurrent only queues
    // the deletion.
    SuccessBlock done = success;
    FailedBlock failure = failed;
    // The window goes before the game hears of the login, so a new login may open another.
    NBLoginVC::closeCurrent();
    if (done)
        done(row.loginTime, row.username, row.sign, NBValue::textValue(loginData.rzStatus));
    NBScreenHost::loginSucceeded(failure);
}

// Both buttons lead to answerScreenshotQuestion, which logs in with the new account whichever is
// tapped.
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
    // Set before build, which reads the window pointer out of it and makes guards from it.
    impl_->self = std::make_shared<NBLoginVC*>(this);
    impl_->build();
}

NBLoginVC::~NBLoginVC()
{
    // Goes first, so that no pending answer can reach the window while it is taken apart.
    impl_->self.reset();
    impl_->closeWeb();
    if (impl_->root) {
        // Without this, removing the root would call rootGone on an Impl that is being destroyed.
        g_object_weak_unref(G_OBJECT(impl_->root->gobj()), &Impl::rootGone, impl_.get());
        impl_->host.remove(*impl_->root);
    }
}

// Opens the login window and closes an earlier one without calling that one's blocks, so there is
// one at most. With no layer host it returns null, and neither block is called.
NBLoginVC* NBLoginVC::loadAlterLoginVCResultSuccess(SuccessBlock success, FailedBlock failed)
{
    LayerHost* host = LayerHost::current();
    if (!host)
        return nullptr;
    NBScreenHost::loggedOut();
    closeCurrent();
    auto* vc = new NBLoginVC(*host, std::move(success), std::move(failed));
    // In the slot before the automatic login is sent, because finish closes the window through
    // this slot.
    openWindow() = vc;
    ShareVale& share = ShareVale::sharedInstance();
    // The window logs in by itself only after an earlier login of style 1 and when automatic login
    // is not turned off. take holds the forms meanwhile, so that a tap cannot send a second login
    // beside it; a refusal ends in loginFailed, with the forms free again.
    if (share.loginStyle() == 1 && !share.isNotAutoLogin() && vc->impl_->forms.take())
        vc->pwdLoginWithName(share.userName().value_or(""), share.passWord().value_or(""));
    return vc;
}

NBLoginVC* NBLoginVC::current() { return openWindow(); }

// Gives NorbSDK the way to open this window. The returned pointer is dropped, as the slot keeps
// the window.
void NBLoginVC::install()
{
    NorbSDK::setLoginWindow([](NorbSDK::LoginSuccess success, NorbSDK::WindowFailure failed) {
        loadAlterLoginVCResultSuccess(std::move(success), std::move(failed));
    });
}

void NBLoginVC::closeCurrent()
{
    if (NBLoginVC* vc = openWindow()) {
        // Emptied at once, so that current() reports no window and a new one can take the slot
        // while the old one waits for its deletion.
        openWindow() = nullptr;
        // Its own callbacks may be on the stack: it goes once they have returned (not on an
        // idle turn of the loop, which a game drawing frame after frame never leaves).
        if (vc->impl_->root)
            vc->impl_->root->hide();
        MainThread::post([vc] { delete vc; });
    }
}

// Returns the message of a failed check, after showing it. No message does not prove that
// something was sent: a tap while the form is held returns the same.
std::optional<std::string> NBLoginVC::submit(Form form, const NBLoginFormChecks::Input& input)
{
    // The real-name form holds its own submission; the user centre's forms are not sent here.
    RequestHold* hold = nullptr;
    if (form == Form::Phone || form == Form::Password || form == Form::Register)
        hold = &impl_->forms;
    else if (form == Form::Reset)
        hold = &impl_->reset;
    if (hold && hold->isHeld())
        return std::nullopt;
    // Checked before the hold is taken, so a refused input leaves the form ready for the next tap.
    if (auto failure = NBLoginFormChecks::firstFailure(form, input)) {
        impl_->toast(*failure);
        return failure;
    }
    if (hold)
        (void)hold->take();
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
        // The reset form's input comes as phone, password, code, so the code is the third field
        // here and the password the second.
        p.set("phone", input.first);
        p.set("yzm", input.third);
        p.set("password", input.second);
        EncodedRequestChannel::sharedInstance().PostCouponURL(
            NBEndpointTable::value(NBEndpoint::ForgetPassword), p, impl_->guard([](Impl& d, const PlistValue& reply) {
                d.toast(text(NBValue::get(reply, "b")));
                // Reset, the form goes in a moment; refused, it stays for another try.
                if (NBValue::integerValue(NBValue::get(reply, "a")) == 1)
                    d.later(500, [](Impl& dd) { (*dd.self)->closeReset(); });
                else
                    d.reset.release();
            }),
            impl_->reset.releasing(impl_->guard([](Impl& d, const NBRequestError&) { d.toast("服务器错误"); })));
        break;
    }
    case Form::RealName:
        // submitRealName checks again and takes its own hold, because the form's button calls it
        // directly and not through here.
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
    // login calls this lambda before it returns, so the reference captures are enough here.
    impl_->login([&](auto success, auto failed) {
        NBAccountRequests::doPhoneYzmLoginWithNumber(phone, code, std::move(success), std::move(failed));
    });
}

// Also sends the stored account of an automatic login and the account that has just been
// registered.
void NBLoginVC::pwdLoginWithName(const std::string& name, const std::string& pwd)
{
    impl_->login([&](auto success, auto failed) {
        NBAccountRequests::LonginWithUsername(name, pwd, std::move(success), std::move(failed));
    });
}

// Does not go through login, because a successful registration leads to the screenshot question
// first, and the answer to that sends the password login. The failure answer brings only a
// message, so loginFailed is given the fixed code -8.
void NBLoginVC::doRegisterWithName(const std::string& name, const std::string& pwd)
{
    impl_->showHud();
    impl_->step = Step::LoggingIn;
    NBAccountRequests::registerNewWithUsername(
        name, pwd,
        impl_->guard([name, pwd](Impl& d, const RegisterResult&) {
            // The spinner goes before the picture is taken and the question comes after it, so
            // that neither covers the card in the picture.
            d.hideHud();
            d.name = name;
            d.pwd = pwd;
            d.picture = d.captureCard();
            d.askScreenshot();
        }),
        impl_->guard([](Impl& d, const PlistValue& message) { d.loginFailed(message, PlistValue("-8")); }));
}

// Both answers end in a password login with the new account. After a saved picture it follows a
// toast and one second; when the player declines, there is no picture or the saving fails, it is
// sent at once. The step check lets only the first answer count.
void NBLoginVC::answerScreenshotQuestion(bool save)
{
    Impl& d = *impl_;
    if (d.step != Step::ScreenshotQuestion)
        return;
    bool saved = false;
    if (save) {
        // The login card as it stood when the account was made, never the game.
        std::string folder = AppPaths::picturesDir();
        if (d.picture && AppPaths::ensureDirectory(folder)) {
            // The time in seconds is part of the name, as in register-1700000000.png, so a later
            // registration does not overwrite an earlier picture.
            std::string file = Glib::build_filename(folder, "register-" + std::to_string(std::time(nullptr)) + ".png");
            try {
                d.picture->save(file, "png");
                saved = true;
            } catch (const Glib::Error&) {
                runtimeLog(LogLevel::Warning, "the registration picture could not be saved");
            }
        }
    }
    // The picture may show the password in clear, so it is dropped as soon as the question is
    // answered.
    d.picture.reset();
    d.removeOver(d.question);
    // The hold that submit took for the registration is still in place, so the forms accept no
    // other login during the second before the request, although the step already says Forms.
    d.step = Step::Forms;
    if (!saved) {
        pwdLoginWithName(d.name, d.pwd);
        return;
    }
    d.toast("注册成功，已截图");
    d.later(1000, [](Impl& dd) { (*dd.self)->pwdLoginWithName(dd.name, dd.pwd); });
}

// Asks for an SMS code for the phone form or, with `reset`, for the reset form. Each has its own
// hold and its own button, so waiting on one does not block the other.
void NBLoginVC::getCode(const std::string& phone, bool reset)
{
    RequestHold& hold = impl_->codes[reset ? 1 : 0];
    if (hold.isHeld())
        return;
    if (!reset) {
        if (auto failure = NBLoginFormChecks::phoneForCode(phone)) {
            impl_->toast(*failure);
            return;
        }
    }
    (void)hold.take();
    bool isReset = reset;
    // Sent, the count-down keeps the button; failed, it is usable again at once.
    NBAccountRequests::getSdkCodeWithNumber(
        phone, "", reset ? "5" : "8",
        hold.releasing(impl_->guard([isReset](Impl& d, const NBBaseResponse& reply) {
            // Looked up when the answer comes, not when the request is sent: closeReset nulls the
            // reset form's button, and a pointer captured earlier would point to a destroyed
            // widget.
            Gtk::Button* target = isReset ? d.resetCodeButton : d.codeButton;
            d.toast(text(reply.mesage));
            if (!target)
                return;
            target->set_label("剩余30秒");
            // The label follows the seconds left, 29 giving 剩余29秒. At the end the button is made
            // usable again and the callback returns its new text.
            NBCountDown::start(
                *target, 30, [](int left) { return "剩余" + std::to_string(left) + "秒"; },
                [target] {
                    target->set_sensitive(true);
                    return std::string("重新获取");
                });
        })),
        hold.releasing(impl_->guard([isReset](Impl& d, const PlistValue& message) {
            Gtk::Button* target = isReset ? d.resetCodeButton : d.codeButton;
            d.toast(text(message));
            if (target) {
                target->set_sensitive(true);
                target->set_label("获取验证码");
            }
        })));
}

// Empty when the button does not exist, as for the reset form while it is closed.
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

// Ignores an index outside 0 to 2 and the tab already shown. The index doubles as the page's name,
// so 2 brings up page "2", the registration form.
void NBLoginVC::selectTab(int index)
{
    if (index < 0 || index > 2 || index == impl_->tab)
        return;
    impl_->tabs->select(index);
    impl_->tab = index;
    impl_->pages->set_visible_child(std::to_string(index));
}

int NBLoginVC::selectedTab() const { return impl_->tab; }

NBLoginVC::Step NBLoginVC::step() const { return impl_->step; }

std::string NBLoginVC::noticeText() const
{
    // closeNotice clears noticeView but not the label's pointer, so both are asked before the
    // label is read.
    return impl_->noticeText && impl_->noticeView ? std::string(impl_->noticeText->get_text())
                                                  : std::string();
}

// goToSubAccounts changes the step, so a second call returns at the check and the picker is not
// built twice.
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
    // take is asked last: a skip turned down by the step or by compulsory verification must not
    // take the hold, or the form could no longer be submitted.
    if (d.step != Step::RealName || d.loginData.isMustRZ || !d.realName.take())
        return;
    d.removeOver(d.rzView);
    d.loginView->hide();
    d.showOrHideNotice();
}

bool NBLoginVC::isRealNameClosable() const { return impl_->rzClose && impl_->rzClose->get_visible(); }

// Checks the input, takes the hold and sends. After a success the hold stays taken while the login
// moves on to the notice; showRealName releases it for the next form.
void NBLoginVC::submitRealName(const std::string& name, const std::string& idNumber)
{
    if (impl_->step != Step::RealName || impl_->realName.isHeld())
        return;
    if (auto failure = NBLoginFormChecks::firstFailure(Form::RealName, {name, idNumber, {}, true})) {
        impl_->toast(*failure);
        return;
    }
    (void)impl_->realName.take();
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
        // Refused or not sent: the form stays with its input for another try.
        impl_->realName.releasing(impl_->guard([](Impl& d, const PlistValue& message) { d.toast(text(message)); })));
}

size_t NBLoginVC::subAccountCount() const { return impl_->rows.size(); }

// Sends the login record for the tapped row, and the service's answer decides whether the login is
// completed. The hold is taken only after step and index have passed, so an ignored tap leaves the
// picker free.
void NBLoginVC::chooseSubAccount(size_t index)
{
    Impl& d = *impl_;
    if (d.step != Step::Picker || index >= d.rows.size() || !d.picker.take())
        return;
    // The answer works on this copy, since the list may have been rebuilt or cleared by the time
    // it comes.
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
            // Above 0 the login is complete; 0 or less brings up the alert. The picker's hold
            // stays taken under the alert, so its rows accept no tap, and confirmAlert is the way
            // on.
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
        d.picker.releasing(d.guard([](Impl& d, const NBRequestError&) {
            d.hideHud();
            d.toast("服务器错误");
        })));
}

// Opens the password reset over the card. Both holds are freed first, because a successful reset,
// or a form closed with a request still out, can leave them taken.
void NBLoginVC::forgetPwd()
{
    Impl& d = *impl_;
    d.reset.release();
    d.codes[1].release();
    Gtk::Box* box = d.over("NBSuForgetView", d.resetView);
    Gtk::Entry* numF = entry(*box, "请输入手机号");
    Gtk::Entry* pwdF = entry(*box, "请输入新密码", true);
    NBPasswordEye::attach(*pwdF);
    d.resetPwd = pwdF;
    Gtk::Entry* codeF = entry(*box, "请输入验证码");
    numF->signal_activate().connect([pwdF] { pwdF->grab_focus(); });
    pwdF->signal_activate().connect([codeF] { codeF->grab_focus(); });
    NBLoginVC* vc = this;
    d.resetCodeButton = button(*box, "获取验证码");
    d.resetCodeButton->signal_clicked().connect([vc, numF] { vc->getCode(numF->get_text(), true); });
    // The order is the one Form::Reset reads: phone, password, code. That form has no agreement
    // check, so the last value has no effect.
    button(*box, "确定")->signal_clicked().connect([vc, numF, pwdF, codeF] {
        vc->submit(Form::Reset, {numF->get_text(), pwdF->get_text(), codeF->get_text(), true});
    });
    button(*box, "关闭")->signal_clicked().connect([vc] { vc->closeReset(); });
    box->show_all();
}

// The pointers are cleared because their widgets go with the card. A code answer that arrives
// later finds no button and only shows its toast.
void NBLoginVC::closeReset()
{
    impl_->resetCodeButton = nullptr;
    impl_->resetPwd = nullptr;
    impl_->removeOver(impl_->resetView);
}

// Leads back from a refused row: the alert, the rows and the picker go, and the forms are shown.
// Only here are the forms released, having been held since their login was sent.
void NBLoginVC::confirmAlert()
{
    Impl& d = *impl_;
    if (!d.alert)
        return;
    d.removeOver(d.alert);
    d.rows.clear();
    d.subState.reset();
    d.removeOver(d.subView);
    d.loginView->show();
    d.step = Step::Forms;
    d.forms.release();
}

bool NBLoginVC::isResetShown() const { return impl_->resetView != nullptr; }

// Tag 10 opens the user agreement and any other tag the privacy page; the forms send 10 and 11.
void NBLoginVC::goToWebVc(int tag)
{
    std::string base = NBEndpointTable::baseUrl();
    if (tag == 10)
        goToProtocalVcWithName("用户协议", base + "Agreement/xieyi");
    else
        goToProtocalVcWithName("隐私协议", base + "User/yinsi");
}

void NBLoginVC::goToProtocalVcWithName(const std::string& name, const std::string& url)
{
    Impl& d = *impl_;
    if (!d.cardOverlay)
        return;
    // One page at a time: an open page leaves the overlay before the new one takes its place.
    d.closeWeb();
    d.webView = std::make_unique<NBLoginWebView>(name, url, false);
    // The back button runs inside the page: the page goes once it has returned.
    d.webView->setCloseHandler(d.guard([](Impl& dd) { dd.later(0, [](Impl& ddd) { ddd.closeWeb(); }); }));
    d.cardOverlay->add_overlay(d.webView->widget());
    d.webView->widget().show_all();
}

void NBLoginVC::showDetail()
{
    if (impl_->step != Step::RealName)
        return;
    goToProtocalVcWithName("防沉迷系统详情", NBEndpointTable::baseUrl() + "Agreement/Information2");
}

void NBLoginVC::doReceive()
{
    // The reward is claimed in the box app, at the address of the last login's reply.
    if (auto url = ShareVale::sharedInstance().iosWapBoxUrl(); url && !url->empty())
        NBUrlOpener::open(*url);
}

NBLoginWebView* NBLoginVC::webView() const { return impl_->webView.get(); }

void NBLoginVC::closeWebView() { impl_->closeWeb(); }

void NBLoginVC::addSub()
{
    Impl& d = *impl_;
    if (d.step != Step::Picker || d.picker.isHeld())
        return;
    // The prompt is made once and used again. Its first callback lays the card on a cover over the
    // login card, and its second takes that cover away.
    if (!d.prompt) {
        d.prompt = std::make_unique<NBPromptCard>(NBPromptCard::Holder{
            d.guard([](Impl& dd, Gtk::Widget& card) {
                dd.removeOver(dd.promptCover);
                auto* cover = Gtk::manage(new Gtk::EventBox);
                cover->get_style_context()->add_class("nb-cover");
                card.set_halign(Gtk::ALIGN_CENTER);
                card.set_valign(Gtk::ALIGN_CENTER);
                cover->add(card);
                dd.cardOverlay->add_overlay(*cover);
                cover->show_all();
                dd.promptCover = cover;
            }),
            d.guard([](Impl& dd) { dd.removeOver(dd.promptCover); })});
    }
    NBLoginVC* vc = this;
    d.prompt->show("添加新小号", "名称不能超过8个字符", [vc](const std::string& name) {
        // One to eight UTF-16 units: eight common Chinese characters pass, while five emoji of two
        // units each make ten and are refused.
        size_t length = NBText::utf16Length(name);
        if (length < 1 || length > 8) {
            vc->impl_->toast("请输入有效字符");
            return;
        }
        vc->addSubNameWithName(name);
    });
}

// Shares the hold of the picker's rows, so no row can be chosen while the new sub-account is being
// made. Either answer frees it.
void NBLoginVC::addSubNameWithName(const std::string& name)
{
    Impl& d = *impl_;
    if (!d.picker.take())
        return;
    d.showHud();
    NBParameters p = NBAccountRequests::addSubAccountParameters(name);
    p.set("t", "ios");
    EncodedRequestChannel::sharedInstance().PostCouponURL(
        NBEndpointTable::value(NBEndpoint::AddSubAccount), p,
        d.picker.releasing(d.guard([](Impl& dd, const PlistValue& reply) {
            dd.hideHud();
            PlistValue data = NBValue::get(reply, "data");
            // Needs both a code of 1 and a list. With only one of them the service's msg is shown
            // and the rows stay as they were.
            if (NBValue::integerValue(NBValue::get(reply, "code")) == 1 && data.array()) {
                // The account's whole list, the new one included.
                dd.showRows(data);
                return;
            }
            dd.toast(text(NBValue::get(reply, "msg")));
        })),
        d.picker.releasing(d.guard([](Impl& dd, const NBRequestError&) { dd.hideHud(); })));
}

NBPromptCard* NBLoginVC::prompt() const { return impl_->prompt.get(); }

} // namespace tolvan
