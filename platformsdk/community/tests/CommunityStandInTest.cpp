// The community screens against the stand-in platform server under Xvfb: the guides
// container with its guides list and its lazily loaded comments page, comments sorted, liked,
// paged and posted, and the replies page opened from a row on the same record.

#include "platformsdk/community/NBInputView.h"
#include "platformsdk/community/NBPingCell.h"
#include "platformsdk/community/NBPingTwoVC.h"
#include "platformsdk/community/NBPingVC.h"
#include "platformsdk/community/NBStrategyVC.h"
#include "platformsdk/community/NBSuStrategyVC.h"
#include "platformsdk/ui/NBSuWebPage.h"
#include "platformsdk/ui/NBWebPage.h"
#include "platformsdk/core/ShareVale.h"
#include "platformsdk/ui/NBHelperButton.h"
#include "platformsdk/ui/NBTab.h"
#include "platformsdk/ui/NavController.h"
#include "platformsdk/ui/PagedListPage.h"
#include "platformsdk/ui/tests/support/Pointer.h"
#include "platformsdk/ui/tests/support/ShownWidgets.h"
#include "platformsdk/ui/tests/support/StandInFixture.h"
#include "platformsdk/ui/tests/support/WindowPixels.h"
#include "tools/testing/GtkTesting.h"

#include <gdkmm/rectangle.h>
#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/container.h>
#include <gtkmm/label.h>
#include <gtkmm/listbox.h>
#include <gtkmm/overlay.h>
#include <gtkmm/textview.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

using namespace tolvan;

namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;

class CommunityStandInTest : public test::StandInFixture {
protected:
    void SetUp() override
    {
        if (!openWindow(800, 600)) {
            GTEST_SKIP() << "no display";
        }
        ShareVale::sharedInstance().setUserName(std::string("player"));
        std::ifstream file(TOLVAN_SOURCE_DIR "/tools/platformserver/scenarios/community.json");
        std::stringstream scenario;
        scenario << file.rdbuf();
        control("scenario", scenario.str());
        nav = std::make_unique<NavController>();
        nav->setCloseHandler([this] { ++closes; });
        nav->widget().set_size_request(800, 600);
        window.host->add(LayerHost::Layer::Presented, nav->widget());
    }

    void TearDown() override
    {
        // The floating button lives on this test's window.
        NBHelperButton::destroyShared();
        if (nav) {
            window.host->remove(nav->widget());
            nav.reset();
        }
    }

    // The fields of every request on `path`, in the order they were sent.
    static std::vector<Fields> received(const std::string& path)
    {
        std::vector<Fields> result;
        PlistValue all = control("requests");
        for (const auto& request : all.array() ? *all.array() : PlistValue::Array()) {
            if (request.find("path") && request.find("path")->toString() == path) {
                Fields fields;
                for (const auto& pair : *request.find("params")->array()) {
                    fields.emplace_back((*pair.array())[0].toString(), (*pair.array())[1].toString());
                }
                result.push_back(fields);
            }
        }
        return result;
    }

    static std::string field(const Fields& fields, const std::string& key)
    {
        for (const auto& [k, v] : fields) {
            if (k == key)
                return v;
        }
        return "<none>";
    }

    static std::vector<std::string> keys(const Fields& fields)
    {
        std::vector<std::string> result;
        for (const auto& [k, v] : fields) {
            result.push_back(k);
        }
        return result;
    }

    bool toastShown(const std::string& text) const
    {
        return test::pumpUntil([&] {
            auto now = toasts();
            return std::find(now.begin(), now.end(), text) != now.end();
        });
    }

    static Gtk::ListBox* listBoxIn(Gtk::Widget& widget)
    {
        if (auto* rows = dynamic_cast<Gtk::ListBox*>(&widget)) {
            return rows;
        }
        if (auto* container = dynamic_cast<Gtk::Container*>(&widget)) {
            for (auto* child : container->get_children()) {
                if (auto* rows = listBoxIn(*child)) {
                    return rows;
                }
            }
        }
        return nullptr;
    }

    static NBPingCell* cellAt(PagedListPage& list, int index)
    {
        auto* rows = listBoxIn(list.widget());
        auto* row = rows ? rows->get_row_at_index(index) : nullptr;
        return row && row->get_child() ? NBPingCell::of(*row->get_child()) : nullptr;
    }

    void pageMore(PagedListPage& list)
    {
        int before = list.rowCount();
        list.list().triggerFooterRefresh();
        ASSERT_TRUE(test::pumpUntil([&] { return list.rowCount() > before; }));
    }

    std::unique_ptr<NavController> nav;
    int closes = 0;
};

} // namespace

TEST_F(CommunityStandInTest, GuidesShowTheEmptyViewThenArticlesPageByPage)
{
    control("script", R"({"path": "Sdkdetail/gonglue", "reply": {"json": {"now_page": 1, "total_page": 0}}})");
    auto& container = static_cast<NBSuStrategyVC&>(nav->push(std::make_unique<NBSuStrategyVC>()));
    EXPECT_EQ(nav->barTitle(), "攻略");
    PagedListPage& guides = container.guides().list();
    // A reply without "lists" is an empty page: the empty view, nothing else.
    ASSERT_TRUE(test::pumpUntil([&] { return guides.isEmptyShown(); }));
    EXPECT_EQ(guides.rowCount(), 0);

    guides.list().triggerHeaderRefresh();
    ASSERT_TRUE(test::pumpUntil([&] { return guides.rowCount() == 3; }));
    EXPECT_FALSE(guides.isEmptyShown());
    EXPECT_EQ(guides.footerText(), PagedList::kMoreTitle);
    pageMore(guides);
    EXPECT_EQ(guides.rowCount(), 4);
    EXPECT_EQ(guides.footerText(), PagedList::kNoMoreDataTitle);

    auto requests = received(NBStrategyVC::kPath);
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(keys(requests[0]), (std::vector<std::string>{"username", "gid", "cpsId", "type", "appid", "pagecode"}));
    EXPECT_EQ(field(requests[0], "type"), "ios");
    EXPECT_EQ(field(requests[0], "gid"), "1001");
    EXPECT_EQ(field(requests[2], "pagecode"), "2");

    // A tap opens the article in the web page, on the container's stack.
    guides.activateRow(3);
    auto* web = dynamic_cast<NBSuWebPage*>(nav->top());
    ASSERT_NE(web, nullptr);
    EXPECT_EQ(web->url(), server->url("/sdkapicoupon2/guide/4"));
    EXPECT_EQ(web->title(), "");
    // The stand-in serves the article itself.
    ASSERT_TRUE(test::pumpUntil([&] { return web->web().documentTitle() == "装备强化的省钱窍门"; },
                                std::chrono::seconds(20)));
    // The page draws its own bar; its back brings the stack's bar and the container again.
    EXPECT_TRUE(nav->isBarHidden());
    web->popAction();
    ASSERT_TRUE(test::pumpUntil([&] { return nav->top() == &container; }));
    EXPECT_FALSE(nav->isBarHidden());
}

TEST_F(CommunityStandInTest, CommentsWaitForTheirPageAndTheSwitchFollowsThePager)
{
    auto& container = static_cast<NBSuStrategyVC&>(nav->push(std::make_unique<NBSuStrategyVC>()));
    ASSERT_TRUE(test::pumpUntil([&] { return container.guides().list().rowCount() == 3; }));
    EXPECT_EQ(requestsTo("Sdkcomments/get"), 0u);

    // The player's clicks on the segments: the chosen one again does nothing.
    test::Pointer pointer(*window.overlay);
    auto clickSegment = [&](const char* title) {
        Gtk::Widget* segment = test::shownButton(container.segments().widget(), title);
        return segment && pointer.clickOn(*segment);
    };
    ASSERT_TRUE(clickSegment("攻略"));
    EXPECT_EQ(container.currentPage(), NBSuStrategyVC::kGuides);
    ASSERT_TRUE(clickSegment("评论"));
    EXPECT_EQ(container.selectedSegment(), 1);
    EXPECT_EQ(container.currentPage(), NBSuStrategyVC::kComments);
    ASSERT_TRUE(test::pumpUntil([&] { return container.comments().list().rowCount() == 5; }));
    ASSERT_TRUE(clickSegment("攻略"));
    EXPECT_EQ(container.currentPage(), NBSuStrategyVC::kGuides);
    ASSERT_TRUE(clickSegment("评论"));
    EXPECT_EQ(container.currentPage(), NBSuStrategyVC::kComments);
    test::pumpUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(requestsTo("Sdkcomments/get"), 1u);
    // The pager coming to rest on the guides chooses 攻略.
    container.scrollToPage(0);
    EXPECT_EQ(container.selectedSegment(), 0);

    // Back at the root closes the whole stack and brings the floating button back as it goes.
    container.popAction();
    EXPECT_EQ(closes, 1);
    ASSERT_NE(NBHelperButton::shared(), nullptr);
    EXPECT_FALSE(NBHelperButton::shared()->isVisible());
    window.host->remove(nav->widget());
    EXPECT_TRUE(NBHelperButton::shared()->isVisible());
}

// The rounded switch cuts its segments to its border: its corners show the page behind it,
// whichever segment is chosen; under the pointer each title keeps its contrast.
TEST_F(CommunityStandInTest, SwitchIsCutToItsRoundedBorderAndReadableUnderThePointer)
{
    auto& container = static_cast<NBSuStrategyVC&>(nav->push(std::make_unique<NBSuStrategyVC>()));
    ASSERT_TRUE(test::pumpUntil([&] { return container.guides().list().rowCount() == 3; }));
    Gtk::Widget& strip = container.segments().widget();
    test::Pointer pointer(*window.overlay);
    for (const char* name : {"评论", "攻略"}) {
        SCOPED_TRACE(name);
        Gtk::Widget* segment = test::shownButton(strip, name);
        ASSERT_NE(segment, nullptr);
        // The click leaves the pointer resting on the segment.
        ASSERT_TRUE(pointer.clickOn(*segment));
        test::pumpUntil([] { return false; }, std::chrono::milliseconds(300));
        ASSERT_TRUE(test::WindowPixels::drawn(strip));
        int w = strip.get_allocated_width(), h = strip.get_allocated_height();
        test::Rgb behind = test::WindowPixels::at(strip, -4, h / 2);
        for (auto [x, y] : {std::pair{1, 1}, {w - 2, 1}, {1, h - 2}, {w - 2, h - 2}}) {
            test::Rgb corner = test::WindowPixels::at(strip, x, y);
            EXPECT_LE(std::abs(corner.r - behind.r) + std::abs(corner.g - behind.g) + std::abs(corner.b - behind.b), 12)
                << "corner " << x << "," << y;
        }
        // Title pixels that stand out from the segment's own fill, in its middle.
        test::Rgb fill = test::WindowPixels::at(*segment, 4, segment->get_allocated_height() / 2);
        int title = test::WindowPixels::count(*segment, [&](test::Rgb p) { return std::abs(p.brightness() - fill.brightness()) > 100; });
        EXPECT_GT(title, 20);
    }
}

TEST_F(CommunityStandInTest, CommentsSortPageAndShowTheirBadgesAsPlainText)
{
    auto& page = static_cast<NBPingVC&>(nav->push(std::make_unique<NBPingVC>()));
    page.start();
    PagedListPage& list = page.list();
    ASSERT_TRUE(test::pumpUntil([&] { return list.rowCount() == 5; }));
    EXPECT_EQ(page.menuTitle(), "按热度");
    auto first = received("Sdkcomments/get").at(0);
    EXPECT_EQ(keys(first), (std::vector<std::string>{"appid", "gid", "username", "cpsId", "px", "pagecode"}));
    EXPECT_EQ(field(first, "px"), "1");
    EXPECT_EQ(field(first, "pagecode"), "1");

    // By popularity: 40, 25, 12, 9, 7 likes.
    struct Row {
        int64_t good;
        bool gold;
        bool firstLevel;
        const char* goldImage;
    };
    const Row rows[] = {{40, true, false, "nb_tab_ping_gold2.png"},
                        {25, true, false, "nb_tab_ping_gold3.png"},
                        {12, true, true, "nb_tab_ping_gold1.png"},
                        {9, false, false, ""},
                        {7, false, false, ""}};
    for (int i = 0; i < 5; ++i) {
        NBPingCell* cell = cellAt(list, i);
        ASSERT_NE(cell, nullptr) << i;
        EXPECT_EQ(cell->model()->good, rows[i].good) << i;
        EXPECT_EQ(cell->numberText(), std::to_string(rows[i].good)) << i;
        EXPECT_EQ(cell->isGoldShown(), rows[i].gold) << i;
        if (rows[i].gold) {
            EXPECT_EQ(cell->isGoldFirstLevel(), rows[i].firstLevel) << i;
            EXPECT_EQ(cell->goldImage(), rows[i].goldImage) << i;
        }
        EXPECT_TRUE(cell->isGoodEnabled()) << i;
        EXPECT_EQ(cell->goodImage(), "nb_tab_ping_good0.png") << i;
        EXPECT_FALSE(cell->isPayShown()) << i;
    }
    EXPECT_EQ(cellAt(list, 0)->goldText(), "奖励200金币");
    // The badge's slanted text is legible: a readable size, whole on its sash, in the level's
    // colour against the sash's light band.
    test::pumpUntil([] { return false; }, std::chrono::milliseconds(200));
    Gtk::Widget* label = test::shownWithClass(page.widget(), "nb-ping-gold-label");
    ASSERT_NE(label, nullptr);
    Gtk::Widget& badge = *label->get_parent();
    // 11 px and up (the font size is in points).
    EXPECT_GE(label->get_style_context()->get_font().get_size(), 8 * PANGO_SCALE);
    EXPECT_LE(label->get_allocated_width(), badge.get_allocated_width());
    EXPECT_LE(label->get_allocated_height(), badge.get_allocated_height());
    ASSERT_TRUE(test::WindowPixels::drawn(badge));
    int text = test::WindowPixels::count(badge, [](test::Rgb p) { return p.r > 200 && p.g > 130 && p.g < 190 && p.b < 120; });
    int band = test::WindowPixels::count(badge, [](test::Rgb p) { return p.r > 240 && p.g > 225 && p.b > 210 && p.b < 250; });
    EXPECT_GT(text, 40) << "text";
    EXPECT_GT(band, 300) << "band";
    // Markup in a comment stays text.
    EXPECT_EQ(cellAt(list, 0)->contentText(), "这个名字里的标签不会变成粗体 <i>文本</i> 原样显示");

    // A failed next page keeps the page number: the next pull asks for page 2 again.
    control("script", R"({"path": "Sdkcomments/get", "reply": {"status": 500, "json": {}}})");
    list.list().triggerFooterRefresh();
    ASSERT_TRUE(test::pumpUntil([&] { return received("Sdkcomments/get").size() == 2; }));
    ASSERT_TRUE(test::pumpUntil([&] { return list.list().footerState() == PagedList::FooterState::Failed; }));
    EXPECT_EQ(list.list().page(), 1);
    pageMore(list);
    EXPECT_EQ(field(received("Sdkcomments/get").at(2), "pagecode"), "2");
    EXPECT_EQ(list.rowCount(), 7);
    EXPECT_EQ(list.footerText(), PagedList::kNoMoreDataTitle);

    // By time: page 1 again, newest first.
    page.selectSort(NBPingVC::kByTime);
    EXPECT_EQ(page.menuTitle(), "按时间");
    ASSERT_TRUE(test::pumpUntil([&] { return list.rowCount() == 5 && cellAt(list, 0)->model()->Id == 101; }));
    auto byTime = received("Sdkcomments/get").back();
    EXPECT_EQ(field(byTime, "px"), "0");
    EXPECT_EQ(field(byTime, "pagecode"), "1");
}

// The reward ribbon sits in the card's corner; the like count stays beside it, readable, on
// the rows that wear one as on the rows that do not.
TEST_F(CommunityStandInTest, LikeCountStaysInSightBesideTheRewardRibbon)
{
    auto& page = static_cast<NBPingVC&>(nav->push(std::make_unique<NBPingVC>()));
    page.start();
    PagedListPage& list = page.list();
    ASSERT_TRUE(test::pumpUntil([&] { return list.rowCount() == 5; }));
    test::pumpUntil([] { return false; }, std::chrono::milliseconds(300));
    auto* rows = listBoxIn(list.widget());
    ASSERT_NE(rows, nullptr);
    auto withClass = [](Gtk::Widget& root, const char* styleClass) {
        return test::findShown(root, [&](Gtk::Widget& w) { return w.get_style_context()->has_class(styleClass); });
    };
    // By popularity: the three rewarded comments first, then one without a ribbon.
    const std::pair<const char*, bool> cases[] = {{"40", true}, {"25", true}, {"12", true}, {"9", false}};
    for (int i = 0; i < 4; ++i) {
        const auto& [likes, ribbon] = cases[i];
        SCOPED_TRACE(likes);
        Gtk::Widget& row = *rows->get_row_at_index(i);
        Gtk::Widget* count = withClass(row, "nb-ping-count");
        ASSERT_NE(count, nullptr);
        EXPECT_EQ(static_cast<Gtk::Label*>(count)->get_text(), likes);
        Gtk::Widget* gold = withClass(row, "nb-ping-gold-label");
        ASSERT_EQ(gold != nullptr, ribbon);
        if (gold) {
            // The ribbon's box and the count's, both in the row's coordinates, do not meet.
            Gtk::Widget& badge = *gold->get_parent();
            int cx = 0, cy = 0, bx = 0, by = 0;
            ASSERT_TRUE(count->translate_coordinates(row, 0, 0, cx, cy));
            ASSERT_TRUE(badge.translate_coordinates(row, 0, 0, bx, by));
            Gdk::Rectangle countBox(cx, cy, count->get_allocated_width(), count->get_allocated_height());
            Gdk::Rectangle badgeBox(bx, by, badge.get_allocated_width(), badge.get_allocated_height());
            bool overlap = false;
            countBox.intersect(badgeBox, overlap);
            EXPECT_FALSE(overlap) << "count at " << cx << "," << cy << ", ribbon at " << bx << "," << by;
        }
        // The digits are on screen in the count's grey.
        ASSERT_TRUE(test::WindowPixels::drawn(*count));
        int digits = test::WindowPixels::count(*count, [](test::Rgb p) {
            return p.brightness() < 200 && std::abs(p.r - p.g) < 10 && std::abs(p.g - p.b) < 10;
        });
        EXPECT_GT(digits, 6);
    }
}

TEST_F(CommunityStandInTest, RewardLevelsWithoutARibbonOfTheirOwnWearTheHighest)
{
    struct Row {
        int64_t level;
        const char* ribbon;
    };
    for (const Row& row : {Row{1, "nb_tab_ping_gold1.png"}, Row{3, "nb_tab_ping_gold3.png"},
                           Row{4, NBPingCell::kHighestGoldImage}, Row{27, NBPingCell::kHighestGoldImage}}) {
        auto model = std::make_shared<NBPingModel>();
        model->level = row.level;
        Gtk::Widget* widget = NBPingCell::create(NBPingCell::Kind::Comment, model, [] { return nullptr; });
        ASSERT_NE(widget, nullptr);
        NBPingCell* cell = NBPingCell::of(*widget);
        EXPECT_TRUE(cell->isGoldShown()) << row.level;
        EXPECT_EQ(cell->goldImage(), row.ribbon) << row.level;
        delete widget;
    }
}

TEST_F(CommunityStandInTest, LikesCountOnceAndRepliesShareTheRecord)
{
    auto& page = static_cast<NBPingVC&>(nav->push(std::make_unique<NBPingVC>()));
    page.selectSort(NBPingVC::kByTime);
    PagedListPage& list = page.list();
    ASSERT_TRUE(test::pumpUntil([&] { return list.rowCount() == 5 && cellAt(list, 0)->model()->Id == 101; }));

    NBPingCell* cell = cellAt(list, 0);
    cell->doGoodBtnClick();
    ASSERT_TRUE(test::pumpUntil([&] { return !cell->isGoodEnabled(); }));
    EXPECT_EQ(cell->model()->good, 13);
    EXPECT_EQ(cell->model()->isgood, 1);
    EXPECT_EQ(cell->numberText(), "13");
    EXPECT_EQ(cell->goodImage(), "nb_tab_ping_good1.png");
    auto like = received("Sdkcomments/good").at(0);
    EXPECT_EQ(keys(like), (std::vector<std::string>{"username", "appid", "comments_id"}));
    EXPECT_EQ(field(like, "comments_id"), "101");

    // A refused like changes nothing.
    NBPingCell* other = cellAt(list, 1);
    int64_t before = other->model()->good;
    control("script", R"({"path": "Sdkcomments/good", "reply": {"json": {"a": 0, "b": "no"}}})");
    other->doGoodBtnClick();
    ASSERT_TRUE(test::pumpUntil([&] { return received("Sdkcomments/good").size() == 2; }));
    test::pumpUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(other->model()->good, before);
    EXPECT_TRUE(other->isGoodEnabled());

    // A row tap opens its replies on the row's own record.
    list.activateRow(1);
    auto* replies = dynamic_cast<NBPingTwoVC*>(nav->top());
    ASSERT_NE(replies, nullptr);
    EXPECT_EQ(replies->headModel().get(), other->model().get());
    EXPECT_EQ(nav->barTitle(), "评论");
    EXPECT_GE(replies->headHeight(), 147);
    ASSERT_TRUE(test::pumpUntil([&] { return replies->list().footerText() == PagedList::kNoMoreDataTitle; }));
    EXPECT_EQ(replies->list().rowCount(), 0);
    auto firstReplies = received("Sdkcomments/listscomments").at(0);
    EXPECT_EQ(keys(firstReplies), (std::vector<std::string>{"appid", "gid", "username", "cpsId", "comments_id", "pagecode"}));
    EXPECT_EQ(field(firstReplies, "comments_id"), other->model()->idText());

    // Liking in the header changes the comments page's record.
    replies->headView().doGoodBtnClick();
    ASSERT_TRUE(test::pumpUntil([&] { return !replies->headView().isGoodEnabled(); }));
    EXPECT_EQ(other->model()->good, before + 1);
    EXPECT_EQ(other->model()->isgood, 1);
}

// A double click on a like asks the service once, while it has not answered, and counts one;
// a refused like leaves the button to be pressed again.
TEST_F(CommunityStandInTest, DoubleClickOnALikeLikesOnce)
{
    auto& page = static_cast<NBPingVC&>(nav->push(std::make_unique<NBPingVC>()));
    page.selectSort(NBPingVC::kByTime);
    PagedListPage& list = page.list();
    ASSERT_TRUE(test::pumpUntil([&] { return list.rowCount() == 5 && cellAt(list, 0)->model()->Id == 101; }));
    test::Pointer pointer(*window.overlay);
    // The row's one button.
    auto likeButton = [&](int row) {
        Gtk::ListBoxRow* shown = listBoxIn(list.widget())->get_row_at_index(row);
        return test::findShown(*shown, [](Gtk::Widget& w) { return dynamic_cast<Gtk::Button*>(&w) != nullptr; });
    };
    struct Case {
        int row;
        const char* reply;
        int64_t raised;
    };
    // The second answer says the same as the first, as a service that does not count per
    // player would.
    for (const Case& c : {Case{0, R"({"a": 0, "b": "no"})", 0}, Case{1, R"({"a": 1, "b": ""})", 1}}) {
        SCOPED_TRACE(c.row);
        control("reset");
        NBPingCell* cell = cellAt(list, c.row);
        int64_t before = cell->model()->good;
        // The service answers only once the test lets it, after both clicks.
        holdAnswers("Sdkcomments/good", c.reply, 2);
        Gtk::Widget* button = likeButton(c.row);
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(pointer.doubleClickOn(*button, 150));
        EXPECT_EQ(received("Sdkcomments/good").size(), 1u);
        release("Sdkcomments/good");
        ASSERT_TRUE(test::pumpUntil([&] { return cell->model()->good == before + c.raised; }));
        EXPECT_EQ(cell->isGoodEnabled(), c.raised == 0);
        EXPECT_EQ(received("Sdkcomments/good").size(), 1u);
    }
    // The refused one asks again once its refusal is in, which shows nothing: the player
    // presses until it does. A press while the like is under way sends nothing, and the like
    // taken disables the button, so no press sends a third.
    NBPingCell* refused = cellAt(list, 0);
    ASSERT_TRUE(test::pumpUntil([&] {
        if (refused->isGoodEnabled())
            pointer.clickOn(*likeButton(0));
        return !refused->isGoodEnabled();
    }));
    EXPECT_EQ(received("Sdkcomments/good").size(), 2u);
}

TEST_F(CommunityStandInTest, RepliesPageAndPostOnlyWhatWasTyped)
{
    auto& page = static_cast<NBPingVC&>(nav->push(std::make_unique<NBPingVC>()));
    page.selectSort(NBPingVC::kByTime);
    ASSERT_TRUE(test::pumpUntil([&] { return page.list().rowCount() == 5; }));

    // An empty bar posts nothing.
    page.inputView().doSendBtnClick();
    // A comment: its text as typed, no "pid".
    page.inputView().toggleKeyboardDidClick();
    page.inputView().textView().get_buffer()->insert_at_cursor("<b>好</b>");
    page.inputView().clickStickerKey(0);
    page.inputView().doSendBtnClick();
    EXPECT_EQ(page.inputView().plainText(), "");
    EXPECT_FALSE(page.inputView().isEditing());
    EXPECT_TRUE(toastShown("评论成功，审核通过后显示"));
    auto posts = received("Sdkcomments/commit");
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(keys(posts[0]), (std::vector<std::string>{"gid", "username", "appid", "content", "cpsId"}));
    EXPECT_EQ(field(posts[0], "content"), "<b>好</b>\xF0\x9F\x98\xA0");

    // The replies of the first comment: seven, a page of five then two.
    page.openReplies(0);
    auto* replies = dynamic_cast<NBPingTwoVC*>(nav->top());
    ASSERT_NE(replies, nullptr);
    ASSERT_TRUE(test::pumpUntil([&] { return replies->list().rowCount() == 5; }));
    pageMore(replies->list());
    EXPECT_EQ(replies->list().rowCount(), 7);
    EXPECT_EQ(replies->list().footerText(), PagedList::kNoMoreDataTitle);
    NBPingCell* reply = cellAt(replies->list(), 0);
    ASSERT_NE(reply, nullptr);
    EXPECT_FALSE(reply->isGoldShown());

    // A reply carries the comment's id as "pid"; a failed post says so.
    replies->inputView().textView().get_buffer()->insert_at_cursor("同意");
    replies->inputView().doSendBtnClick();
    ASSERT_TRUE(test::pumpUntil([&] { return received("Sdkcomments/commit").size() == 2; }));
    auto answer = received("Sdkcomments/commit").back();
    EXPECT_EQ(keys(answer), (std::vector<std::string>{"gid", "username", "appid", "content", "pid", "cpsId"}));
    EXPECT_EQ(field(answer, "pid"), "101");
    EXPECT_EQ(field(answer, "content"), "同意");
    control("script", R"({"path": "Sdkcomments/commit", "reply": {"status": 500, "json": {}}})");
    replies->inputView().textView().get_buffer()->insert_at_cursor("再来");
    replies->inputView().doSendBtnClick();
    EXPECT_TRUE(toastShown("服务器错误"));
    EXPECT_EQ(received("Sdkcomments/commit").size(), 3u);
}
