#include "platformsdk/ui/NBSuWebPage.h"

#include "platformsdk/ui/NBWebPage.h"
#include "platformsdk/ui/NavController.h"

#include <gtkmm/container.h>

namespace tolvan {

NBSuWebPage::NBSuWebPage(const std::string& name, const std::string& url, Placement placement, bool isShowMore)
    : url_(url)
    , web_(std::make_unique<NBWebPage>(name, url))
{
    setTitle(name);
    setHidesBar(true);
    web_->setIsShowSuperVc(placement == Placement::Pushed);
    web_->setIsShowMore(isShowMore);
    web_->setPopHandler([this] {
        if (NavController* nav = navigation()) {
            nav->pop();
        }
    });
    web_->load();
    setContent(web_->widget());
}

NBSuWebPage::~NBSuWebPage()
{
    // The web page's widget belongs to the web page: it leaves the page first.
    if (auto* parent = web_->widget().get_parent()) {
        static_cast<Gtk::Container*>(parent)->remove(web_->widget());
    }
}

NBSuWebPage* NBSuWebPage::push(NavController* nav, const std::string& name, const std::string& url)
{
    if (!nav) {
        return nullptr;
    }
    return &static_cast<NBSuWebPage&>(nav->push(std::make_unique<NBSuWebPage>(name, url, Placement::Pushed)));
}

void NBSuWebPage::setCloseHandler(std::function<void()> close)
{
    web_->setCloseHandler(std::move(close));
}

void NBSuWebPage::popAction()
{
    web_->goBack();
}

} // namespace tolvan
