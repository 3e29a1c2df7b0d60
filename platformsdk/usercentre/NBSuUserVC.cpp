#include "platformsdk/usercentre/NBSuUserVC.h"

#include "base/RuntimeLog.h"
#include "platform/BuildSettings.h"
#include "platform/MainThread.h"
#include "platformsdk/core/EncodedRequestChannel.h"
#include "platformsdk/core/NBEndpointTable.h"
#include "platformsdk/core/NBValue.h"
#include "platformsdk/core/ShareVale.h"
#include "platformsdk/ui/LoadStateView.h"
#include "platformsdk/ui/NBCopyAction.h"
#include "platformsdk/ui/NBHelperButton.h"
#include "platformsdk/ui/NBLoginWebView.h"
#include "platformsdk/ui/NBToast.h"
#include "platformsdk/ui/NBUrlOpener.h"
#include "platformsdk/ui/NBViewStyle.h"
#include "platformsdk/ui/NBWebFailureView.h"
#include "platformsdk/ui/NBWebImage.h"
#include "platformsdk/ui/NavController.h"
#include "platformsdk/usercentre/NBSuBangView.h"
#include "platformsdk/usercentre/NBSuForgetView.h"
#include "platformsdk/usercentre/NBSuJieView.h"
#include "platformsdk/usercentre/NBSuPageOpeners.h"
#include "platformsdk/usercentre/NBSuRzView.h"
#include "platformsdk/ui/NBSuWebPage.h"

#include <gdkmm/frameclock.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/grid.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/scrolledwindow.h>

#include <algorithm>

namespace tolvan {
namespace {

using Destination = NBSuPageOpeners::Destination;

// The room beside the message centre's caption that its unread badge stands in.
constexpr int kBadgeRoom = 16;

std::string field(const PlistValue& dic, const char* path1, const char* path2)
{
    return NBValue::textValue(NBValue::get(NBValue::get(dic, path1), path2));
}

// A picture from the service keeps the place the layout gives it: one larger than that is
// shown scaled down, so that rows do not move when it arrives.
void keepSize(Gtk::Image& image)
{
    image.property_pixbuf().signal_changed().connect([&image] {
        Glib::RefPtr<Gdk::Pixbuf> picture = image.get_pixbuf();
        int width = 0;
        int height = 0;
        image.get_size_request(width, height);
        if (!picture || width <= 0 || height <= 0 ||
            (picture->get_width() <= width && picture->get_height() <= height)) {
            return;
        }
        const double scale = std::min(double(width) / picture->get_width(), double(height) / picture->get_height());
        image.set(picture->scale_simple(std::max(1, int(picture->get_width() * scale)),
                                        std::max(1, int(picture->get_height() * scale)), Gdk::INTERP_BILINEAR));
    });
}

// A label the service fills holds a line of Chinese text's height from the start: an empty
// line gets the Latin font's, which is lower, and the rows under it would move when the text
// comes.
void holdLineHeight(Gtk::Label& label)
{
    int width = 0;
    int height = 0;
    label.create_pango_layout("账号")->get_pixel_size(width, height);
    label.set_size_request(-1, height);
}

Gtk::Box* section(Gtk::Box& column, const char* name)
{
    auto* box = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 6));
    box->set_name(name);
    box->get_style_context()->add_class("nb-su-section");
    NBViewStyle::setShadow(*box, 10, 3, 0, 2);
    column.pack_start(*box, false, false);
    return box;
}

// A row that opens something: a caption on the left, an optional value label on the right.
Gtk::Button* row(Gtk::Box& box, const std::string& caption, Gtk::Label* value, std::function<void()> action)
{
    auto* button = Gtk::manage(new Gtk::Button);
    button->set_relief(Gtk::RELIEF_NONE);
    auto* line = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
    auto* title = Gtk::manage(new Gtk::Label(caption));
    title->set_halign(Gtk::ALIGN_START);
    line->pack_start(*title, true, true);
    if (value) {
        line->pack_end(*value, false, false);
    }
    button->add(*line);
    button->signal_clicked().connect(std::move(action));
    box.pack_start(*button, false, false);
    return button;
}

} // namespace

NBSuUserVC::NBSuUserVC() : wait_(std::make_unique<LoadStateView>()), alive_(std::make_shared<NBSuUserVC*>(this))
{
    setTitle("我的");
    setHidesBar(true);
    initUI();
    // The page reloads whenever it comes back into view (a pushed page popped, a tab chosen),
    // once for each time the player sees it come back.
    widget().signal_map().connect([this] { shown(); });
    widget().signal_unmap().connect([this] { hidden(); });
    shown();
}

NBSuUserVC::~NBSuUserVC()
{
    if (frameWatch_ != 0) {
        widget().remove_tick_callback(frameWatch_);
    }
    alive_.reset();
    // The content belongs to the failure view: it leaves the page first.
    if (auto* parent = failure_->widget().get_parent()) {
        static_cast<Gtk::Container*>(parent)->remove(failure_->widget());
    }
}

Gtk::Label& NBSuUserVC::label(const char* outlet, const char* styleClass)
{
    auto* label = Gtk::manage(new Gtk::Label);
    label->set_use_markup(false);
    label->set_name(outlet);
    if (styleClass) {
        label->get_style_context()->add_class(styleClass);
    }
    // Measured again whenever the theme gives it its font.
    label->signal_style_updated().connect([label] { holdLineHeight(*label); });
    holdLineHeight(*label);
    outlets_[outlet] = label;
    return *label;
}

void NBSuUserVC::initUI()
{
    auto* scrollView = Gtk::manage(new Gtk::ScrolledWindow);
    scrollView->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    auto* column = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12));
    column->get_style_context()->add_class("nb-su-home");
    scrollView->add(*column);

    // The colour strip: "返回" stands above the account, where the wait for the account
    // leaves it in reach; avatar, names and badges below it.
    auto* top = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
    top->get_style_context()->add_class("nb-su-header");
    top->get_style_context()->add_class("nb-su-header-bar");
    auto* back = Gtk::manage(new Gtk::Button("返回"));
    back->set_relief(Gtk::RELIEF_NONE);
    back->signal_clicked().connect([this] { goBack(); });
    top->pack_start(*back, false, false);
    auto* onePic = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 6));
    onePic->get_style_context()->add_class("nb-su-header");
    onePic->get_style_context()->add_class("nb-su-header-body");
    column->pack_start(*onePic, false, false);

    auto* userView = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 10));
    userView->set_name("userView");
    userView->get_style_context()->add_class("nb-su-user");
    onePic->pack_start(*userView, false, false);
    iconView_ = Gtk::manage(new Gtk::Image);
    iconView_->set_size_request(60, 60);
    keepSize(*iconView_);
    NBWebImage::setGameIcon(*iconView_, "", "nb_noPic.png");
    outlets_["iconView"] = iconView_;
    userView->pack_start(*iconView_, false, false);
    auto* names = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 4));
    userView->pack_start(*names, true, true);
    auto* nickLine = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 0));
    Gtk::Label& nickL = label("nickL", "nb-su-nick");
    nickL.set_text("昵称");
    nickLine->pack_start(nickL, false, false);
    vipPic_ = Gtk::manage(new Gtk::Image);
    vipPic_->set_size_request(50, 20);
    keepSize(*vipPic_);
    vipPic_->set_no_show_all(true);
    outlets_["vipPic"] = vipPic_;
    nickLine->pack_start(*vipPic_, false, false);
    // The recharge badge stands after the VIP badge, or in its place without one.
    payPic_ = Gtk::manage(new Gtk::Image);
    payPic_->set_size_request(50, 20);
    keepSize(*payPic_);
    outlets_["payPic"] = payPic_;
    auto* payTap = Gtk::manage(new Gtk::EventBox);
    payTap->add(*payPic_);
    payTap->add_events(Gdk::BUTTON_RELEASE_MASK);
    payTap->signal_button_release_event().connect([this](GdkEventButton*) {
        goToWebVc();
        return true;
    });
    payTap->set_margin_start(5);
    outlets_["payTap"] = payTap;
    nickLine->pack_start(*payTap, false, false);
    names->pack_start(*nickLine, false, false);
    auto* nameLine = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 6));
    nameLine->pack_start(label("nameL", "nb-su-name"), false, false);
    auto* copy = Gtk::manage(new Gtk::Button("复制"));
    copy->set_relief(Gtk::RELIEF_NONE);
    copy->signal_clicked().connect([this] { doCopy(); });
    nameLine->pack_start(*copy, false, false);
    names->pack_start(*nameLine, false, false);
    names->pack_start(label("xiaohao_nickL", "nb-su-name"), false, false);
    for (auto* name : {"nickL", "nameL", "xiaohao_nickL"}) {
        outlets_[name]->set_halign(Gtk::ALIGN_START);
    }

    // Balances: each opens its ledger.
    auto* balances = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 0));
    balances->set_homogeneous(true);
    struct Balance {
        const char* outlet;
        const char* caption;
        void (NBSuUserVC::*open)();
    };
    for (const Balance& b : {Balance{"ptbL", "平台币", &NBSuUserVC::goToPtbVc},
                             Balance{"djqL", "代金券", &NBSuUserVC::goToBillVc},
                             Balance{"xinL", "星币", &NBSuUserVC::goToStarsVc}}) {
        auto* button = Gtk::manage(new Gtk::Button);
        button->set_relief(Gtk::RELIEF_NONE);
        auto* stack = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 2));
        // Blank until the service gives the figure.
        stack->pack_start(label(b.outlet, "nb-su-balance"), false, false);
        stack->pack_start(*Gtk::manage(new Gtk::Label(b.caption)), false, false);
        button->add(*stack);
        auto open = b.open;
        button->signal_clicked().connect([this, open] { (this->*open)(); });
        balances->pack_start(*button);
    }
    onePic->pack_start(*balances, false, false);

    // Coupons.
    Gtk::Box* couponView = section(*column, "couponView");
    auto* couponLine = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
    couponLine->pack_start(label("couponMoneyL", "nb-su-coupon-money"), false, false);
    couponLine->pack_start(label("couponNumL", "nb-row-detail"), false, false);
    auto* claim = Gtk::manage(new Gtk::Button("领取抵扣券"));
    claim->signal_clicked().connect([this] { goToCouponVc(); });
    couponLine->pack_end(*claim, false, false);
    couponView->pack_start(*couponLine, false, false);

    // The four tagged buttons.
    Gtk::Box* btnsView = section(*column, "btnsView");
    auto* grid = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 0));
    grid->set_homogeneous(true);
    const std::pair<int, const char*> tagged[] = {{10, "游戏盒子"}, {11, "消息中心"}, {12, "智能客服"}, {13, "游戏预约"}};
    for (const auto& [tag, caption] : tagged) {
        auto* button = Gtk::manage(new Gtk::Button);
        button->set_relief(Gtk::RELIEF_NONE);
        auto* face = Gtk::manage(new Gtk::Overlay);
        auto* title = Gtk::manage(new Gtk::Label(caption));
        face->add(*title);
        if (tag == 11) {
            // At the caption's top right corner, in room kept beside it: the badge coming or
            // going moves no row.
            title->set_margin_start(kBadgeRoom);
            title->set_margin_end(kBadgeRoom);
            face->set_halign(Gtk::ALIGN_CENTER);
            Gtk::Label& badge = label("msgNumL", "nb-su-badge");
            badge.set_no_show_all(true);
            badge.set_halign(Gtk::ALIGN_END);
            badge.set_valign(Gtk::ALIGN_START);
            face->add_overlay(badge);
        }
        button->add(*face);
        int t = tag;
        button->signal_clicked().connect([this, t] { goToOtherVC(t); });
        grid->pack_start(*button);
    }
    btnsView->pack_start(*grid, false, false);

    // Account rows.
    Gtk::Box* infoView = section(*column, "infoView");
    row(*infoView, "小号管理", nullptr, [this] { goToSubNameVC(); });
    auto* phone = row(*infoView, "", &label("mobileL"), [this] { showBangView(); });
    // The phone row's caption changes with the binding.
    auto* phoneLine = static_cast<Gtk::Box*>(phone->get_child());
    auto* firstCaption = static_cast<Gtk::Label*>(phoneLine->get_children().front());
    firstCaption->set_name("mobileTitleL");
    outlets_["mobileTitleL"] = firstCaption;
    row(*infoView, "实名认证", &label("rzL"), [this] { goToRz(); });
    row(*infoView, "修改密码", nullptr, [this] { showForgetView(); });

    // Switches and the version.
    Gtk::Box* setView = section(*column, "setView");
    suspendStatusBtn_ = row(*setView, "显示悬浮窗", &label("suspendL"), [this] { doShowOrHideSuspenBtn(); });
    autoLoginBtn_ = row(*setView, "自动登录", &label("autoLoginL"), [this] { doAutoLoginBtnClick(); });
    row(*setView, "版本号", &label("versionL"), [] {});
    auto* logout = Gtk::manage(new Gtk::Button("退出登录"));
    logout->get_style_context()->add_class("nb-su-logout");
    logout->signal_clicked().connect([this] { doLogout(); });
    column->pack_start(*logout, false, false);

    static_cast<Gtk::Label*>(outlets_["versionL"])->set_text(NBEndpointTable::value(NBEndpoint::SdkVersion));
    NBViewStyle::setShadow(*userView, 10, 3, 0, 2);
    autoLoginOn_ = !ShareVale::sharedInstance().isNotAutoLogin();
    // The switch shows whether the floating button will come back, not a fixed layout state.
    suspendOn_ = !ShareVale::sharedInstance().isHideSuspend();
    setSwitch(*autoLoginBtn_, autoLoginOn_);
    setSwitch(*suspendStatusBtn_, suspendOn_);
    // Until a load succeeds the rows say nothing of the account: "去绑定" or "未认证" would
    // read as its state.
    static_cast<Gtk::Label*>(outlets_["mobileTitleL"])->set_text("手机绑定");
    // While the account is asked for the first time the page says that it waits, over the
    // account's place: the layout's blanks ("昵称", an empty account) are no account.
    auto* account = Gtk::manage(new Gtk::Overlay);
    account->add(*scrollView);
    waitCover_ = Gtk::manage(new Gtk::EventBox);
    waitCover_->get_style_context()->add_class("nb-page");
    waitCover_->add(wait_->widget());
    waitCover_->set_no_show_all(true);
    account->add_overlay(*waitCover_);
    auto* body = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0));
    body->pack_start(*top, false, false);
    body->pack_start(*account, true, true);
    body->show_all();
    // A home that never loaded shows the failure, not the layout's blanks as if they were the
    // account; its "返回" is the page's own.
    failure_ = std::make_unique<NBWebFailureView>(*body);
    failure_->setBackHandler([this] { goBack(); });
    setContent(failure_->widget());
}

void NBSuUserVC::setSwitch(Gtk::Button& button, bool on)
{
    auto* line = static_cast<Gtk::Box*>(button.get_child());
    auto* value = static_cast<Gtk::Label*>(line->get_children().back());
    value->set_text(on ? "开" : "关");
    if (on) {
        button.get_style_context()->add_class("selected");
    } else {
        button.get_style_context()->remove_class("selected");
    }
}

void NBSuUserVC::shown()
{
    if (showing_.shown()) {
        loadData();
    }
}

void NBSuUserVC::hidden()
{
    showing_.hidden();
    if (frameWatch_ != 0) {
        return;
    }
    // A tick runs for each frame the window draws (and asks for the frames it counts).
    frameWatch_ = widget().add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>&) {
        showing_.frameDrawn();
        if (showing_.wantsFrames()) {
            return true;
        }
        frameWatch_ = 0;
        return false;
    });
}

void NBSuUserVC::loadData()
{
    if (!loaded_) {
        wait_->setState(LoadStateView::State::Waiting);
        waitCover_->show();
    }
    ShareVale& share = ShareVale::sharedInstance();
    NBParameters p;
    p.set("username", share.userName());
    p.set("appid", share.appID());
    p.set("gid", share.gameID());
    // Left out when no sub-account is chosen.
    p.set("xiaohao_id", share.xiaohao_id());
    p.set("cpsId", share.chanelid());
    std::weak_ptr<NBSuUserVC*> weak = alive_;
    EncodedRequestChannel::sharedInstance().PostCouponURL(
        NBEndpointTable::value(NBEndpoint::AccountHome), p,
        [weak](const PlistValue& reply) {
            auto alive = weak.lock();
            if (!alive) {
                return;
            }
            (*alive)->showing_.answered();
            (*alive)->hideWait();
            if (NBValue::integerValue(NBValue::get(reply, "a")) == 1) {
                (*alive)->dic_ = NBValue::get(reply, "c");
                (*alive)->loaded_ = true;
                (*alive)->failure_->hide();
                (*alive)->setUpUI();
                return;
            }
            NBToast::showMessage(NBValue::textValue(NBValue::get(reply, "b")));
            (*alive)->loadFailed();
        },
        [weak](const NBRequestError&) {
            if (auto alive = weak.lock()) {
                (*alive)->showing_.answered();
                (*alive)->hideWait();
                NBToast::showMessage("服务器错误");
                (*alive)->loadFailed();
            }
        });
}

void NBSuUserVC::hideWait()
{
    wait_->setState(LoadStateView::State::Hidden);
    waitCover_->hide();
}

bool NBSuUserVC::isWaitShown() const
{
    return waitCover_->get_visible();
}

void NBSuUserVC::loadFailed()
{
    // What an earlier load showed stays; a home that never loaded has nothing to show.
    if (!loaded_) {
        failure_->show();
    }
}

bool NBSuUserVC::isFailureShown() const
{
    return failure_->isShown();
}

void NBSuUserVC::setUpUI()
{
    const PlistValue& d = dic_;
    NBWebImage::setGameIcon(*iconView_, field(d, "uinfo", "avatar"), "nb_noPic.png");
    std::string vip = field(d, "uinfo", "vippic");
    auto* payTap = outlets_["payTap"];
    if (!vip.empty()) {
        vipPic_->show();
        NBWebImage::setGameIcon(*vipPic_, vip, "");
        payTap->set_margin_start(60 - 50);
        payPicLeft_ = 60;
    } else {
        vipPic_->hide();
        payTap->set_margin_start(5);
        payPicLeft_ = 5;
    }
    NBWebImage::setGameIcon(*payPic_, field(d, "uinfo", "paypic"), "");
    auto set = [this](const char* outlet, const std::string& value) {
        static_cast<Gtk::Label*>(outlets_[outlet])->set_text(value);
    };
    set("xiaohao_nickL", "小号名：" + ShareVale::sharedInstance().xiaohao_nickName().value_or(""));
    std::string nick = field(d, "uinfo", "nicename");
    set("nickL", nick.empty() ? "昵称" : nick);
    set("nameL", "账号：" + field(d, "uinfo", "user_login"));
    set("ptbL", field(d, "uinfo", "money"));
    set("djqL", field(d, "uinfo", "djq"));
    set("xinL", field(d, "uinfo", "starcoin"));
    setIsBang(NBValue::boolValue(NBValue::get(NBValue::get(d, "uinfo"), "ismobile")));
    setIsRz(NBValue::boolValue(NBValue::get(NBValue::get(d, "uinfo"), "id_card")));
    NBViewStyle::setPriceText(*static_cast<Gtk::Label*>(outlets_["couponMoneyL"]), "￥" + field(d, "coupon", "money"), 14);
    set("couponNumL", "共" + field(d, "coupon", "count") + "张");
    auto* badge = static_cast<Gtk::Label*>(outlets_["msgNumL"]);
    PlistValue weidu = NBValue::get(NBValue::get(d, "uinfo"), "weidu");
    if (NBValue::integerValue(weidu) < 1) {
        badge->hide();
    } else {
        badge->set_text(NBValue::textValue(weidu));
        badge->show();
    }
}

void NBSuUserVC::setIsBang(bool value)
{
    isBang_ = value;
    auto* title = static_cast<Gtk::Label*>(outlets_["mobileTitleL"]);
    auto* mobile = static_cast<Gtk::Label*>(outlets_["mobileL"]);
    auto style = mobile->get_style_context();
    style->remove_class("nb-row-title");
    style->remove_class("nb-row-detail");
    if (value) {
        title->set_text("更换手机号");
        mobile->set_text(field(dic_, "uinfo", "mobile"));
        style->add_class("nb-row-title");
    } else {
        title->set_text("手机绑定");
        mobile->set_text("去绑定");
        style->add_class("nb-row-detail");
    }
}

void NBSuUserVC::setIsRz(bool value)
{
    isRz_ = value;
    auto* rz = static_cast<Gtk::Label*>(outlets_["rzL"]);
    rz->set_text(value ? "已认证" : "未认证");
    auto style = rz->get_style_context();
    style->remove_class(value ? "nb-row-detail" : "nb-row-title");
    style->add_class(value ? "nb-row-title" : "nb-row-detail");
}

std::string NBSuUserVC::text(const std::string& outlet) const
{
    auto found = outlets_.find(outlet);
    auto* label = found == outlets_.end() ? nullptr : dynamic_cast<Gtk::Label*>(found->second);
    return label ? std::string(label->get_text()) : std::string();
}

bool NBSuUserVC::isShown(const std::string& outlet) const
{
    auto found = outlets_.find(outlet);
    return found != outlets_.end() && found->second->get_visible();
}

int NBSuUserVC::payPicLeft() const
{
    return payPicLeft_;
}

void NBSuUserVC::push(std::unique_ptr<Page> page)
{
    if (page && navigation()) {
        navigation()->push(std::move(page));
    }
}

void NBSuUserVC::doLogout()
{
    if (logoutBlock_) {
        logoutBlock_();
    }
}

void NBSuUserVC::goBack()
{
    if (navigation()) {
        navigation()->back();
    }
}

void NBSuUserVC::doCopy()
{
    std::string account = field(dic_, "uinfo", "user_login");
    std::weak_ptr<NBSuUserVC*> weak = alive_;
    NBCopyAction::copy("账号：" + account + "\n" + ShareVale::sharedInstance().xiaohao_nickName().value_or(""),
                       "账号复制成功", copy_, [weak] { return !weak.expired(); });
}

void NBSuUserVC::doAutoLoginBtnClick()
{
    autoLoginOn_ = !autoLoginOn_;
    setSwitch(*autoLoginBtn_, autoLoginOn_);
    ShareVale::sharedInstance().setIsNotAutoLogin(!autoLoginOn_);
}

void NBSuUserVC::doShowOrHideSuspenBtn()
{
    if (!suspendOn_) {
        // Back on: the button returns when the user centre closes.
        suspendOn_ = true;
        setSwitch(*suspendStatusBtn_, true);
        ShareVale::sharedInstance().setIsHideSuspend(false);
        return;
    }
    auto* card = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12));
    card->set_name("doShowAlterWarnUser");
    card->get_style_context()->add_class("nb-card");
    card->set_size_request(280, -1);
    card->pack_start(*Gtk::manage(new Gtk::Label("温馨提示")), false, false);
    auto* message = Gtk::manage(new Gtk::Label("确定关闭悬浮窗？关闭后需要重新启动游戏才能显示悬浮窗"));
    message->set_line_wrap(true);
    message->set_max_width_chars(20);
    card->pack_start(*message, false, false);
    auto* buttons = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 12));
    buttons->set_homogeneous(true);
    auto* cancel = Gtk::manage(new Gtk::Button("取消"));
    cancel->signal_clicked().connect([this] { answerAlert(false); });
    auto* ok = Gtk::manage(new Gtk::Button("确定"));
    ok->signal_clicked().connect([this] { answerAlert(true); });
    buttons->pack_start(*cancel);
    buttons->pack_start(*ok);
    card->pack_start(*buttons, false, false);
    showCover(*card);
    alert_ = card;
}

bool NBSuUserVC::isAlertShown() const
{
    return alert_ != nullptr;
}

void NBSuUserVC::answerAlert(bool confirmed)
{
    if (!alert_) {
        return;
    }
    alert_ = nullptr;
    removeCover();
    if (confirmed) {
        suspendOn_ = false;
        setSwitch(*suspendStatusBtn_, false);
        ShareVale::sharedInstance().setIsHideSuspend(true);
    }
}

void NBSuUserVC::goToOtherVC(int tag)
{
    switch (tag) {
    case 10: {
        std::string box = ShareVale::sharedInstance().iosWapBoxUrl().value_or("");
        if (!box.empty()) {
            NBUrlOpener::open(box);
        }
        return;
    }
    case 11: {
        std::weak_ptr<NBSuUserVC*> weak = alive_;
        NBSuPageOpeners::Arguments arguments;
        arguments.messageRead = [weak] {
            auto alive = weak.lock();
            if (!alive) {
                return;
            }
            auto* badge = static_cast<Gtk::Label*>((*alive)->outlets_["msgNumL"]);
            int64_t count = NBValue::leadingInteger(std::string(badge->get_text()));
            badge->set_text(std::to_string(count - 1));
            if (count <= 1) {
                badge->hide();
            }
        };
        push(NBSuPageOpeners::open(Destination::Messages, arguments));
        return;
    }
    case 12:
        push(std::make_unique<NBSuWebPage>("智能客服", BuildSettings::get(kChatUrlSetting),
                                           NBSuWebPage::Placement::Pushed));
        return;
    default:
        push(NBSuPageOpeners::open(Destination::Reservations));
        return;
    }
}

void NBSuUserVC::goToCouponVc()
{
    push(NBSuPageOpeners::open(Destination::Coupons));
}

void NBSuUserVC::goToPtbVc()
{
    push(NBSuPageOpeners::open(Destination::CoinLedger));
}

void NBSuUserVC::goToBillVc()
{
    push(NBSuPageOpeners::open(Destination::VoucherLedger));
}

void NBSuUserVC::goToStarsVc()
{
    push(NBSuPageOpeners::open(Destination::StarCoinLedger));
}

void NBSuUserVC::goToSubNameVC()
{
    NBSuPageOpeners::Arguments arguments;
    arguments.iconUrl = field(dic_, "uinfo", "avatar");
    std::weak_ptr<NBSuUserVC*> weak = alive_;
    arguments.logout = [weak] {
        if (auto alive = weak.lock()) {
            (*alive)->doLogout();
        }
    };
    push(NBSuPageOpeners::open(Destination::SubAccounts, arguments));
}

void NBSuUserVC::showBangView()
{
    // Whether the phone is bound is the service's word, and it has not come.
    if (!loaded_) {
        return;
    }
    if (isBang_) {
        if (!jieView_) {
            jieView_ = std::make_unique<NBSuJieView>(*this);
            jieView_->setBackBlock([this] {
                NBToast::showMessage("解绑成功");
                setIsBang(false);
            });
        }
        jieView_->show();
        return;
    }
    if (!bangView_) {
        bangView_ = std::make_unique<NBSuBangView>(*this);
        bangView_->setBackBlock([this](const std::string& masked) {
            NBToast::showMessage("绑定成功");
            setIsBang(true);
            static_cast<Gtk::Label*>(outlets_["mobileL"])->set_text(masked);
        });
    }
    bangView_->show();
}

void NBSuUserVC::goToRz()
{
    if (!loaded_ || isRz_) {
        return;
    }
    if (!rzView_) {
        rzView_ = std::make_unique<NBSuRzView>(*this);
        rzView_->setRzBlock([this] {
            NBToast::showMessage("认证成功");
            setIsRz(true);
        });
        rzView_->setGoToDetail([this] { goToDetailWebVc(); });
    }
    rzView_->show();
}

void NBSuUserVC::goToDetailWebVc()
{
    if (!rzView_) {
        return;
    }
    closeDetail();
    webView_ = std::make_unique<NBLoginWebView>("防沉迷系统详情", NBEndpointTable::baseUrl() + "Agreement/Information2",
                                                false);
    // "Back" runs inside the web page: the page goes once that handler has returned. Not on
    // an idle turn of the loop: while the game draws frame after frame, the loop is never idle.
    std::weak_ptr<NBSuUserVC*> weak = alive_;
    webView_->setCloseHandler([weak] {
        MainThread::post([weak] {
            if (auto alive = weak.lock()) {
                (*alive)->closeDetail();
            }
        });
    });
    rzView_->addOverCard(webView_->widget());
}

void NBSuUserVC::closeDetail()
{
    if (!webView_) {
        return;
    }
    if (rzView_) {
        rzView_->removeOverCard(webView_->widget());
    }
    webView_.reset();
}

void NBSuUserVC::showForgetView()
{
    if (!loaded_) {
        return;
    }
    if (text("mobileL") == "去绑定") {
        NBToast::showMessage("请先绑定手机号");
        return;
    }
    if (!forgetView_) {
        forgetView_ = std::make_unique<NBSuForgetView>(*this);
    }
    forgetView_->show();
}

void NBSuUserVC::goToWebVc()
{
    push(std::make_unique<NBSuWebPage>("用户头衔等级说明", NBEndpointTable::baseUrl() + "Agreement/tx",
                                       NBSuWebPage::Placement::Pushed));
}

} // namespace tolvan
