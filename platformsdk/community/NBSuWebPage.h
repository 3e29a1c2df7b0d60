#pragma once
// The user-centre web page pushed from a community page: a page holding the SDK's web page
// (its own bar with title and back), so the stack's bar steps aside while it is on top and
// comes back when its back button pops it.

#include "platformsdk/ui/Page.h"

#include <memory>
#include <string>

namespace tolvan {

class NBWebPage;

class NBSuWebPage : public Page {
public:
    NBSuWebPage(const std::string& name, const std::string& url);
    ~NBSuWebPage() override;

    // Pushes a page for the address onto `nav` (nothing without one).
    static NBSuWebPage* push(NavController* nav, const std::string& name, const std::string& url);

    NBWebPage& web() { return *web_; }
    const std::string& url() const { return url_; }
    void popAction() override;

private:
    std::unique_ptr<NBWebPage> web_;
    std::string url_;
    bool barWasHidden_ = false;
};

} // namespace tolvan
