#include "platformsdk/community/NBSuWebPage.h"

#include "platform/MainThread.h"
#include "platformsdk/ui/NBWebPage.h"
#include "platformsdk/ui/NavController.h"

#include <memory>

namespace tolvan {

NBSuWebPage::NBSuWebPage(const std::string& name, const std::string& url)
    : web_(std::make_unique<NBWebPage>(name, url))
    , url_(url)
{
    setTitle(name);
    web_->setIsShowSuperVc(true);
    // The web page's back runs inside its own click handler: the pop waits for the main loop.
    web_->setPopHandler([this] {
        NavController* nav = navigation();
        if (!nav || nav->top() != this) {
            return;
        }
        bool restore = !barWasHidden_;
        MainThread::post([nav, restore] {
            nav->pop();
            if (restore) {
                nav->setBarHidden(false);
            }
        });
    });
    web_->load();
    setContent(web_->widget());
}

NBSuWebPage::~NBSuWebPage() = default;

NBSuWebPage* NBSuWebPage::push(NavController* nav, const std::string& name, const std::string& url)
{
    if (!nav) {
        return nullptr;
    }
    auto page = std::make_unique<NBSuWebPage>(name, url);
    page->barWasHidden_ = nav->isBarHidden();
    auto& pushed = static_cast<NBSuWebPage&>(nav->push(std::move(page)));
    nav->setBarHidden(true);
    return &pushed;
}

void NBSuWebPage::popAction()
{
    web_->goBack();
}

} // namespace tolvan
