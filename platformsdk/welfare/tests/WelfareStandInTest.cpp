// The welfare tab and the coupon pages against the stand-in platform server under Xvfb: the
// four-segment container, the welfare page's VIP table and box-content text, gift claims and
// copies read back from the clipboard, activity and server paging, claimable and own coupons,
// and double clicks on the claim and copy buttons, each acting once.

#include "platformsdk/core/ShareVale.h"
#include "platformsdk/ui/LayerHost.h"
#include "platformsdk/ui/LoadStateView.h"
#include "platformsdk/ui/NavController.h"
#include "platformsdk/ui/PagedListGestures.h"
#include "platformsdk/ui/PagedListPage.h"
#include "platformsdk/ui/SegmentBar.h"
#include "platformsdk/ui/tests/support/Pointer.h"
#include "platformsdk/ui/tests/support/ShownWidgets.h"
#include "platformsdk/ui/tests/support/StandInFixture.h"
#include "platformsdk/ui/tests/support/WindowPixels.h"
#include "platformsdk/welfare/NBActivityVC.h"
#include "platformsdk/welfare/NBGiftVC.h"
#include "platformsdk/welfare/NBServerVC.h"
#include "platformsdk/welfare/NBSuCouponSubView.h"
#include "platformsdk/welfare/NBSuCouponVC.h"
#include "platformsdk/welfare/NBSuMyCouponVC.h"
#include "platformsdk/welfare/NBSuWelfareVC.h"
#include "platformsdk/welfare/NBWelfareVC.h"
#include "tools/testing/GtkTesting.h"

#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/clipboard.h>
#include <gtkmm/container.h>
#include <gtkmm/label.h>
#include <gtkmm/listboxrow.h>
#include <gtkmm/overlay.h>

#include <fstream>
#include <functional>
#include <sstream>

using namespace tolvan;

namespace {

// The window and the navigation widget get the same size, so the pages fill the window.
constexpr int W = 480;
constexpr int H = 800;

using Strings = std::vector<std::string>;

// Visits a widget before its children, and children in the order their container lists them. The
// helpers below rely on this: the texts they collect come in the order of the rows.
void walk(Gtk::Widget& widget, const std::function<void(Gtk::Widget&)>& visit)
{
    visit(widget);
    if (auto* container = dynamic_cast<Gtk::Container*>(&widget)) {
        for (auto* child : container->get_children()) {
            walk(*child, visit);
        }
    }
}

// The texts of the labels named `name` under `root` (of all labels for an empty name), in order.
Strings labels(Gtk::Widget& root, const std::string& name = {})
{
    Strings texts;
    walk(root, [&](Gtk::Widget& widget) {
        auto* label = dynamic_cast<Gtk::Label*>(&widget);
        if (label && (name.empty() || widget.get_name() == name)) {
            // get_text() drops markup that a label has parsed. A result that still holds "<b>"
            // therefore proves that the label shows the service's text as plain text.
            texts.push_back(label->get_text());
        }
    });
    return texts;
}

// Returns the first widget of the type in walk order, the root included, or null when there is
// none. The walk runs on to its end, but later matches are ignored.
template <typename T>
T* first(Gtk::Widget& root)
{
    T* found = nullptr;
    walk(root, [&](Gtk::Widget& widget) {
        if (!found) {
            found = dynamic_cast<T*>(&widget);
        }
    });
    return found;
}

// The pointers belong to rows that a reload can replace, so the tests fetch them again after each
// load and do not keep them.
std::vector<Gtk::Widget*> named(Gtk::Widget& root, const std::string& name)
{
    std::vector<Gtk::Widget*> found;
    walk(root, [&](Gtk::Widget& widget) {
        if (widget.get_name() == name) {
            found.push_back(&widget);
        }
    });
    return found;
}

// Keeps the main loop running instead of sleeping, so replies and timers go on being handled. It
// serves checks that something does not happen, for which there is no condition to wait on. The
// limit lies 100 ms beyond the target, so the clock condition ends the wait.
void wait(int ms)
{
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    test::pumpUntil([&] { return std::chrono::steady_clock::now() >= until; }, std::chrono::milliseconds(ms + 100));
}

// A file that cannot be opened gives an empty string and no error.
std::string readFile(const std::string& path)
{
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Each test starts with its own window, the welfare scenario, a signed-in player with sub-account
// 7 and a navigation stack holding one plain root page. A page opened by a test is therefore at
// depth 2, and whatever it pushes is at depth 3. Requests are checked from the service's side
// through keys(), values() and received().
class WelfareStandInTest : public test::StandInFixture {
protected:
    void SetUp() override
    {
        // The skip leaves SetUp before nav is made, and TearDown still runs afterwards, which is
        // why it tests nav.
        if (!openWindow(W, H)) {
            GTEST_SKIP() << "no display";
        }
        // Set before any page exists, since pages send their first request when they are made.
        control("scenario", readFile(test::LocalServer::sourcePath("tools/platformserver/scenarios/welfare.json")));
        ShareVale& share = ShareVale::sharedInstance();
        share.setUserName(std::string("player"));
        // Stored as a number; the requests show it as "7".
        share.setXiaohao_id(PlistValue(int64_t(7)));
        nav = std::make_unique<NavController>();
        nav->widget().set_size_request(W, H);
        window.host->add(LayerHost::Layer::Presented, nav->widget());
        // The pages under test go on top of a root, so that they can be popped.
        nav->push(std::make_unique<Page>());
    }

    void TearDown() override
    {
        if (nav) {
            // The widget is taken out of the host before the controller that provides it is
            // destroyed.
            window.host->remove(nav->widget());
            nav.reset();
        }
    }

    // Makes the page and hands it to the navigation stack, which owns it from then on. The
    // reference is good until the page is popped. The cast relies on push returning the page it
    // was given.
    template <typename P, typename... Args>
    P& open(Args&&... args)
    {
        return static_cast<P&>(nav->push(std::make_unique<P>(std::forward<Args>(args)...)));
    }

    // Waits for a toast with exactly this text among those now listed. It does not use the toast
    // up, so an earlier one with the same text would satisfy it too.
    bool toastShown(const std::string& text)
    {
        return test::pumpUntil([&] {
            Strings now = toasts();
            return std::find(now.begin(), now.end(), text) != now.end();
        });
    }

    // Gives the parameter names in the order they were sent, for the request numbered index among
    // those to this path. The counter moves only on a matching path, so index 1 means the second
    // request to it, whatever came between. No such request gives an empty list, which fails the
    // comparison in the caller.
    static Strings keys(const std::string& path, size_t index = 0)
    {
        PlistValue all = control("requests");
        size_t seen = 0;
        for (const auto& request : *all.array()) {
            if (request.find("path")->toString() == path && seen++ == index) {
                Strings result;
                for (const auto& pair : *request.find("params")->array()) {
                    result.push_back((*pair.array())[0].toString());
                }
                return result;
            }
        }
        return {};
    }

    // One entry for each request to the path. A request without the key gives "", so positions
    // still match the order of the requests.
    static Strings values(const std::string& path, const std::string& key)
    {
        Strings result;
        for (const auto& fields : received(path)) {
            result.push_back(fields.count(key) ? fields.at(key) : "");
        }
        return result;
    }

    // The reply is pasted into the command as it is and must be valid JSON. The tests count on it
    // answering one request only: after a scripted 500 the next request to the path gets the
    // scenario's answer again. Besides "json" a reply may carry "status", "hold" or "delay_ms".
    static void script(const std::string& path, const std::string& reply)
    {
        control("script", R"({"path": ")" + path + R"(", "reply": )" + reply + "}");
    }

    std::unique_ptr<NavController> nav;
};

// Walks through the four segments and checks three things at each step: which page is shown, which
// pages exist and which requests have gone out. The requests show that a page was not made early
// or loaded a second time.
TEST_F(WelfareStandInTest, ContainerMakesPagesWhenShownAndKeepsBarAndAreaTogether)
{
    auto& welfare = open<NBSuWelfareVC>();
    std::vector<int> tabs;
    welfare.setSelectTab([&](int tab) { tabs.push_back(tab); });
    SegmentBar& bar = welfare.segments();
    EXPECT_EQ(nav->barTitle(), "福利");
    ASSERT_EQ(bar.count(), 4);
    EXPECT_EQ((Strings{bar.title(0), bar.title(1), bar.title(2), bar.title(3)}),
              (Strings{"福利", "活动", "礼包", "开服"}));
    EXPECT_EQ(bar.selected(), 0);
    ASSERT_TRUE(welfare.welfarePage());
    // The rebate text is empty until the reply is shown, so this waits for the whole round trip.
    ASSERT_TRUE(test::pumpUntil([&] { return !welfare.welfarePage()->fanliText().empty(); }));
    EXPECT_EQ(keys("Sdkdetail/fuli"), (Strings{"username", "gid", "cpsId", "appid"}));
    for (int i : {1, 2, 3}) {
        EXPECT_FALSE(welfare.isPageMade(i)) << i;
    }
    // No request from the activities page either: it has not been made out of sight.
    EXPECT_TRUE(received("Sdkdetail/gameActivity").empty());

    // "开服" straight from "福利": only that page is made; a swipe back lands on "礼包".
    welfare.doBtnClick(NBSuWelfareVC::Servers);
    EXPECT_EQ(welfare.shownIndex(), 3);
    EXPECT_TRUE(welfare.isPageMade(3));
    EXPECT_FALSE(welfare.isPageMade(2));
    welfare.swipe(-1);
    EXPECT_EQ(bar.selected(), 2);
    EXPECT_TRUE(welfare.isPageMade(2));
    // The gift page asks for its packs as soon as the swipe has made it.
    ASSERT_TRUE(test::pumpUntil([&] { return received("Sdkdetail1/card").size() == 1; }));
    welfare.doBtnClick(NBSuWelfareVC::Gifts); // the chosen one: nothing
    // The first swipe goes from "礼包" to "开服"; the second finds no page beyond it.
    welfare.swipe(1);
    welfare.swipe(1); // past the last page: stays
    EXPECT_EQ(welfare.shownIndex(), 3);

    // Back on "福利" the page is as it was left: no second request.
    welfare.doBtnClick(NBSuWelfareVC::Welfare);
    // Gives a wrong second request time to arrive before the counts are taken.
    wait(200);
    EXPECT_EQ(received("Sdkdetail/fuli").size(), 1u);
    EXPECT_EQ(received("Sdkdetail1/card").size(), 1u);
    // The slides from "福利" to "开服" and back passed over "活动", and that did not make it.
    EXPECT_FALSE(welfare.isPageMade(1));

    welfare.welfarePage()->doFanliBtnClick();
    // The click goes from the welfare page through the container to the callback, carrying
    // kServiceTab.
    EXPECT_EQ(tabs, (std::vector<int>{4}));
}

// Runs three replies through the page, on both sides of the two limits: the VIP toggle appears
// from three levels on, the text toggle from four lines on.
TEST_F(WelfareStandInTest, WelfarePageSizesTheVipTableAndTheBoxTextFromTheReply)
{
    // The table height is the open one, (levels + 1) × 44: two levels give 132, three give 176 and
    // six give 308.
    struct Row {
        const char* name;
        int levels;
        const char* boxContent;
        int tableHeight;
        bool vipButton;
        bool fuliButton;
    };
    const Row rows[] = {
        {"two levels, three lines", 2, "\n\n一\n二\n三\n  \n", 132, false, false},
        {"three levels, four lines", 3, "一\n二\n三\n四", 176, true, true},
        {"six levels, plain text", 6, "<b>一</b>\n二\n三\n四\n五\n六", 308, true, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::string list;
        for (int i = 1; i <= row.levels; ++i) {
            // Levels read "VIP1" with "100", "VIP2" with "200" and so on, joined by commas.
            list += std::string(i > 1 ? "," : "") + R"({"item1": "VIP)" + std::to_string(i) + R"(", "item2": ")" +
                    std::to_string(i * 100) + R"("})";
        }
        // JSON text of the box content, line breaks escaped.
        std::string box;
        // A raw line break is not allowed inside a JSON string, so each becomes a backslash and an
        // n. Other bytes go through unchanged, which keeps the Chinese characters whole; the
        // sample texts must hold no quotes or backslashes.
        for (const char* c = row.boxContent; *c; ++c) {
            box += *c == '\n' ? std::string("\\n") : std::string(1, *c);
        }
        script("Sdkdetail/fuli", R"({"json": {"a": 1, "b": "", "c": {"fanli": "<i>返利</i>", "vipList": [)" + list +
                                     R"(], "box_content": ")" + box + R"("}}})");
        auto& page = open<NBWelfareVC>();
        // The rows stay empty until the reply has been shown, and even the header comes with it,
        // so any row means the page is filled.
        ASSERT_TRUE(test::pumpUntil([&] { return !page.vipRows().empty(); }));
        EXPECT_EQ(page.fanliText(), "<i>返利</i>");
        // One more than the levels, for the header.
        EXPECT_EQ(page.vipRows().size(), size_t(row.levels + 1));
        EXPECT_EQ(page.vipRows().front(), (std::pair<std::string, std::string>{"等级", "充值"}));
        EXPECT_EQ(page.vipRows().back().first, "VIP" + std::to_string(row.levels));
        EXPECT_EQ(page.tableHeight(), row.tableHeight);
        EXPECT_EQ(page.isVipButtonShown(), row.vipButton);
        if (row.vipButton) {
            // Opened at first; closed it shows the header and three levels.
            EXPECT_TRUE(page.isVipButtonSelected());
            page.doVipBtnClick();
            // Closed is 4 × 44 = 176 in both cases with a button. With three levels that equals
            // the open height; the six levels are the case where the click visibly changes 308 to
            // 176 and back.
            EXPECT_EQ(page.tableHeight(), 176);
            page.doVipBtnClick();
            EXPECT_EQ(page.tableHeight(), row.tableHeight);
        } else {
            EXPECT_EQ(page.tableBottom(), 0);
        }
        EXPECT_EQ(page.isFuliButtonShown(), row.fuliButton);
        if (row.fuliButton) {
            // Unlike the table, the text starts closed.
            EXPECT_EQ(page.fuliHeight(), page.closedFuliHeight());
            page.showFuliOrClose();
            EXPECT_GT(page.fuliHeight(), page.closedFuliHeight());
            page.showFuliOrClose();
            EXPECT_EQ(page.fuliHeight(), page.closedFuliHeight());
        } else {
            // The blank lines around the text are gone; left in, they would have pushed it past
            // three lines and brought up the button.
            EXPECT_EQ(page.fuliText(), "一\n二\n三");
            EXPECT_EQ(page.fuliBottom(), NBWelfareVC::kShortTextBottom);
            EXPECT_GT(page.fuliHeight(), 0);
            // Three measured lines fit into the closed height, which is three font lines rounded
            // up.
            EXPECT_LE(page.fuliHeight(), page.closedFuliHeight());
        }
        nav->pop();
    }
}

// A refusal is a reply with "a" other than 1. It must reach the player as a toast with the
// service's own words, tags included, and must not go through the code that fills the page.
TEST_F(WelfareStandInTest, WelfarePageShowsARefusalAndLeavesItsTextsEmpty)
{
    script("Sdkdetail/fuli", R"({"json": {"a": 0, "b": "<b>活动未开启</b>", "c": ""}})");
    auto& page = open<NBWelfareVC>();
    EXPECT_TRUE(toastShown("<b>活动未开启</b>"));
    // Not even the header row: that is set only when an accepted reply is shown.
    EXPECT_TRUE(page.vipRows().empty());
    EXPECT_EQ(page.fanliText(), "");
    // The height is still its starting value, since no reply has sized the table.
    EXPECT_EQ(page.tableHeight(), 0);
    // The page says it failed rather than showing empty texts as the service's word.
    EXPECT_EQ(page.loadState(), LoadStateView::State::Failed);
}

// The welfare page and the gift packs from a slow service that then fails: each says that it
// waits, then that it failed, with a button whose one ask shows what the service answers.
TEST_F(WelfareStandInTest, WelfareAndGiftsWaitVisiblyAndAFailedLoadIsAskedAgainByItsRetry)
{
    // Hides the page type behind two functions, one that opens the page and one that tells whether
    // it has its data, so both pages go through the same steps.
    struct Case {
        const char* what;
        const char* path;
        std::function<Page&()> open;
        std::function<bool(Page&)> loaded;
    };
    const Case cases[] = {
        {"welfare page", "Sdkdetail/fuli", [&]() -> Page& { return open<NBWelfareVC>(); },
         [](Page& page) { return !static_cast<NBWelfareVC&>(page).vipRows().empty(); }},
        {"gift packs", "Sdkdetail1/card", [&]() -> Page& { return open<NBGiftVC>(); },
         [](Page& page) { return !static_cast<NBGiftVC&>(page).packs().empty(); }},
    };
    // A label counts only when it is shown and more than 5 pixels high, so one that exists but has
    // no room on the page is not taken for visible text.
    auto shownText = [](Gtk::Widget& root, const std::string& text) {
        return test::findShown(root, [&](Gtk::Widget& w) {
                   auto* label = dynamic_cast<Gtk::Label*>(&w);
                   return label && label->get_text() == text && label->get_allocated_height() > 5;
               }) != nullptr;
    };
    test::Pointer pointer(*window.overlay);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The held reply keeps the page waiting until release(), which makes the waiting text
        // certain to be seen before the failure. Being scripted, the 500 is spent on this request
        // and the retry gets the scenario's data.
        script(c.path, R"({"status": 500, "json": {}, "hold": true})");
        Page& page = c.open();
        ASSERT_TRUE(test::pumpUntil([&] { return received(c.path).size() == 1; }));
        ASSERT_TRUE(test::pumpUntil([&] { return shownText(page.widget(), LoadStateView::kWaitingText); }));
        release(c.path);
        ASSERT_TRUE(test::pumpUntil([&] { return shownText(page.widget(), LoadStateView::kFailedText); }));
        EXPECT_FALSE(shownText(page.widget(), LoadStateView::kWaitingText));
        // The failure must not have filled the page with empty data.
        EXPECT_FALSE(c.loaded(page));

        Gtk::Widget* retry = test::shownButton(page.widget(), LoadStateView::kRetryText);
        ASSERT_NE(retry, nullptr);
        // A real pointer click, so the retry button must be within reach on the screen and not
        // merely exist.
        ASSERT_TRUE(pointer.clickOn(*retry));
        ASSERT_TRUE(test::pumpUntil([&] { return c.loaded(page); }));
        // The first load and one retry. A button that asked twice would make it 3.
        EXPECT_EQ(received(c.path).size(), 2u);
        EXPECT_FALSE(shownText(page.widget(), LoadStateView::kFailedText));
        EXPECT_FALSE(shownText(page.widget(), LoadStateView::kWaitingText));
        nav->pop();
        control("reset");
        // Given again after the reset so that the next page's retry finds its data.
        control("scenario", readFile(test::LocalServer::sourcePath("tools/platformserver/scenarios/welfare.json")));
    }
}

// Follows one page through claim, reload, copy, refusal, failed load and change of category. The
// steps build on each other: the copy needs the code the claim brought, and the request counts run
// on from step to step.
TEST_F(WelfareStandInTest, GiftsClaimThenCopyTheCodeAndSwitchCategories)
{
    auto& page = open<NBGiftVC>();
    Gtk::Widget& root = page.widget();
    ASSERT_TRUE(test::pumpUntil([&] { return page.packs().size() == 2; }));
    EXPECT_EQ(keys("Sdkdetail1/card"), (Strings{"appid", "gid", "username", "xiaohao_id", "lx"}));
    // The page opens on category 0, and the current sub-account goes along with it.
    EXPECT_EQ(received("Sdkdetail1/card")[0].at("lx"), "0");
    EXPECT_EQ(received("Sdkdetail1/card")[0].at("xiaohao_id"), "7");
    // Each pack takes 120: two make 240 here, and one makes 120 further down.
    EXPECT_EQ(page.tableHeight(), 240);
    EXPECT_EQ(labels(root, "show"), (Strings{"金币×1000、体力药水×5", "钻石×20"}));
    EXPECT_EQ(labels(root, "time"), (Strings{"有效期至：2027-06-30", "有效期至：2027-12-31"}));
    auto buttons = named(root, "button");
    ASSERT_EQ(buttons.size(), 2u);
    EXPECT_EQ(static_cast<Gtk::Button*>(buttons[0])->get_label(), "领取");

    // A claim shows the service's message and reloads: the pack comes back with its code.
    page.pressButton(0);
    EXPECT_TRUE(toastShown("领取成功，请在礼包码处复制"));
    // The second list request is the reload that follows the claim.
    ASSERT_TRUE(test::pumpUntil([&] { return received("Sdkdetail1/card").size() == 2; }));
    ASSERT_TRUE(test::pumpUntil([&] { return labels(page.widget(), "show")[0] == "礼包码：GIFT-11-0001"; }));
    EXPECT_EQ(received("Card1/receive")[0].at("cardid"), "11");
    EXPECT_EQ(keys("Card1/receive"), (Strings{"cardid", "username", "xiaohao_id"}));
    // With a code the row's two lines change their use. The code takes the first line, and the
    // contents, which stood there before, move to the second in place of the expiry date.
    EXPECT_EQ(labels(page.widget(), "time")[0], "金币×1000、体力药水×5");
    EXPECT_EQ(static_cast<Gtk::Button*>(named(page.widget(), "button")[0])->get_label(), "复制");
    // The claimed pack's button is still to be used: its title stands out from its face.
    {
        Gtk::Widget& copy = *named(page.widget(), "button")[0];
        wait(200);
        ASSERT_TRUE(test::WindowPixels::drawn(copy));
        // The sample 4 pixels in from the edge at half height is taken as the colour of the face.
        // Pixels whose brightness differs from it by more than 90 count as title, and more than 20
        // of them must be there; a title faded into its button would fail.
        test::Rgb face = test::WindowPixels::at(copy, 4, copy.get_allocated_height() / 2);
        int title = test::WindowPixels::count(copy, [&](test::Rgb p) { return std::abs(p.brightness() - face.brightness()) > 90; });
        EXPECT_GT(title, 20);
    }

    // The same call as the claim above: what the button does depends on whether the pack has its
    // code.
    page.pressButton(0);
    EXPECT_EQ(Gtk::Clipboard::get()->wait_for_text(), "GIFT-11-0001");
    EXPECT_TRUE(toastShown("复制成功"));

    // A refused claim shows the message only; a failed list load keeps the rows.
    script("Card1/receive", R"({"json": {"a": 0, "b": "礼包已领完"}})");
    page.pressButton(1);
    EXPECT_TRUE(toastShown("礼包已领完"));
    // Leaves time for an unwanted reload; the count must still be 2.
    wait(200);
    EXPECT_EQ(received("Sdkdetail1/card").size(), 2u);
    script("Sdkdetail1/card", R"({"status": 500, "json": {}})");
    page.loadData();
    EXPECT_TRUE(toastShown("服务器错误"));
    // The two packs loaded earlier stay in place when the new request fails.
    EXPECT_EQ(page.packs().size(), 2u);

    // Categories: another one replaces the rows, the chosen one sends nothing, an empty one
    // makes the table 0 high and says that it has no packs, but only once the service says so.
    EXPECT_FALSE(page.isEmptyShown());
    page.doBtnClick(1);
    ASSERT_TRUE(test::pumpUntil([&] { return page.packs().size() == 1; }));
    EXPECT_EQ(received("Sdkdetail1/card").back().at("lx"), "1");
    EXPECT_EQ(page.tableHeight(), 120);
    // Counted afresh, so the next check measures just the clicks that follow.
    size_t before = received("Sdkdetail1/card").size();
    // An empty list, held back so that the page can be looked at while it waits and again once the
    // answer is in.
    holdAnswers("Sdkdetail1/card", "[]");
    // Category 1 is already chosen and sends nothing; the one new request comes from category 2.
    page.doBtnClick(1);
    page.doBtnClick(2);
    ASSERT_TRUE(test::pumpUntil([&] { return received("Sdkdetail1/card").size() == before + 1; }));
    // While the answer is out the page says that it waits and does not yet claim that there are no
    // packs.
    EXPECT_EQ(page.listState(), LoadStateView::State::Waiting);
    EXPECT_FALSE(page.isEmptyShown());
    release("Sdkdetail1/card");
    ASSERT_TRUE(test::pumpUntil([&] { return page.listState() == LoadStateView::State::Hidden; }));
    EXPECT_TRUE(page.packs().empty());
    EXPECT_EQ(page.tableHeight(), 0);
    EXPECT_TRUE(page.isEmptyShown());
    ASSERT_TRUE(test::pumpUntil([&] {
        return test::findShown(page.widget(), [](Gtk::Widget& w) {
            auto* label = dynamic_cast<Gtk::Label*>(&w);
            return label && label->get_text() == NBGiftVC::kEmptyText && label->get_allocated_height() > 5;
        }) != nullptr;
    }));
    // Going back to a category with packs takes the empty text away again.
    page.doBtnClick(0);
    ASSERT_TRUE(test::pumpUntil([&] { return page.packs().size() == 2; }));
    EXPECT_FALSE(page.isEmptyShown());
}

// Three pages of one activity each. They differ on purpose: the first has a valid colour and an
// address, the second a colour that cannot be read, the third no colour at all, and each must
// still give its row.
TEST_F(WelfareStandInTest, ActivitiesPageOnAndOpenTheirWebPage)
{
    // The address points at the test's own server, so opening the activity can be seen there as a
    // request.
    std::string url = server->url("/sdkapicoupon2/Activity/detail");
    control("scenario", R"({"pages": {"Activity/detail": "<html><head><title>活动</title></head><body>活动</body></html>"},
      "lists": {"Sdkdetail/gameActivity": {"shape": "top_level", "pages": [
        [{"flag": "活动", "flag_color": "#ff0000", "post_title": "<b>冬日</b>", "post_date": "2026-12-01", "pic1": "",
          "openurl": ")" + url + R"("}],
        [{"flag": "公告", "flag_color": "zz", "post_title": "二", "post_date": "2026-12-02"}],
        [{"flag": "新闻", "post_title": "三", "post_date": "2026-12-03"}]]}}})");
    auto& page = open<NBActivityVC>();
    PagedListPage& list = page.list();
    ASSERT_TRUE(test::pumpUntil([&] { return list.rowCount() == 1; }));
    // The paged list puts "pagecode" after the page's own parameters.
    EXPECT_EQ(keys("Sdkdetail/gameActivity"), (Strings{"username", "gid", "cpsId", "appid", "type", "pagecode"}));
    EXPECT_EQ(received("Sdkdetail/gameActivity")[0].at("type"), "ios");
    EXPECT_EQ(labels(page.widget(), "title"), (Strings{"<b>冬日</b>"}));
    EXPECT_EQ(labels(page.widget(), "time"), (Strings{"发布时间：2026-12-01"}));
    EXPECT_FALSE(list.isEmptyShown());

    // A failed next page keeps its number and says it failed; the next pull asks for it again.
    script("Sdkdetail/gameActivity", R"({"status": 500, "json": {}})");
    list.list().triggerFooterRefresh();
    ASSERT_TRUE(test::pumpUntil([&] { return received("Sdkdetail/gameActivity").size() == 2; }));
    ASSERT_TRUE(test::pumpUntil([&] { return list.list().footerState() == PagedList::FooterState::Failed; }));
    // The number moves on only with a page that arrived, so the next pull asks for page 2 again
    // and not for page 3.
    EXPECT_EQ(list.list().page(), 1);
    // Each pull adds one row, the first from page 2 and the second from page 3.
    for (int rows : {2, 3}) {
        list.list().triggerFooterRefresh();
        ASSERT_TRUE(test::pumpUntil([&] { return list.rowCount() == rows; })) << rows;
    }
    // The second "2" is the repeat after the failure.
    EXPECT_EQ(values("Sdkdetail/gameActivity", "pagecode"), (Strings{"1", "2", "2", "3"}));
    EXPECT_EQ(list.footerText(), "已全部加载完毕");

    // A tap pushes the activity's page with an empty title; its back at the start returns.
    list.activateRow(0);
    // The root, the activity list and the web page.
    ASSERT_EQ(nav->depth(), 3u);
    EXPECT_EQ(nav->top()->title(), "");
    EXPECT_TRUE(nav->isBarHidden());
    // The request proves that the tap opened the activity's address.
    ASSERT_TRUE(test::pumpUntil([&] { return received("Activity/detail").size() == 1; }, std::chrono::seconds(20)));
    // The web page's own back button comes first in its bar.
    auto* back = first<Gtk::Button>(nav->top()->widget());
    ASSERT_TRUE(back);
    back->clicked();
    // With nothing to go back to inside the web page, its button leaves it, and the navigation bar
    // returns.
    EXPECT_EQ(nav->depth(), 2u);
    EXPECT_FALSE(nav->isBarHidden());
}

// The demo's activities are pages of the stand-in: each address answers with the activity's
// page, and a tap on one shows it.
TEST_F(WelfareStandInTest, TheScenarioActivitiesOpenTheirPages)
{
    // Asks the service directly, without a page, for both of the scenario's list pages.
    for (const char* pagecode : {"1", "2"}) {
        PlistValue listed = post("Sdkdetail/gameActivity", std::string("username=player&pagecode=") + pagecode);
        ASSERT_TRUE(listed.find("lists") && listed.find("lists")->array()) << pagecode;
        // An empty list would let the loop below pass without checking anything.
        EXPECT_FALSE(listed.find("lists")->array()->empty());
        for (const PlistValue& activity : *listed.find("lists")->array()) {
            // The web page's title must equal the title in the list, which ties each address to
            // its own activity.
            EXPECT_EQ(pageTitle(activity.find("openurl")->toString()), activity.find("post_title")->toString())
                << activity.find("openurl")->toString();
        }
    }
    auto& page = open<NBActivityVC>();
    ASSERT_TRUE(test::pumpUntil([&] { return page.list().rowCount() > 0; }));
    page.list().activateRow(0);
    ASSERT_EQ(nav->depth(), 3u);
    ASSERT_TRUE(test::pumpUntil([&] { return received("activity/1").size() == 1; }, std::chrono::seconds(20)));
    // Gives a failed load time to bring up its failure view before the check that there is none.
    wait(500);
    EXPECT_EQ(test::findShown(nav->top()->widget(), [](Gtk::Widget& w) { return w.get_name() == "NBWebFailureView"; }),
              nullptr);
}

// A pull on an activity card is no tap: a press that travels up by more than the pull
// distance and is let go on the same card opens nothing; a tap on it opens its page.
TEST_F(WelfareStandInTest, APullOnAnActivityCardOpensNothing)
{
    std::string url = server->url("/sdkapicoupon2/Activity/detail");
    control("scenario", R"({"pages": {"Activity/detail": "<html><head><title>活动</title></head><body>活动</body></html>"},
      "lists": {"Sdkdetail/gameActivity": {"shape": "top_level", "pages": [[
        {"flag": "活动", "post_title": "一", "post_date": "2026-12-01", "openurl": ")" + url + R"("},
        {"flag": "活动", "post_title": "二", "post_date": "2026-12-02", "openurl": ")" + url + R"("}]]}}})");
    auto& page = open<NBActivityVC>();
    PagedListPage& list = page.list();
    ASSERT_TRUE(test::pumpUntil([&] { return list.rowCount() == 2; }));
    // The title label is only the handle; the row around it is what takes the press. The second
    // card is used.
    Gtk::Widget* card = named(list.widget(), "title")[1]->get_ancestor(GTK_TYPE_LIST_BOX_ROW);
    ASSERT_NE(card, nullptr);
    test::Pointer pointer(*window.overlay);
    int x = 0;
    int y = 0;
    ASSERT_TRUE(pointer.restingPoint(*card, -1, -1, x, y));
    const int height = card->get_allocated_height();
    // The card must be taller than the pull distance with some room to spare. Otherwise the
    // pointer could not travel that far and still be let go on the same card.
    ASSERT_GT(height, int(PagedListGestures::kPullDistance) + 6);
    // From the card's foot up towards its head: let go on the card itself.
    const int travel = std::min(55, height - 4);
    // The press starts 2 pixels above the card's foot, and the travel is at most 4 less than the
    // height, so it ends at least 2 pixels below the head. On a card 60 high it goes 55, from 58
    // to 3.
    ASSERT_TRUE(pointer.restingPoint(*card, -1, height - 2, x, y));
    pointer.drag(x, y, x, y - travel);
    // Neither a new page on the stack nor a second list request.
    EXPECT_EQ(nav->depth(), 2u);
    EXPECT_EQ(values("Sdkdetail/gameActivity", "pagecode"), (Strings{"1"}));

    // The same card opens on a plain click, so the pull did nothing for being a pull and not
    // because the card was dead.
    ASSERT_TRUE(pointer.clickOn(*card));
    EXPECT_EQ(nav->depth(), 3u);
}

// One notch, one request: on a list that scrolls, the wheel notch that brings the end of the
// rows into view asks for the next page once. The page fails; neither the layouts that follow
// nor the notch's own scroll ask it again. The next notch asks once more.
TEST_F(WelfareStandInTest, TheNotchThatReachesTheEndAsksAFailedPageOnce)
{
    struct Case {
        const char* path;
        const char* shape;
        std::function<std::string(int)> row;
        std::function<PagedListPage&()> open;
    };
    const Case cases[] = {
        {"Sdkdetail/gameActivity", "top_level",
         [](int i) {
             return R"({"flag": "活动", "post_title": "活动 )" + std::to_string(i) + R"(", "post_date": "2026-12-01"})";
         },
         [&]() -> PagedListPage& { return open<NBActivityVC>().list(); }},
        {"Server/lists2", "top_level",
         [](int i) {
             return R"({"servername": ")" + std::to_string(i) + R"(区", "day": "12-14", "hour": "10:00", "status": 1})";
         },
         [&]() -> PagedListPage& { return open<NBServerVC>().list(); }},
    };
    // Enough rows that the list has to scroll before its end comes into view.
    constexpr int kRows = 30;
    test::Pointer pointer(*window.overlay);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Starts each list with an empty record of requests, which the exact counts below need.
        control("reset");
        std::string rows;
        for (int i = 0; i < kRows; ++i) {
            rows += (i ? ", " : "") + c.row(i);
        }
        // Three equal pages, so that there is still a next page after the one that fails.
        control("scenario", std::string(R"({"lists": {")") + c.path + R"(": {"shape": ")" + c.shape +
                                R"(", "pages": [[)" + rows + "], [" + rows + "], [" + rows + "]]}}}");
        PagedListPage& list = c.open();
        ASSERT_TRUE(test::pumpUntil([&] { return list.rowCount() == kRows; }));
        int x = 0;
        int y = 0;
        ASSERT_TRUE(pointer.restingPoint(list.widget(), -1, -1, x, y));
        // Scripted only now that the first page is in; earlier, the failure would have hit that
        // one.
        script(c.path, R"({"status": 500, "json": {}})");
        // Notch after notch until one asks; the page loads from then on.
        for (int notch = 0; notch < 100 && list.list().footerState() == PagedList::FooterState::Idle; ++notch) {
            pointer.wheel(x, y, 1);
        }
        ASSERT_EQ(list.list().footerState(), PagedList::FooterState::Loading);
        ASSERT_TRUE(test::pumpUntil([&] {
            return received(c.path).size() == 2 && list.list().footerState() == PagedList::FooterState::Failed;
        }));
        // The failure is drawn, and the layouts after it are done.
        ASSERT_TRUE(test::WindowPixels::drawn(list.widget()));
        ASSERT_TRUE(test::WindowPixels::drawn(list.widget()));
        // A repeat caused by a layout or by the rest of the scroll would show here as another "2".
        EXPECT_EQ(values(c.path, "pagecode"), (Strings{"1", "2"}));
        EXPECT_EQ(list.footerText(), PagedList::kFailedTitle);

        // One more notch is enough, because the list already stands at its end: 30 rows become 60.
        pointer.wheel(x, y, 1);
        ASSERT_TRUE(test::pumpUntil([&] { return list.rowCount() == 2 * kRows; }));
        EXPECT_EQ(values(c.path, "pagecode"), (Strings{"1", "2", "2"}));
        nav->pop();
    }
}

// The two replies are served in turn: the first ask gets an empty list, the refresh gets one
// activity. The placeholder must follow the latest answer.
TEST_F(WelfareStandInTest, ActivitiesWithoutAnyShowThePlaceholderUntilSomeArrive)
{
    control("scenario", R"({"replies": {"Sdkdetail/gameActivity": [
        {"lists": [], "now_page": 1, "total_page": 1},
        {"lists": [{"flag": "活动", "post_title": "新活动", "post_date": "2026-12-03"}], "now_page": 1, "total_page": 1}]}})");
    auto& page = open<NBActivityVC>();
    ASSERT_TRUE(test::pumpUntil([&] { return page.list().isEmptyShown(); }));
    Strings texts = labels(page.widget());
    EXPECT_NE(std::find(texts.begin(), texts.end(), NBActivityVC::kEmptyText), texts.end());
    // A header refresh asks for the first page again.
    page.list().list().triggerHeaderRefresh();
    ASSERT_TRUE(test::pumpUntil([&] { return page.list().rowCount() == 1; }));
    EXPECT_FALSE(page.list().isEmptyShown());
}

// A first page that is refused or never comes says so on the screen, with a button that asks
// again, and never that the game has no activities: the service refusing an unknown request,
// and the service gone. Once the service answers, the button's ask shows the activities.
TEST_F(WelfareStandInTest, ActivitiesSayWhenTheirFirstPageFailsAndTheRetryShowsThem)
{
    std::string gone;
    {
        // This server is started just to get an address and stops at the end of the block, which
        // leaves an address where nothing answers.
        test::LocalServer stopped({"python3", test::LocalServer::sourcePath("tools/platformserver/server.py"), "--table",
                                   test::kWireTable});
        gone = stopped.url("/");
    }
    // The second failure is made by pointing the service address elsewhere while the program runs,
    // so the address must be read for each request and not once at the start.
    const std::pair<const char*, std::function<void()>> failures[] = {
        {"refused", [] { script("Sdkdetail/gameActivity", R"({"status": 404, "json": {"a": 0, "b": "未知接口", "c": ""}})"); }},
        {"stopped", [&] { setenv("TOLVAN_PLATFORM_SERVICE_URL", gone.c_str(), 1); }},
    };
    test::Pointer pointer(*window.overlay);
    for (const auto& [name, fail] : failures) {
        SCOPED_TRACE(name);
        fail();
        auto& page = open<NBActivityVC>();
        LoadStateView& state = page.list().loadState();
        ASSERT_TRUE(test::pumpUntil([&] { return state.state() == LoadStateView::State::Failed; }));
        EXPECT_EQ(page.list().rowCount(), 0);
        // The text about having no activities is kept for a service that said so.
        EXPECT_FALSE(page.list().isEmptyShown());
        EXPECT_EQ(test::findShown(page.widget(),
                                  [](Gtk::Widget& w) {
                                      auto* label = dynamic_cast<Gtk::Label*>(&w);
                                      return label && label->get_text() == NBActivityVC::kEmptyText;
                                  }),
                  nullptr);
        Gtk::Label* text = nullptr;
        // Takes the label itself and not just a yes or no, because its mapping and height are
        // checked next.
        walk(page.widget(), [&](Gtk::Widget& widget) {
            auto* label = dynamic_cast<Gtk::Label*>(&widget);
            if (label && label->get_text() == LoadStateView::kFailedText) {
                text = label;
            }
        });
        ASSERT_NE(text, nullptr);
        // On the screen: mapped and laid out with its line of text.
        EXPECT_TRUE(test::pumpUntil([&] { return text->get_mapped() && text->get_allocated_height() > 10; }));

        // The service is back: the retry asks once and shows what it answers.
        setenv("TOLVAN_PLATFORM_SERVICE_URL", server->url("/").c_str(), 1);
        // Counted just before the retry because the two cases differ: this server has seen the
        // refused request but not the one that went to the stopped address.
        const size_t asked = received("Sdkdetail/gameActivity").size();
        Gtk::Widget* retry = nullptr;
        // The assignment inside the condition is intended: it ends the wait and keeps the button
        // for the click.
        ASSERT_TRUE(test::pumpUntil([&] { return (retry = test::shownButton(page.widget(), LoadStateView::kRetryText)); }));
        ASSERT_TRUE(pointer.clickOn(*retry));
        ASSERT_TRUE(test::pumpUntil([&] { return page.list().rowCount() > 0; }));
        EXPECT_EQ(received("Sdkdetail/gameActivity").size(), asked + 1);
        EXPECT_EQ(state.state(), LoadStateView::State::Hidden);
        nav->pop();
        // The condition is never true, so this simply runs the main loop for 30 ms and lets the
        // popped page finish before the next case.
        test::pumpUntil([] { return false; }, std::chrono::milliseconds(30));
    }
}

// Checks the server rows, the repeat of a failed page and the header, which depends on "auto" in
// the first page's reply.
TEST_F(WelfareStandInTest, ServersPageOnAndShowTheDynamicOpeningHeaderFromTheFirstPage)
{
    // The status comes as the numbers 1 and 0 and once as the text "0"; the number and the text
    // must both read as not opened.
    control("scenario", R"({"lists": {"Server/lists2": {"shape": "top_level", "auto": 1, "pages": [
        [{"servername": "1区", "day": "12-14", "hour": "10:00", "status": 1},
         {"servername": "<i>2区</i>", "day": "12-15", "hour": "18:00", "status": 0}],
        [{"servername": "3区", "day": "12-16", "hour": "10:00", "status": "0"}]]}}})");
    auto& page = open<NBServerVC>();
    PagedListPage& list = page.list();
    ASSERT_TRUE(test::pumpUntil([&] { return list.rowCount() == 2; }));
    // The list needs only the game, so the page number is the second and last parameter.
    EXPECT_EQ(keys("Server/lists2"), (Strings{"gid", "pagecode"}));
    EXPECT_TRUE(page.isHeadShown());
    EXPECT_EQ(labels(page.widget(), "server"), (Strings{"1区", "<i>2区</i>"}));
    // Day and hour arrive as two fields and are shown as one line.
    EXPECT_EQ(labels(page.widget(), "time"), (Strings{"12-14 10:00", "12-15 18:00"}));
    EXPECT_EQ(labels(page.widget(), "status"), (Strings{"已开服", "未开服"}));

    script("Server/lists2", R"({"status": 500, "json": {}})");
    list.list().triggerFooterRefresh();
    ASSERT_TRUE(test::pumpUntil([&] { return received("Server/lists2").size() == 2; }));
    ASSERT_TRUE(test::pumpUntil([&] { return list.list().footerState() == PagedList::FooterState::Failed; }));
    list.list().triggerFooterRefresh();
    ASSERT_TRUE(test::pumpUntil([&] { return list.rowCount() == 3; }));
    // The failed page 2 is asked for again before anything further.
    EXPECT_EQ(values("Server/lists2", "pagecode"), (Strings{"1", "2", "2"}));
    EXPECT_EQ(list.footerText(), "已全部加载完毕");
    EXPECT_EQ(labels(page.widget(), "status").back(), "未开服");

    // A later first page without dynamic opening takes the header away.
    control("scenario", R"({"lists": {"Server/lists2": {"shape": "top_level", "auto": 0, "pages": [[]]}}})");
    // The refresh brings an empty first page with "auto" 0; the header goes as soon as that reply
    // is shown.
    list.list().triggerHeaderRefresh();
    ASSERT_TRUE(test::pumpUntil([&] { return !page.isHeadShown(); }));
}

// A claimed coupon is folded away but keeps its place among the rows, so the index of the others
// does not change. The test claims one coupon, has the next refused and then claims all of them.
TEST_F(WelfareStandInTest, ClaimPageFoldsAClaimedCouponAndClaimAllEmptiesIt)
{
    auto& page = open<NBSuCouponVC>();
    EXPECT_EQ(nav->barTitle(), "抵扣券领取");
    // Three rows, although only two of them show their labels.
    ASSERT_TRUE(test::pumpUntil([&] { return page.list().list().rows().size() == 3; }));
    EXPECT_EQ(keys("Sdkdetailxiao/couponlists"), (Strings{"username", "type", "cpsId", "gid", "xiaohao_id"}));
    // The claimed third coupon takes no room.
    EXPECT_EQ(labels(page.widget(), "money"), (Strings{"5", "20"}));
    EXPECT_EQ(labels(page.widget(), "man")[0], "满50元可用");
    EXPECT_EQ(labels(page.widget(), "show")[0], "适用于《星火燎原》");
    EXPECT_EQ(page.list().footerText(), "已全部加载完毕");

    // Activating a row claims its coupon.
    page.list().activateRow(0);
    EXPECT_TRUE(toastShown("领取成功"));
    ASSERT_TRUE(test::pumpUntil([&] { return labels(page.widget(), "money") == Strings{"20"}; }));
    // The id went out as text, though the list has it as a number.
    PlistValue requests = control("requests");
    // Goes through the raw records because received() does not show what is asked here: the
    // channel used and the id's type. Comparing with a text value would fail for the number 12.
    for (const auto& request : *requests.array()) {
        if (request.find("path")->toString() == "Sdkdetailxiao/getcoupon") {
            EXPECT_EQ(request.find("channel")->toString(), "encoded");
            EXPECT_EQ((*request.find("params")->array())[0], PlistValue(PlistValue::Array{"cid", "12"}));
        }
    }

    // A refusal leaves the coupon claimable.
    script("Sdkdetailxiao/getcoupon", R"({"json": {"a": 0, "b": "今日领取次数已用完"}})");
    // Index 1 is still the coupon of 20, as the folded one before it is counted.
    page.list().activateRow(1);
    EXPECT_TRUE(toastShown("今日领取次数已用完"));
    EXPECT_EQ(labels(page.widget(), "money"), (Strings{"20"}));

    page.getAllCoupons();
    ASSERT_TRUE(test::pumpUntil([&] { return page.list().list().rows().empty(); }));
    EXPECT_EQ(keys("Sdkdetailxiao/getcouponall"), (Strings{"gid", "username", "xiaohao_id"}));
    // Still the one request from the opening: both claims changed the rows on the page without
    // loading the list again.
    EXPECT_EQ(received("Sdkdetailxiao/couponlists").size(), 1u);
}

// A claim must remember its coupon by id. A row number taken at the click could point at another
// coupon by the time the answer arrives.
TEST_F(WelfareStandInTest, ClaimReplyFoldsTheCouponItWasMadeForAfterTheRowsChanged)
{
    auto& page = open<NBSuCouponVC>();
    ASSERT_TRUE(test::pumpUntil([&] { return labels(page.widget(), "money") == Strings{"5", "20"}; }));
    // The claim of coupon 13 (second row) answers late; meanwhile the list comes back with
    // coupon 13 first and another coupon in the second row.
    script("Sdkdetailxiao/getcoupon", R"({"json": {"a": 1, "b": ""}, "delay_ms": 800})");
    // Sent before the refresh, so the list changes during the 800 ms its answer takes.
    page.list().activateRow(1);
    control("scenario", R"({"replies": {"Sdkdetailxiao/couponlists": [{"a": 1, "b": "", "c": {"data": [
        {"cid": 13, "coupon_money": "20", "pay_money": "200", "is_get": "0"},
        {"cid": 30, "coupon_money": "8", "pay_money": "80", "is_get": "0"}]}}]}})");
    page.tableViewDidTriggerHeaderRefresh();
    ASSERT_TRUE(test::pumpUntil([&] { return labels(page.widget(), "money") == Strings{"20", "8"}; }));
    EXPECT_TRUE(toastShown("领取成功"));
    // Coupon 13, now in the first row, is gone and the 8 stays. Folding by the old position would
    // have removed coupon 30 instead.
    ASSERT_TRUE(test::pumpUntil([&] { return labels(page.widget(), "money") == Strings{"8"}; }));
    EXPECT_EQ(received("Sdkdetailxiao/getcoupon")[0].at("cid"), "13");
}

// The page holds one list behind three tabs. Every request is counted in order across the whole
// test, so the two closing comparisons show at once that each tab started from its own first page
// and that no click asked too much.
TEST_F(WelfareStandInTest, MyCouponsTabsSendTheirStatusAndPageOn)
{
    auto& claim = open<NBSuCouponVC>();
    claim.goToMyCouponVC();
    ASSERT_EQ(nav->depth(), 3u);
    // The cast rests on goToMyCouponVC having pushed this page, which the depth check before it
    // supports.
    auto& page = static_cast<NBSuMyCouponVC&>(*nav->top());
    EXPECT_EQ(nav->barTitle(), "我的抵扣券");
    // The usable ones: the three the account home counts.
    ASSERT_TRUE(test::pumpUntil([&] { return page.list().rowCount() == 3; }));
    // "pagecode" is last here too, added by the paged list after the page's own parameters.
    EXPECT_EQ(keys("Sdkhomexiao/mycoupon"),
              (Strings{"username", "gid", "cpsId", "appid", "status", "xiaohao_id", "pagecode"}));
    EXPECT_EQ(labels(page.widget(), "money"), (Strings{"¥10", "¥15", "¥20"}));
    EXPECT_EQ(labels(page.widget(), "man")[0], "满100可用");
    EXPECT_EQ(labels(page.widget(), "show")[0], "满100减10");
    EXPECT_EQ(labels(page.widget(), "name")[0], "星火燎原可用");
    EXPECT_EQ(labels(page.widget(), "time")[0], "2027-01-11到期");
    auto cells = named(page.widget(), "cell");
    ASSERT_FALSE(cells.empty());
    EXPECT_TRUE(cells[0]->get_style_context()->has_class("nb-my-coupon-usable"));

    // Each tab, clicked as the player does, loads its own first page with its status; the
    // underline follows. A click on the chosen tab asks for nothing.
    test::Pointer pointer(*window.overlay);
    // A failed ASSERT leaves only this lambda, not the test; the checks after each call would then
    // fail as well.
    auto clickTab = [&](int index) {
        Gtk::Widget* tab = test::shownButton(page.tabs().widget(), page.tabs().title(index));
        ASSERT_NE(tab, nullptr) << index;
        ASSERT_TRUE(pointer.clickOn(*tab));
        ASSERT_TRUE(test::pumpUntil([&] { return page.tabs().selected() == index; })) << index;
    };
    clickTab(1);
    EXPECT_TRUE(page.tabs().isUnderlineShown(1));
    EXPECT_FALSE(page.tabs().isUnderlineShown(0));
    // The first page of this tab has 8 coupons and the second 6 more, which makes 14 further down.
    ASSERT_TRUE(test::pumpUntil([&] { return page.list().rowCount() == 8; }));
    EXPECT_TRUE(named(page.widget(), "cell")[0]->get_style_context()->has_class("nb-my-coupon-spent"));

    // A failed next page is asked for again.
    script("Sdkhomexiao/mycoupon", R"({"status": 500, "json": {}})");
    page.list().list().triggerFooterRefresh();
    // The third request: the opening, this tab's first page and now the page that fails.
    ASSERT_TRUE(test::pumpUntil([&] { return received("Sdkhomexiao/mycoupon").size() == 3; }));
    ASSERT_TRUE(test::pumpUntil([&] { return page.list().list().footerState() == PagedList::FooterState::Failed; }));
    page.list().list().triggerFooterRefresh();
    ASSERT_TRUE(test::pumpUntil([&] { return page.list().rowCount() == 14; }));

    // The tab is already chosen. A request from this click would make the count below overshoot 5.
    clickTab(1);
    clickTab(2);
    ASSERT_TRUE(test::pumpUntil([&] { return received("Sdkhomexiao/mycoupon").size() == 5; }));
    ASSERT_TRUE(test::pumpUntil([&] { return page.list().rowCount() == 2; }));
    // The tabs send 1, 2 and 0. The three 2s are the middle tab's first page, its failed second
    // page and the repeat.
    EXPECT_EQ(values("Sdkhomexiao/mycoupon", "status"), (Strings{"1", "2", "2", "2", "0"}));
    EXPECT_EQ(values("Sdkhomexiao/mycoupon", "pagecode"), (Strings{"1", "1", "2", "2", "1"}));
}

// Runs the panel for one coupon, for "0" and for none. The last two use the same paths and differ
// only in whether "cid" is sent.
TEST_F(WelfareStandInTest, SubAccountPanelClaimsForTheChosenSubAccount)
{
    struct Row {
        std::optional<std::string> cid;
        const char* recordPath;
        const char* claimPath;
        Strings claimKeys;
    };
    const Row rows[] = {
        {std::string("12"), "Sdkdetailxiao/record", "Sdkdetailxiao/getcoupon", {"cid", "username", "xiaohao_id"}},
        {std::string("0"), "Sdkdetailxiao/allRecord", "Sdkdetailxiao/getcouponall",
         {"cid", "username", "xiaohao_id", "gid"}},
        {std::nullopt, "Sdkdetailxiao/allRecord", "Sdkdetailxiao/getcouponall", {"username", "xiaohao_id", "gid"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.recordPath + std::string(" ") + row.cid.value_or("none"));
        // Clears the recorded requests. The second and third rows use the same paths, and the
        // checks look at the first request to each.
        control("reset");
        // Made without a window: the methods are called directly, so nothing needs to be on the
        // screen.
        auto panel = std::make_unique<NBSuCouponSubView>(row.cid);
        bool closed = false;
        panel->setOnClose([&] { closed = true; });
        panel->loadData();
        ASSERT_TRUE(test::pumpUntil([&] { return panel->subAccounts().size() == 2; }));
        // Without a coupon the name itself is missing; it is not sent with an empty value.
        EXPECT_EQ(keys(row.recordPath), row.cid ? (Strings{"username", "cid", "gid"}) : (Strings{"username", "gid"}));
        EXPECT_EQ(labels(panel->widget(), "nickname"), (Strings{"小号1", "<b>小号2</b>"}));

        // Nothing chosen: a prompt, no request.
        panel->doGet();
        EXPECT_TRUE(toastShown("请选择要领取的小号"));
        EXPECT_TRUE(received(row.claimPath).empty());

        // The index is a position in the list: the second sub-account, whose id 72 is checked in
        // the claim.
        panel->select(1);
        panel->doGet();
        EXPECT_TRUE(toastShown("领取成功"));
        ASSERT_TRUE(test::pumpUntil([&] { return closed; }));
        // "gid" comes last, and only for the two rows that claim all coupons.
        EXPECT_EQ(keys(row.claimPath), row.claimKeys);
        EXPECT_EQ(received(row.claimPath)[0].at("xiaohao_id"), "72");
        // After a successful claim the panel drops its list and the choice, so an old selection
        // cannot be claimed again.
        EXPECT_TRUE(panel->subAccounts().empty());
        EXPECT_FALSE(panel->selected());
    }
}

// A double click on a button that claims sends the claim once while the service has not
// answered, and a refusal gives the button back.
TEST_F(WelfareStandInTest, DoubleClicksOnClaimButtonsClaimOnceAndARefusalGivesThemBack)
{
    // Declared outside the cases because the button that show returns lives in this panel and must
    // last until the clicks are done.
    std::unique_ptr<NBSuCouponSubView> panel;
    struct Case {
        const char* name;
        // Shows the button.
        std::function<Gtk::Widget*()> show;
        const char* path;
        const char* refusal;
    };
    const Case cases[] = {
        {"gift pack",
         [&]() -> Gtk::Widget* {
             auto& page = open<NBGiftVC>();
             // A null result stops the test at the check after show().
             if (!test::pumpUntil([&] { return page.packs().size() == 2; }))
                 return nullptr;
             return named(page.widget(), "button")[0];
         },
         "Card1/receive", R"({"a": 0, "b": "礼包已领完"})"},
        {"all coupons",
         [&]() -> Gtk::Widget* {
             auto& page = open<NBSuCouponVC>();
             if (!test::pumpUntil([&] { return page.list().list().rows().size() == 3; }))
                 return nullptr;
             return test::shownButton(page.widget(), "一键领取");
         },
         "Sdkdetailxiao/getcouponall", R"({"a": 0, "b": "今日领取次数已用完"})"},
        {"sub-account panel",
         [&]() -> Gtk::Widget* {
             panel = std::make_unique<NBSuCouponSubView>(std::string("12"));
             // The panel is no page of the navigation stack, so it is put into a layer of its own
             // where the pointer can reach it.
             window.host->add(LayerHost::Layer::PlayTimeNotice, panel->widget());
             panel->loadData();
             if (!test::pumpUntil([&] { return panel->subAccounts().size() == 2; }))
                 return nullptr;
             panel->select(1);
             return test::shownButton(panel->widget(), "领取");
         },
         "Sdkdetailxiao/getcoupon", R"({"a": 0, "b": "该小号已领取"})"},
    };
    test::Pointer pointer(*window.overlay);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Gtk::Widget* button = c.show();
        ASSERT_NE(button, nullptr);
        // The service answers after both clicks, as a slow one does: only once the test lets
        // it. The refusal is seen by its toast, which an earlier case's must not stand in for.
        const std::string refused = refusalText(c.refusal);
        ASSERT_TRUE(test::pumpUntil([&] { return !toasted(refused); }));
        // Two refusals are prepared: one for the double click and one for the single click that
        // follows it.
        holdAnswers(c.path, c.refusal, 2);
        ASSERT_TRUE(pointer.doubleClickOn(*button, 150));
        // Both clicks have been made by now, so the second one met a claim that was still
        // unanswered.
        release(c.path);
        ASSERT_TRUE(test::pumpUntil([&] { return toasted(refused); }));
        EXPECT_EQ(received(c.path).size(), 1u);
        // The refusal must have freed the button, so this click sends a claim of its own.
        ASSERT_TRUE(pointer.clickOn(*button));
        // The result is left unused on purpose: the comparison after it reports the actual count,
        // whether that is too low or too high.
        test::pumpUntil([&] { return received(c.path).size() >= 2; }, std::chrono::seconds(5));
        EXPECT_EQ(received(c.path).size(), 2u);
        if (panel) {
            // The widget leaves the host before the panel that provides it is destroyed; the pages
            // of the other cases are simply popped.
            window.host->remove(panel->widget());
            panel.reset();
        } else {
            nav->pop();
        }
        wait(400);
    }
}

// A double click on "复制" puts the code on the clipboard and says so once.
TEST_F(WelfareStandInTest, DoubleClickOnCopySaysSoOnce)
{
    auto& page = open<NBGiftVC>();
    ASSERT_TRUE(test::pumpUntil([&] { return page.packs().size() == 2; }));
    page.pressButton(0);
    ASSERT_TRUE(test::pumpUntil([&] { return labels(page.widget(), "show")[0] == "礼包码：GIFT-11-0001"; }));
    // The claim's own toast gone first.
    ASSERT_TRUE(test::pumpUntil([&] { return toasts().empty(); }));
    test::Pointer pointer(*window.overlay);
    ASSERT_TRUE(pointer.doubleClickOn(*named(page.widget(), "button")[0], 150));
    EXPECT_EQ(Gtk::Clipboard::get()->wait_for_text(), "GIFT-11-0001");
    // Compares the whole list of toasts: a second copy that also announced itself would add
    // another entry.
    EXPECT_EQ(toasts(), Strings{"复制成功"});
}

} // namespace
