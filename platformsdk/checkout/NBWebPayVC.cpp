#include "platformsdk/checkout/NBWebPayVC.h"

#include "base/RuntimeLog.h"
#include "platformsdk/checkout/WebPane.h"
#include "platformsdk/core/NBEndpointTable.h"

#include <gtkmm/cssprovider.h>
#include <gtkmm/overlay.h>
#include <gtkmm/spinner.h>
#include <gtkmm/window.h>

#include <chrono>

namespace tolvan {

struct NBWebPayVC::Widgets {
    Gtk::Overlay body;
    std::unique_ptr<WebPane> webView;
    std::unique_ptr<Gtk::Spinner> avi;
    sigc::connection anchored;
    sigc::connection active;
    bool loaded = false;
};

NBWebPayVC::NBWebPayVC()
    : widgets_(std::make_unique<Widgets>())
{
    auto& w = *widgets_;
    w.body.get_style_context()->add_class("nb-page");
    setContent(w.body);
    // The page is set up once it stands in a window: only then is there a window to watch.
    w.anchored = widget().signal_hierarchy_changed().connect([this](Gtk::Widget*) {
        if (dynamic_cast<Gtk::Window*>(widget().get_toplevel()))
            viewDidLoad();
    });
}

NBWebPayVC::~NBWebPayVC()
{
    widgets_->anchored.disconnect();
    widgets_->active.disconnect();
    runtimeLog(LogLevel::Debug, "%s", kDestroyedLog);
}

void NBWebPayVC::viewDidLoad()
{
    auto& w = *widgets_;
    if (w.loaded)
        return;
    w.loaded = true;
    w.anchored.disconnect();
    auto* window = static_cast<Gtk::Window*>(widget().get_toplevel());
    // Every return of the window to the foreground is a return from the payment app.
    w.active = window->property_is_active().signal_changed().connect([this, window] {
        if (window->is_active())
            cancelBtnClick();
    });
    loadUrl();
}

WebPane& NBWebPayVC::webView()
{
    auto& w = *widgets_;
    if (!w.webView) {
        w.webView = std::make_unique<WebPane>();
        w.body.add(w.webView->widget());
        // The failure view, not a turning indicator, tells of a page that did not come. A
        // stopped indicator goes out of sight: it stands over the middle of the page, where
        // the failure view has its "返回".
        w.webView->setLoadHandler([this](WebPane::LoadState) {
            if (widgets_->avi) {
                widgets_->avi->stop();
                widgets_->avi->hide();
            }
        });
        // Back to the owner, which takes the page away.
        w.webView->setFailureBackHandler([this] { cancelBtnClick(); });
    }
    return *w.webView;
}

void NBWebPayVC::loadUrl()
{
    auto& w = *widgets_;
    WebPane& view = webView();
    if (!w.avi) {
        w.avi = std::make_unique<Gtk::Spinner>();
        w.avi->set_size_request(100, 100);
        w.avi->set_halign(Gtk::ALIGN_CENTER);
        w.avi->set_valign(Gtk::ALIGN_CENTER);
        auto css = Gtk::CssProvider::create();
        css->load_from_data("spinner { color: #ff0000; }");
        w.avi->get_style_context()->add_provider(css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        w.body.add_overlay(*w.avi);
        // Even while it turns, a press goes to the page beneath it.
        w.body.set_overlay_pass_through(*w.avi, true);
    }
    w.avi->show();
    w.avi->start();
    WebPane::Request request{url_, {}, {}};
    if (isGFWXH5_) {
        request.headers.emplace_back("Referer", NBEndpointTable::value(NBEndpoint::RefererHost));
        request.timeout = std::chrono::seconds(kWeChatTimeoutSeconds);
    }
    view.load(request);
}

bool NBWebPayVC::isFailureShown() const
{
    return widgets_->webView && widgets_->webView->isFailureShown();
}

void NBWebPayVC::cancelBtnClick()
{
    if (!webViewCallBack_)
        return;
    // A copy: the callback pops this page, which may end it.
    Callback callback = webViewCallBack_;
    callback(*this);
}

void NBWebPayVC::popAction() { cancelBtnClick(); }

bool NBWebPayVC::isIndicatorSpinning() const
{
    return widgets_->avi && widgets_->avi->property_active().get_value();
}

} // namespace tolvan
