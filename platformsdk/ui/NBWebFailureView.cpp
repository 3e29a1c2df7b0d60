#include "platformsdk/ui/NBWebFailureView.h"

#include "base/RuntimeLog.h"
#include "platform/MainThread.h"
#include "platformsdk/ui/NBTheme.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <webkit2/webkit2.h>

namespace tolvan {

namespace {

// 4xx and 5xx: the service (or a proxy) refused or failed the request.
constexpr guint kFirstErrorStatus = 400;

} // namespace

struct NBWebFailureView::Widgets {
    Gtk::Overlay overlay;
    Gtk::Box cover{Gtk::ORIENTATION_VERTICAL};
    Gtk::Box card{Gtk::ORIENTATION_VERTICAL, 12};
    Gtk::Label title;
    Gtk::Label hint{kLoadFailedHint};
    Gtk::Button back{kBackText};
    WebKitWebView* view = nullptr;
    MainThread::Delayed limit;
};

// The view's signals, with the failure view as their data.
struct NBWebFailureSignals {
    static void loadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data)
    {
        auto* self = static_cast<NBWebFailureView*>(data);
        if (event == WEBKIT_LOAD_STARTED) {
            self->loadStarted();
        } else if (event == WEBKIT_LOAD_COMMITTED) {
            // The service answered: what comes now is the page, however slowly it arrives.
            self->widgets_->limit.cancel();
            self->pageUnder_ = true;
        }
    }

    // An answer with an HTTP error status is a page the player cannot have either: the
    // server's own error text ("not found", a stack trace) is not what the SDK shows.
    static gboolean decidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                 gpointer data)
    {
        if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
            return FALSE;
        }
        auto* responseDecision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
        WebKitURIResponse* response = webkit_response_policy_decision_get_response(responseDecision);
        if (!webkit_response_policy_decision_is_main_frame_main_resource(responseDecision) || !response ||
            webkit_uri_response_get_status_code(response) < kFirstErrorStatus) {
            return FALSE;
        }
        auto* self = static_cast<NBWebFailureView*>(data);
        const char* uri = webkit_uri_response_get_uri(response);
        self->failedUri_ = uri ? uri : "";
        // Refused, the answer never replaces the page under the view; the load then ends as
        // interrupted by policy, which is not told again.
        webkit_policy_decision_ignore(decision);
        self->show();
        return TRUE;
    }

    static gboolean loadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer data)
    {
        auto* self = static_cast<NBWebFailureView*>(data);
        // A load that gave way to another, or that the page's own rules refused, is no failure
        // of the service (the engine shows nothing for these either).
        if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
            (error && (error->domain == WEBKIT_POLICY_ERROR || error->domain == WEBKIT_PLUGIN_ERROR))) {
            return FALSE;
        }
        self->failedUri_ = uri ? uri : "";
        self->show();
        // Handled: the engine's own error page is not shown.
        return TRUE;
    }
};

NBWebFailureView::NBWebFailureView(Gtk::Widget& content, std::string text)
    : widgets_(std::make_unique<Widgets>())
{
    NBTheme::install();
    auto& w = *widgets_;
    w.overlay.add(content);
    w.title.set_use_markup(false);
    w.title.set_text(text);
    w.title.get_style_context()->add_class("nb-row-title");
    w.hint.get_style_context()->add_class("nb-row-detail");
    w.back.get_style_context()->add_class("nb-web-failure-back");
    w.back.signal_clicked().connect([this] { back(); });
    w.card.get_style_context()->add_class("nb-card");
    w.card.set_halign(Gtk::ALIGN_CENTER);
    w.card.set_valign(Gtk::ALIGN_CENTER);
    w.card.set_vexpand(true);
    w.card.pack_start(w.title, false, false);
    w.card.pack_start(w.hint, false, false);
    w.card.pack_start(w.back, false, false);
    // Covers the whole page: whatever the view still holds (a blank page, the page a form was
    // sent from) is not what the player should read now.
    w.cover.set_name("NBWebFailureView");
    w.cover.get_style_context()->add_class("nb-page");
    w.cover.get_style_context()->add_class("nb-web-failure");
    w.cover.pack_start(w.card, true, false);
    w.card.show_all();
    w.cover.set_no_show_all(true);
    w.overlay.add_overlay(w.cover);
    w.overlay.signal_map().connect([this] { shownAgain(); });
    content.show();
    w.overlay.show();

    if (!WEBKIT_IS_WEB_VIEW(content.gobj())) {
        // Its owner loads it and says how that went.
        return;
    }
    w.view = WEBKIT_WEB_VIEW(content.gobj());
    g_signal_connect(w.view, "load-changed", G_CALLBACK(NBWebFailureSignals::loadChanged), this);
    g_signal_connect(w.view, "load-failed", G_CALLBACK(NBWebFailureSignals::loadFailed), this);
    g_signal_connect(w.view, "decide-policy", G_CALLBACK(NBWebFailureSignals::decidePolicy), this);
}

NBWebFailureView::~NBWebFailureView()
{
    auto& w = *widgets_;
    w.limit.cancel();
    // The view may outlive us for a moment inside GTK; it must not call back into a dead view.
    if (w.view) {
        g_signal_handlers_disconnect_by_data(w.view, this);
    }
}

Gtk::Widget& NBWebFailureView::widget()
{
    return widgets_->overlay;
}

Gtk::Widget& NBWebFailureView::card()
{
    return widgets_->card;
}

bool NBWebFailureView::isShown() const
{
    return widgets_->cover.get_visible();
}

void NBWebFailureView::loadStarted()
{
    auto& w = *widgets_;
    hide();
    w.limit.cancel();
    if (timeLimit_.count() <= 0) {
        return;
    }
    w.limit = MainThread::postDelayed(timeLimit_, [this] {
        // A service that took the request and never answers: the page would stay blank.
        widgets_->limit = {};
        failedUri_ = webkit_web_view_get_uri(widgets_->view) ? webkit_web_view_get_uri(widgets_->view) : "";
        show();
        // The stopped load ends as cancelled, which is not told again.
        webkit_web_view_stop_loading(widgets_->view);
    });
}

void NBWebFailureView::show()
{
    auto& w = *widgets_;
    w.limit.cancel();
    runtimeLog(LogLevel::Debug, "%s", kLoadFailedLog);
    w.cover.show();
    if (failed_) {
        failed_();
    }
}

void NBWebFailureView::hide()
{
    widgets_->cover.hide();
}

void NBWebFailureView::back()
{
    if (pageUnder_) {
        hide();
        return;
    }
    if (back_) {
        back_();
    }
}

void NBWebFailureView::shownAgain()
{
    if (!isShown() || !reloadWhenShown_ || failedUri_.empty() || !widgets_->view) {
        return;
    }
    webkit_web_view_load_uri(widgets_->view, failedUri_.c_str());
}

} // namespace tolvan
