#include "platformsdk/checkout/WebPane.h"

#include "base/PercentEncoding.h"
#include "base/RuntimeLog.h"
#include "base/StringHelpers.h"
#include "platformsdk/ui/NBWebFailureView.h"

#include <gtkmm/box.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

namespace tolvan {

struct WebPane::Widgets {
    Gtk::Box root{Gtk::ORIENTATION_VERTICAL};
    Gtk::Widget* view = nullptr;
    std::unique_ptr<NBWebFailureView> failure;

    WebKitWebView* webView() const { return WEBKIT_WEB_VIEW(view->gobj()); }
};

// The view's signals, with the pane as their data.
struct WebPaneSignals {
    static gboolean decidePolicy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                 gpointer data)
    {
        if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
            return FALSE;
        auto* pane = static_cast<WebPane*>(data);
        auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const char* raw = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        std::string uri = raw ? raw : "";
        if (pane->hook_ && pane->hook_(uri)) {
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
        if (isHttpUrl(uri) || uri == "about:blank") {
            if (type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
                return FALSE;
            // A page asking for a new window gets its address in this one.
            webkit_web_view_load_uri(view, uri.c_str());
        }
        // Files, scripts and other handlers stay closed to the page.
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }

    static void loadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data)
    {
        auto* pane = static_cast<WebPane*>(data);
        if (event == WEBKIT_LOAD_STARTED) {
            runtimeLog(LogLevel::Debug, "%s", WebPane::kLoadStartedLog);
            pane->state_ = WebPane::LoadState::Loading;
        } else if (event == WEBKIT_LOAD_FINISHED && pane->state_ == WebPane::LoadState::Loading) {
            pane->setState(WebPane::LoadState::Finished);
        }
    }
};

WebPane::WebPane()
    : widgets_(std::make_unique<Widgets>())
{
    auto& w = *widgets_;
    GtkWidget* view = webkit_web_view_new();
    g_signal_connect(view, "decide-policy", G_CALLBACK(WebPaneSignals::decidePolicy), this);
    g_signal_connect(view, "load-changed", G_CALLBACK(WebPaneSignals::loadChanged), this);
    w.view = Gtk::manage(Glib::wrap(view));
    w.failure = std::make_unique<NBWebFailureView>(*w.view, kLoadFailedText);
    // A load that failed here may have been a form's post: it is not sent again by itself.
    w.failure->setReloadWhenShown(false);
    w.failure->setFailHandler([this] {
        if (state_ == LoadState::Loading)
            setState(LoadState::Failed);
    });
    w.root.pack_start(w.failure->widget(), true, true);
    w.root.show_all();
}

WebPane::~WebPane()
{
    auto& w = *widgets_;
    // The view may outlive us for a moment inside GTK; it must not call back into a dead pane.
    g_signal_handlers_disconnect_by_data(w.view->gobj(), this);
}

Gtk::Widget& WebPane::widget() { return widgets_->root; }

bool WebPane::load(const Request& request)
{
    if (!isHttpUrl(request.url)) {
        runtimeLog(LogLevel::Warning, "web pane refused an address outside http and https");
        return false;
    }
    // The address is used as the service wrote it: escapes already in it stay as they are,
    // only bytes that may not stand in an address are escaped.
    std::string url = percentEncode(request.url, PercentKeep::Url);
    WebKitURIRequest* uriRequest = webkit_uri_request_new(url.c_str());
    if (SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(uriRequest)) {
        for (const auto& [name, value] : request.headers)
            soup_message_headers_replace(headers, name.c_str(), value.c_str());
    }
    auto& w = *widgets_;
    w.failure->setTimeLimit(request.timeout.count() > 0 ? request.timeout : NBWebFailureView::kTimeLimit);
    state_ = LoadState::Loading;
    webkit_web_view_load_request(w.webView(), uriRequest);
    g_object_unref(uriRequest);
    return true;
}

std::string WebPane::currentUri() const
{
    const char* uri = webkit_web_view_get_uri(widgets_->webView());
    return uri ? uri : "";
}

void WebPane::runJavaScript(const std::string& script)
{
    webkit_web_view_evaluate_javascript(widgets_->webView(), script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                        nullptr);
}

void WebPane::setFailureBackHandler(std::function<void()> back)
{
    widgets_->failure->setBackHandler(std::move(back));
}

bool WebPane::isFailureShown() const
{
    return widgets_->failure->isShown();
}

void WebPane::setState(LoadState state)
{
    state_ = state;
    if (loadHandler_)
        loadHandler_(state);
}

} // namespace tolvan
