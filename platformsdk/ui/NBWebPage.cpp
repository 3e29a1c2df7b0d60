#include "platformsdk/ui/NBWebPage.h"

#include "base/RuntimeLog.h"
#include "platformsdk/core/ShareVale.h"
#include "platformsdk/ui/NBBundle.h"
#include "platformsdk/ui/NBHelperButton.h"
#include "platformsdk/ui/NBTheme.h"
#include "platformsdk/ui/NBUrlOpener.h"
#include "platformsdk/ui/NBWebFailureView.h"
#include "platformsdk/ui/NBWebPolicy.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <webkit2/webkit2.h>

namespace tolvan {

namespace {

// Sets the document's referrer policy before any of its links or requests run: same-origin
// requests keep the Referer, requests to other sites send none.
const char* const kReferrerPolicyScript =
    "(function(){var m=document.createElement('meta');m.name='referrer';m.content='same-origin';"
    "(document.head||document.documentElement).appendChild(m);})();";

gboolean decidePolicy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer)
{
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        return FALSE;
    }
    auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    switch (NBWebPolicy::decide(uri ? uri : "")) {
    case NBWebPolicy::Decision::Load:
        if (type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
            return FALSE;
        }
        // A page asking for a new window gets its address in this one.
        webkit_web_view_load_uri(view, uri);
        break;
    case NBWebPolicy::Decision::OpenBoxApp:
        if (auto boxUrl = ShareVale::sharedInstance().iosWapBoxUrl(); boxUrl && !boxUrl->empty()) {
            NBUrlOpener::open(*boxUrl);
        }
        break;
    case NBWebPolicy::Decision::Refuse:
        break;
    }
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

void loadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer)
{
    if (event == WEBKIT_LOAD_STARTED) {
        runtimeLog(LogLevel::Debug, "%s", NBWebPage::kLoadStartedLog);
    }
}

// The bar's buttons show the bundle's 25-point glyphs.
void setButtonImage(Gtk::Button& button, const char* name)
{
    if (auto image = NBBundle::sdkImageNamed(name)) {
        button.set_image(*Gtk::manage(new Gtk::Image(image->scale_simple(25, 25, Gdk::INTERP_BILINEAR))));
        button.set_always_show_image(true);
    }
}

} // namespace

struct NBWebPage::Widgets {
    Gtk::Box root{Gtk::ORIENTATION_VERTICAL};
    Gtk::Box bar{Gtk::ORIENTATION_HORIZONTAL};
    Gtk::Button back;
    Gtk::Label title;
    Gtk::Button more;
    Gtk::Widget* view = nullptr;
    std::unique_ptr<NBWebFailureView> failure;

    WebKitWebView* webView() const { return WEBKIT_WEB_VIEW(view->gobj()); }
};

NBWebPage::NBWebPage(std::string name, std::string url)
    : name_(std::move(name))
    , url_(std::move(url))
    , widgets_(std::make_unique<Widgets>())
{
}

NBWebPage::~NBWebPage() = default;

void NBWebPage::load()
{
    if (loaded_) {
        return;
    }
    loaded_ = true;
    NBTheme::install();
    auto& w = *widgets_;
    w.back.get_style_context()->add_class("nb-nav-back");
    w.back.set_relief(Gtk::RELIEF_NONE);
    w.back.set_tooltip_text("返回");
    setButtonImage(w.back, "NB_nav_back.png");
    w.back.set_size_request(25, 25);
    w.back.signal_clicked().connect([this] { goBack(); });
    w.title.set_use_markup(false);
    w.title.set_text(name_);
    w.title.get_style_context()->add_class("nb-nav-title");
    w.bar.pack_start(w.back, false, false);
    w.bar.set_center_widget(w.title);
    if (isShowMore_) {
        w.more.get_style_context()->add_class("nb-web-more");
        w.more.set_relief(Gtk::RELIEF_NONE);
        setButtonImage(w.more, "nb_tab_webMore.png");
        w.more.set_size_request(25, 25);
        w.more.signal_clicked().connect([this] { goToSafari(); });
        w.bar.pack_end(w.more, false, false);
    }

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    WebKitUserScript* script = webkit_user_script_new(kReferrerPolicyScript, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
    GtkWidget* view = webkit_web_view_new_with_user_content_manager(content);
    g_object_unref(content);
    g_signal_connect(view, "decide-policy", G_CALLBACK(decidePolicy), nullptr);
    g_signal_connect(view, "load-changed", G_CALLBACK(loadChanged), nullptr);
    w.view = Gtk::manage(Glib::wrap(view));
    w.failure = std::make_unique<NBWebFailureView>(*w.view);
    w.failure->setBackHandler([this] { goBack(); });
    w.root.pack_start(w.bar, false, false);
    w.root.pack_start(w.failure->widget(), true, true);
    w.root.show_all();
    if (NBWebPolicy::decide(url_) == NBWebPolicy::Decision::Load) {
        webkit_web_view_load_uri(w.webView(), url_.c_str());
    } else {
        runtimeLog(LogLevel::Warning, "web page refused an address outside http and https");
    }
}

Gtk::Widget& NBWebPage::widget()
{
    return widgets_->root;
}

void NBWebPage::goBack()
{
    auto& w = *widgets_;
    if (w.view && webkit_web_view_can_go_back(w.webView())) {
        webkit_web_view_go_back(w.webView());
        return;
    }
    if (isShowSuperVc_) {
        if (pop_) {
            pop_();
        }
        return;
    }
    if (close_) {
        close_();
    }
    if (!ShareVale::sharedInstance().isHideSuspend()) {
        NBHelperButton::show();
    }
}

void NBWebPage::goToSafari()
{
    // The address the page was made with, not the one it shows now.
    NBUrlOpener::open(url_);
}

std::string NBWebPage::title() const
{
    return widgets_->title.get_text();
}

std::string NBWebPage::currentUri() const
{
    if (!widgets_->view) {
        return {};
    }
    const char* uri = webkit_web_view_get_uri(widgets_->webView());
    return uri ? uri : "";
}

std::string NBWebPage::documentTitle() const
{
    if (!widgets_->view) {
        return {};
    }
    const char* title = webkit_web_view_get_title(widgets_->webView());
    return title ? title : "";
}

bool NBWebPage::canGoBack() const
{
    return widgets_->view && webkit_web_view_can_go_back(widgets_->webView());
}

bool NBWebPage::isFailureShown() const
{
    return widgets_->failure && widgets_->failure->isShown();
}

bool NBWebPage::hasMoreButton() const
{
    return widgets_->more.get_parent() != nullptr;
}

} // namespace tolvan
