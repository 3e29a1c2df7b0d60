#pragma once
// The SDK's web page as a page of the user centre's stacks (its tabs and the pages they push,
// community pages included). It draws its own bar, so the stack's bar hides while it is on
// top. Pushed onto a stack, "back" at the start of its history pops it; as the root of a tab,
// "back" there closes the user centre.

#include "platformsdk/ui/Page.h"

#include <functional>
#include <memory>
#include <string>

namespace tolvan {

class NBWebPage;
class NavController;

class NBSuWebPage : public Page {
public:
    enum class Placement { Pushed, TabRoot };

    NBSuWebPage(const std::string& name, const std::string& url, Placement placement, bool isShowMore = false);
    ~NBSuWebPage() override;

    // Pushes a page for the address onto `nav` (nothing without one).
    static NBSuWebPage* push(NavController* nav, const std::string& name, const std::string& url);

    // What "back" at the root of a tab does (close the user centre).
    void setCloseHandler(std::function<void()> close);
    NBWebPage& web() { return *web_; }
    const std::string& url() const { return url_; }

    void popAction() override;

private:
    std::string url_;
    std::unique_ptr<NBWebPage> web_;
};

} // namespace tolvan
