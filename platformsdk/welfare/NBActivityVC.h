#pragma once
// The activities of the welfare tab: the game's news and events as paged cards with a
// coloured tag, a title, a publishing date and a picture. A tap opens the activity's web page
// on the tab's navigation stack; a game without activities shows a picture and
// "此游戏暂无活动，敬请期待哦~". Pulling down reloads from the first page.

#include "platform/PlistValue.h"
#include "platformsdk/ui/Page.h"

#include <memory>

namespace Gtk {
class Widget;
} // namespace Gtk

namespace tolvan {

class PagedListPage;

class NBActivityVC : public Page {
public:
    static constexpr const char* kEmptyText = "此游戏暂无活动，敬请期待哦~";

    // `host`: the page whose navigation stack the web pages go onto (the welfare tab); null
    // for this page's own.
    explicit NBActivityVC(Page* host = nullptr);
    ~NBActivityVC() override;

    PagedListPage& list();
    // The card of one activity (managed).
    static Gtk::Widget* buildCell(const PlistValue& activity);
    // A tap on an activity.
    void openActivity(const PlistValue& activity);

private:
    Page* host_;
    std::unique_ptr<PagedListPage> list_;
};

} // namespace tolvan
