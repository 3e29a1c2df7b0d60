#include "platformsdk/ui/PagedList.h"

#include <gtest/gtest.h>

#include <deque>

using namespace tolvan;

namespace {

// A service list of three pages of two rows; requests wait until the test answers them.
class StandInList {
public:
    int totalPage = 3;
    std::vector<int> asked;
    std::deque<std::pair<int, PagedList::ReplyCallback>> pending;

    PagedList::Loader loader()
    {
        return [this](int pagecode, PagedList::ReplyCallback reply) {
            asked.push_back(pagecode);
            pending.emplace_back(pagecode, std::move(reply));
        };
    }

    void answer(bool ok = true)
    {
        auto [pagecode, reply] = std::move(pending.front());
        pending.pop_front();
        PagedList::Reply page;
        page.ok = ok;
        if (ok) {
            page.nowPage = pagecode;
            page.totalPage = totalPage;
            page.rows = {PlistValue("p" + std::to_string(pagecode) + "a"), PlistValue("p" + std::to_string(pagecode) + "b")};
        }
        reply(std::move(page));
    }
};

std::vector<std::string> texts(const PagedList& list)
{
    std::vector<std::string> result;
    for (const auto& row : list.rows()) {
        result.push_back(row.toString());
    }
    return result;
}

} // namespace

TEST(PagedListTest, LoadsEveryPageThenSaysAllLoaded)
{
    StandInList service;
    PagedList list(service.loader());
    EXPECT_EQ(list.footerState(), PagedList::FooterState::Detached);
    list.triggerHeaderRefresh();
    EXPECT_TRUE(list.isHeaderRefreshing());
    service.answer();
    EXPECT_FALSE(list.isHeaderRefreshing());
    EXPECT_EQ(list.footerState(), PagedList::FooterState::Idle);

    list.triggerFooterRefresh();
    list.triggerFooterRefresh(); // a second pull while loading asks nothing more
    service.answer();
    list.triggerFooterRefresh();
    service.answer();
    EXPECT_EQ(service.asked, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(texts(list), (std::vector<std::string>{"p1a", "p1b", "p2a", "p2b", "p3a", "p3b"}));
    EXPECT_EQ(list.page(), 3);
    EXPECT_EQ(list.footerState(), PagedList::FooterState::NoMoreData);
    EXPECT_EQ(list.footerTitle(), "已全部加载完毕");

    list.triggerFooterRefresh();
    EXPECT_EQ(service.asked.size(), 3u);
}

TEST(PagedListTest, FailedNextPageKeepsItsPageNumber)
{
    StandInList service;
    PagedList list(service.loader());
    list.triggerHeaderRefresh();
    service.answer();
    list.triggerFooterRefresh();
    service.answer(false);
    EXPECT_EQ(list.page(), 1);
    EXPECT_EQ(list.footerState(), PagedList::FooterState::Failed);
    EXPECT_EQ(list.footerTitle(), PagedList::kFailedTitle);
    EXPECT_EQ(list.rows().size(), 2u);

    // The player's retry asks for it once; a second while it loads asks nothing more.
    EXPECT_TRUE(list.retry());
    EXPECT_FALSE(list.retry());
    service.answer();
    EXPECT_EQ(service.asked, (std::vector<int>{1, 2, 2}));
    EXPECT_EQ(list.page(), 2);
    EXPECT_EQ(list.footerState(), PagedList::FooterState::Idle);
    EXPECT_FALSE(list.retry());
}

TEST(PagedListTest, HeaderReloadStartsAgainFromPageOne)
{
    StandInList service;
    PagedList list(service.loader());
    list.triggerHeaderRefresh();
    service.answer();
    for (int i = 0; i < 2; ++i) {
        list.triggerFooterRefresh();
        service.answer();
    }
    ASSERT_EQ(list.footerState(), PagedList::FooterState::NoMoreData);

    list.triggerHeaderRefresh();
    service.answer();
    EXPECT_EQ(texts(list), (std::vector<std::string>{"p1a", "p1b"}));
    EXPECT_EQ(list.page(), 1);
    EXPECT_EQ(list.footerState(), PagedList::FooterState::Idle);
    list.triggerFooterRefresh();
    EXPECT_EQ(service.asked.back(), 2);
}

// A failed first page is a failure, not an empty list; the player's retry asks for it again.
// A failed reload keeps the rows and the footer, a next page that failed before included.
TEST(PagedListTest, FailedHeaderKeepsRowsAndFooter)
{
    StandInList service;
    PagedList list(service.loader());
    list.triggerHeaderRefresh();
    service.answer(false);
    EXPECT_FALSE(list.isHeaderRefreshing());
    EXPECT_TRUE(list.headerFailed());
    EXPECT_FALSE(list.hasLoaded());
    EXPECT_TRUE(list.rows().empty());
    EXPECT_EQ(list.footerState(), PagedList::FooterState::Detached); // the footer comes with the first page

    EXPECT_TRUE(list.retry());
    EXPECT_FALSE(list.headerFailed());
    service.answer();
    EXPECT_TRUE(list.hasLoaded());
    list.triggerFooterRefresh();
    service.answer(false);
    ASSERT_EQ(list.footerState(), PagedList::FooterState::Failed);
    list.triggerHeaderRefresh();
    service.answer(false);
    EXPECT_TRUE(list.headerFailed());
    EXPECT_EQ(texts(list), (std::vector<std::string>{"p1a", "p1b"}));
    EXPECT_EQ(list.footerState(), PagedList::FooterState::Failed);
    EXPECT_EQ(service.asked, (std::vector<int>{1, 1, 2, 1}));
}

TEST(PagedListTest, SinglePageAndEmptyListsEndAtOnce)
{
    for (int totalPage : {1, 0}) {
        StandInList service;
        service.totalPage = totalPage;
        PagedList list(service.loader());
        list.triggerHeaderRefresh();
        service.answer();
        EXPECT_EQ(list.footerTitle(), "已全部加载完毕") << totalPage;
    }
}

TEST(PagedListTest, LateRepliesAreDropped)
{
    StandInList service;
    auto list = std::make_unique<PagedList>(service.loader());
    list->triggerHeaderRefresh();
    service.answer();
    list->triggerFooterRefresh();
    list->triggerHeaderRefresh(); // supersedes the footer's request
    service.answer();             // page 2 of the old round
    EXPECT_EQ(list->rows().size(), 2u);
    service.answer();
    EXPECT_EQ(texts(*list), (std::vector<std::string>{"p1a", "p1b"}));

    list->triggerHeaderRefresh();
    list.reset();
    service.answer(); // the list is gone: nothing to touch
}

// A count that is really a number of items (25 rows, shown ten a page) must still end the
// footer: the first empty page is the end, not page 25.
TEST(PagedListTest, AnEmptyAcceptedPageEndsTheList)
{
    std::vector<int> asked;
    PagedList list([&](int pagecode, PagedList::ReplyCallback reply) {
        asked.push_back(pagecode);
        PagedList::Reply page;
        page.ok = true;
        page.nowPage = pagecode;
        page.totalPage = 25;
        for (int i = 0; pagecode <= 3 && i < 10; ++i) {
            page.rows.push_back(PlistValue(int64_t(pagecode * 10 + i)));
        }
        reply(std::move(page));
    });
    list.triggerHeaderRefresh();
    for (int i = 0; i < 10 && list.footerState() == PagedList::FooterState::Idle; ++i) {
        list.triggerFooterRefresh();
    }
    EXPECT_EQ(asked, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(list.rows().size(), 30u);
    EXPECT_EQ(list.footerTitle(), PagedList::kNoMoreDataTitle);
}
