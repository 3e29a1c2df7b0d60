#include "platformsdk/ui/NBLoginWebView.h"

#include "platformsdk/ui/NBWebPage.h"

#include <gtkmm/box.h>

namespace tolvan {

struct NBLoginWebView::Widgets {
    Gtk::Box card{Gtk::ORIENTATION_VERTICAL};
};

NBLoginWebView::NBLoginWebView(const std::string& name, const std::string& url, bool isShowMore)
    : name_(name)
    , url_(url)
    , web_(std::make_unique<NBWebPage>(name, url))
    , widgets_(std::make_unique<Widgets>())
{
    auto& w = *widgets_;
    w.card.set_name("NBLoginWebView");
    w.card.get_style_context()->add_class("nb-login-web");
    // Pushed over the card: at the start of its history "back" takes the card away rather than
    // closing anything else.
    web_->setIsShowSuperVc(true);
    web_->setIsShowMore(isShowMore);
    web_->load();
    w.card.pack_start(web_->widget(), true, true);
    w.card.show_all();
}

NBLoginWebView::~NBLoginWebView()
{
    // The web page's widget belongs to the web page: it leaves the card first.
    widgets_->card.remove(web_->widget());
}

Gtk::Widget& NBLoginWebView::widget()
{
    return widgets_->card;
}

void NBLoginWebView::setCloseHandler(std::function<void()> close)
{
    web_->setPopHandler(std::move(close));
}

} // namespace tolvan
