#include "platformsdk/checkout/NBPayClient.h"

#include "base/PercentEncoding.h"
#include "base/RuntimeLog.h"
#include "platform/MainThread.h"
#include "platformsdk/checkout/WebPane.h"
#include "platformsdk/core/NBEndpointTable.h"
#include "platformsdk/ui/LayerHost.h"
#include "platformsdk/ui/NBTheme.h"
#include "platformsdk/ui/NorbSDK.h"

#include <glib.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/spinner.h>

#include <algorithm>
#include <cctype>

namespace tolvan {
namespace {

constexpr const char* kCashierTitle = "收银台";
// What the client answers itself when its cashier cannot be shown, or could not be reached.
constexpr const char* kNotShownStatus = "6002";
constexpr const char* kCloseText = "关闭";
constexpr const char* kCancelMemo = "用户中途取消";
constexpr const char* kNotReachedMemo = "网络连接出错";

bool hasScheme(const std::string& url, const std::string& scheme)
{
    size_t end = url.find("://");
    return end == scheme.size() && std::equal(scheme.begin(), scheme.end(), url.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           });
}

} // namespace

struct NBPayClient::Cashier {
    // The cashier's layer has a window of its own, as the checkout's beneath it has: a GTK 3
    // overlay draws layers without one before those with one, whatever their order, and the
    // checkout would be drawn over the cashier that takes the clicks (whenever the window is
    // drawn whole, as when a toast comes).
    Gtk::EventBox layer;
    Gtk::Box root{Gtk::ORIENTATION_VERTICAL};
    Gtk::Box bar{Gtk::ORIENTATION_HORIZONTAL};
    Gtk::Label title{kCashierTitle};
    Gtk::Button close;
    // The page with the turning indicator over it while it loads.
    Gtk::Overlay body;
    WebPane pane;
    Gtk::Spinner avi;
    LayerHost* host = nullptr;
};

NBPayClient& NBPayClient::defaultService()
{
    static NBPayClient client;
    return client;
}

NBPayClient::NBPayClient() = default;
NBPayClient::~NBPayClient() = default;

std::string NBPayClient::cashierUrl(const std::string& orderString, const std::string& scheme)
{
    return NBEndpointTable::baseUrl() + kCashierPath + "?order=" + percentEncode(orderString, PercentKeep::Unreserved) +
           "&scheme=" + percentEncode(scheme, PercentKeep::Unreserved);
}

void NBPayClient::payOrder(const std::string& orderString, const std::string& scheme, Completion completion)
{
    closeCashier();
    LayerHost* host = LayerHost::current();
    if (!host || orderString.empty()) {
        runtimeLog(LogLevel::Error, "payment client: the cashier cannot be shown");
        if (completion)
            completion(PlistValue(PlistValue::Dict{{"resultStatus", PlistValue(kNotShownStatus)}, {"memo", PlistValue("")}}));
        return;
    }
    NBTheme::install();
    cashier_ = std::make_unique<Cashier>();
    Cashier& c = *cashier_;
    c.host = host;
    c.root.get_style_context()->add_class("nb-page");
    c.title.set_use_markup(false);
    c.title.get_style_context()->add_class("nb-nav-title");
    c.bar.set_center_widget(c.title);
    c.close.set_label(kCloseText);
    c.close.get_style_context()->add_class("nb-cashier-close");
    // Leaving the cashier is the player's cancel, answered as the payment app would answer it;
    // leaving a cashier that could not be reached is no cancel: the payment failed.
    auto leave = [this, scheme](bool reached) {
        std::string url = scheme + "://safepay/?resultStatus=" + (reached ? "6001" : kNotShownStatus) + "&memo=" +
                          percentEncode(reached ? kCancelMemo : kNotReachedMemo, PercentKeep::Unreserved);
        MainThread::post([this, url] {
            closeCashier();
            NorbSDK::handleOpenURL(url);
        });
    };
    c.close.signal_clicked().connect([this, leave] { leave(!(cashier_ && cashier_->pane.isFailureShown())); });
    c.pane.setFailureBackHandler([leave] { leave(false); });
    c.bar.pack_end(c.close, false, false);
    c.bar.get_style_context()->add_class("nb-nav-bar");
    c.root.pack_start(c.bar, false, false);
    c.body.add(c.pane.widget());
    // The payment page's indicator, as the web payment page turns it: until the page or the
    // failure view shows, and never in the way of a press.
    c.avi.set_size_request(100, 100);
    c.avi.set_halign(Gtk::ALIGN_CENTER);
    c.avi.set_valign(Gtk::ALIGN_CENTER);
    auto css = Gtk::CssProvider::create();
    css->load_from_data("spinner { color: #ff0000; }");
    c.avi.get_style_context()->add_provider(css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    c.body.add_overlay(c.avi);
    c.body.set_overlay_pass_through(c.avi, true);
    c.pane.setLoadHandler([this](WebPane::LoadState) {
        if (cashier_) {
            cashier_->avi.stop();
            cashier_->avi.hide();
        }
    });
    c.root.pack_start(c.body, true, true);
    c.pane.setNavigationHook([this, scheme](const std::string& url) {
        if (!hasScheme(url, scheme))
            return false;
        // Off the view's own signal: closing the cashier destroys the view.
        MainThread::post([this, url] {
            closeCashier();
            NorbSDK::handleOpenURL(url);
        });
        return true;
    });
    c.layer.set_visible_window(true);
    c.layer.add(c.root);
    c.layer.show_all();
    host->add(LayerHost::Layer::Presented, c.layer);
    c.avi.start();
    c.pane.load({cashierUrl(orderString, scheme), {}, {}});
}

void NBPayClient::processOrderWithPaymentResult(const std::string& url, Completion completion)
{
    PlistValue::Dict result;
    size_t q = url.find('?');
    if (q != std::string::npos) {
        std::string query = url.substr(q + 1, url.find('#', q) == std::string::npos ? std::string::npos
                                                                                     : url.find('#', q) - q - 1);
        if (GHashTable* params = g_uri_parse_params(query.c_str(), -1, "&", G_URI_PARAMS_WWW_FORM, nullptr)) {
            for (const char* key : {"resultStatus", "memo", "result"}) {
                if (auto* value = static_cast<const char*>(g_hash_table_lookup(params, key)))
                    result.emplace(key, PlistValue(std::string(value)));
            }
            g_hash_table_unref(params);
        }
    }
    if (completion)
        completion(PlistValue(std::move(result)));
}

bool NBPayClient::isCashierShown() const { return cashier_ != nullptr; }

WebPane* NBPayClient::cashierPane() const { return cashier_ ? &cashier_->pane : nullptr; }

void NBPayClient::closeCashier()
{
    if (!cashier_)
        return;
    LayerHost* host = cashier_->host;
    // A host that went with its window took the cashier's widget off already.
    if (host && host == LayerHost::current() && host->contains(cashier_->layer))
        host->remove(cashier_->layer);
    cashier_.reset();
}

} // namespace tolvan
