/*
 * Exercises the SDK's UI building blocks inside a real GTK window: stacked layers, toasts, paged
 * lists, navigation, pages, tabs, text measuring, the loading view and bundled resources. The
 * shared fixture opens the window and lends each test a layer host and the overlay beneath it, so
 * a test adds a widget to a layer, drives it and reads back what the host, overlay or widget
 * reports. Most steps take effect at once and are checked directly, while those that depend on
 * timers or layout pump the GTK main loop until a condition holds. Managed widgets belong to their
 * container, whereas widgets and pages built on the stack live as long as their test.
 */
#include "platformsdk/ui/LayerHost.h"
#include "platformsdk/ui/NBBundle.h"
#include "platformsdk/ui/NBProgressDP.h"
#include "platformsdk/ui/NBShowLabel.h"
#include "platformsdk/ui/NBTab.h"
#include "platformsdk/ui/TZMImageTitleBtn.h"
#include "platformsdk/ui/NBTextMetrics.h"
#include "platformsdk/ui/NavController.h"
#include "platformsdk/ui/Page.h"
#include "platformsdk/ui/NBToast.h"
#include "platformsdk/ui/PagedListPage.h"
#include "platformsdk/ui/tests/support/BusyGame.h"
#include "platformsdk/ui/tests/support/HostWindow.h"
#include "tools/testing/GtkTesting.h"

#include <gdkmm/pixbuf.h>
#include <gtest/gtest.h>
#include <gtkmm/builder.h>
#include <gtkmm/box.h>
#include <gtkmm/entry.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>
#include <gtkmm/overlay.h>

using namespace tolvan;

namespace {

// The window is opened afresh for each test, as GoogleTest builds a new fixture object every time,
// so layers left up by one test don't reach the next.
class ScaffoldingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // GTEST_SKIP returns from SetUp and GoogleTest then leaves out the test body, so the two
        // pointers below stay null only where nobody uses them.
        if (!screen.open(640, 360)) {
            GTEST_SKIP() << "no display";
        }
        host = screen.host.get();
        overlay = screen.overlay;
    }

    // Lists what the overlay itself holds, in its own child order and without the game widget.
    // Comparing this with LayerHost::layers() shows that the host's bookkeeping and the real
    // widget tree agree.
    std::vector<Gtk::Widget*> overlayChildren()
    {
        std::vector<Gtk::Widget*> result;
        for (auto* child : overlay->get_children()) {
            if (child != screen.game) {
                result.push_back(child);
            }
        }
        return result;
    }

    test::HostWindow screen;
    // Both pointers are borrowed from screen and are valid only while it lives.
    LayerHost* host = nullptr;
    Gtk::Overlay* overlay = nullptr;
};

// The label is managed, so the container it is put in takes it over and the caller must not delete
// it.
Gtk::Label* named(const char* text)
{
    return Gtk::manage(new Gtk::Label(text));
}

} // namespace

TEST_F(ScaffoldingTest, LayersKeepTheirOrderWhateverTheyArriveIn)
{
    auto* toast = named("toast");
    auto* button = named("button");
    auto* presented = named("presented");
    auto* login = named("login");
    // The layers arrive in exactly the reverse of the expected order, so a host that merely
    // appended them would fail the comparison below.
    host->add(LayerHost::Layer::Toast, *toast);
    host->add(LayerHost::Layer::FloatingButton, *button);
    host->add(LayerHost::Layer::Presented, *presented);
    host->add(LayerHost::Layer::LoginWindow, *login);
    std::vector<Gtk::Widget*> expected = {login, presented, button, toast};
    EXPECT_EQ(host->layers(), expected);
    EXPECT_EQ(overlayChildren(), expected);
    // Pass-through lets the pointer reach what lies under the toast, while a presented screen
    // keeps the input for itself.
    EXPECT_TRUE(overlay->get_overlay_pass_through(*toast));
    EXPECT_FALSE(overlay->get_overlay_pass_through(*presented));

    host->remove(*presented);
    EXPECT_FALSE(host->contains(*presented));
    EXPECT_EQ(overlayChildren(), (std::vector<Gtk::Widget*>{login, button, toast}));

    // A layer whose owner destroys it without taking it off is forgotten as it goes: the host
    // holds no pointer to it, and takes and keeps its other layers as before.
    {
        // This label lives on the stack and is destroyed at the closing brace while still a layer,
        // which is the case the checks after the block look at.
        Gtk::Label owned("owned");
        host->add(LayerHost::Layer::Presented, owned);
        EXPECT_TRUE(host->contains(owned));
    }
    EXPECT_EQ(host->layers(), (std::vector<Gtk::Widget*>{login, button, toast}));
    EXPECT_EQ(overlayChildren(), (std::vector<Gtk::Widget*>{login, button, toast}));
    host->remove(*login);
    EXPECT_EQ(host->layers(), (std::vector<Gtk::Widget*>{button, toast}));
}

// Keys go to the game once no screen is left: whether the last one hides or is taken off,
// with toasts and the floating button staying; a screen still up keeps the keyboard.
TEST_F(ScaffoldingTest, TheGameGetsTheKeyboardBackWhenTheLastScreenGoes)
{
    // A label takes the keyboard only when its text can be selected.
    auto* game = dynamic_cast<Gtk::Label*>(screen.game);
    ASSERT_TRUE(game);
    game->set_selectable(true);
    auto* window = dynamic_cast<Gtk::Window*>(overlay->get_toplevel());
    ASSERT_TRUE(window);
    auto* toast = named("toast");
    host->add(LayerHost::Layer::Toast, *toast);
    // Both rounds end with no screen up but reach it differently: first the login entry is hidden
    // yet still a layer, then it is removed outright. The toast stays up throughout and must not
    // count as a screen.
    for (bool hideIt : {true, false}) {
        SCOPED_TRACE(hideIt ? "hidden" : "taken off");
        auto* login = Gtk::manage(new Gtk::Entry);
        auto* presented = Gtk::manage(new Gtk::Entry);
        host->add(LayerHost::Layer::LoginWindow, *login);
        host->add(LayerHost::Layer::Presented, *presented);
        // The presented entry must hold the focus before it is removed, otherwise its removal
        // would not raise the question of who gets the keyboard next.
        presented->grab_focus();
        host->remove(*presented);
        EXPECT_NE(window->get_focus(), screen.game); // the login window is still up
        login->grab_focus();
        if (hideIt)
            login->hide();
        else
            host->remove(*login);
        EXPECT_EQ(window->get_focus(), screen.game);
        // A hidden entry is still one of the host's layers, so it is taken off here before the
        // next round adds a new one.
        if (hideIt)
            host->remove(*login);
        // Clears the focus the game has just received, so the next round does not start from this
        // round's result.
        window->unset_focus();
    }
    host->remove(*toast);
}

TEST_F(ScaffoldingTest, ToastShowsPlainTextAndGoesAway)
{
    // An empty message adds no layer at all, rather than an empty toast.
    NBToast::showMessage("", *host);
    EXPECT_TRUE(host->layers().empty());

    NBToast::showMessage("<b>余额不足</b> & more", *host);
    ASSERT_EQ(host->layers().size(), 1u);
    // The service's text is shown as it stands: no markup is parsed.
    std::function<Gtk::Label*(Gtk::Widget*)> findLabel = [&](Gtk::Widget* widget) -> Gtk::Label* {
        if (auto* label = dynamic_cast<Gtk::Label*>(widget)) {
            return label;
        }
        if (auto* container = dynamic_cast<Gtk::Container*>(widget)) {
            for (auto* child : container->get_children()) {
                if (auto* found = findLabel(child)) {
                    return found;
                }
            }
        }
        return nullptr;
    };
    auto* label = findLabel(host->layers().front());
    ASSERT_NE(label, nullptr);
    // Had the text been parsed as markup, get_text() would return it without the tags.
    EXPECT_EQ(std::string(label->get_text()), "<b>余额不足</b> & more");

    EXPECT_TRUE(test::pumpUntil([&] { return host->layers().empty(); }, std::chrono::seconds(5)));
}

// The fade follows the clock, not the count of its ticks, which a game drawing frame after frame
// holds back: whichever tick comes finds the opacity the time since the toast showed calls for,
// and the first once 2.3 s have gone removes it.
TEST_F(ScaffoldingTest, ToastFadesByTheClockWhileTheGameDraws)
{
    // The clock installed below refers to local variables, so it must be taken out however the
    // test ends, including the early return of a failed ASSERT.
    struct ClockGuard {
        ~ClockGuard() { NBToast::setClock(nullptr); }
    } guard;
    constexpr int64_t kShownAt = 5'000'000;
    int64_t clock = kShownAt;
    int reads = 0;
    // Counting the reads tells the test when a tick has looked at the time, without it having to
    // know how often ticks come.
    NBToast::setClock([&] {
        ++reads;
        return clock;
    });
    test::BusyGame game;
    NBToast::showMessage("验证码错误", *host);
    ASSERT_EQ(host->layers().size(), 1u);
    // Kept for reading the opacity only while the toast is up; the last step, where it has been
    // removed, does not touch this pointer.
    Gtk::Widget* toast = host->layers().front();
    struct Step {
        int sinceShownMs;
        double opacity; // below 0: removed
    };
    // The points lie on one line: full opacity until 300 ms, then down to nothing over 2000 ms. At
    // 1300 ms that gives 1 - 1000/2000 = 0.5, at 2100 ms 1 - 1800/2000 = 0.1, and at 2300 ms it
    // reaches 0.
    const Step steps[] = {{250, 1.0}, {1300, 0.5}, {2100, 0.1}, {2300, -1}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.sinceShownMs);
        // The clock counts microseconds, so 1300 ms after showing is 5,000,000 + 1,300,000 =
        // 6,300,000.
        clock = kShownAt + int64_t(step.sinceShownMs) * 1000;
        // Taken after the clock has moved, so one further read means a tick has seen the new time.
        const int before = reads;
        ASSERT_TRUE(test::pumpUntil([&] { return reads > before; }));
        if (step.opacity < 0) {
            EXPECT_TRUE(host->layers().empty());
        } else {
            ASSERT_EQ(host->layers().size(), 1u);
            EXPECT_NEAR(toast->get_opacity(), step.opacity, 0.01);
        }
    }
}

TEST_F(ScaffoldingTest, PagedListPageLoadsOnScrollAndEndsWithTheLastPage)
{
    std::vector<int> asked;
    bool failNext = false;
    PagedListPage page(
        [&](int pagecode, PagedList::ReplyCallback reply) {
            asked.push_back(pagecode);
            PagedList::Reply result;
            // A failing reply still carries rows, so the unchanged row count after the failure
            // shows that they are ignored.
            result.ok = !failNext;
            result.nowPage = pagecode;
            result.totalPage = 3;
            result.rows = {PlistValue(int64_t(pagecode * 10)), PlistValue(int64_t(pagecode * 10 + 1))};
            reply(result);
        },
        [](const PlistValue& row) { return named(row.toString().c_str()); });
    host->add(LayerHost::Layer::Presented, page.widget());
    // The player scrolls to an edge, with a key (a gesture of its own), and the scrolled
    // window tells of the edge. One gesture asks once: an edge told again without a gesture
    // between asks nothing.
    auto scroll = [&](GtkPositionType edge, const char* signal) {
        GdkEvent* key = gdk_event_new(GDK_KEY_PRESS);
        // The key-press signal returns a value, so emitting it by name needs a place to store the
        // result even though it is not used.
        gboolean handled = FALSE;
        g_signal_emit_by_name(page.widget().gobj(), "key-press-event", key, &handled);
        gdk_event_free(key);
        g_signal_emit_by_name(page.widget().gobj(), signal, edge);
    };

    page.start();
    EXPECT_EQ(page.rowCount(), 2);
    EXPECT_EQ(page.footerText(), PagedList::kMoreTitle);
    failNext = true;
    scroll(GTK_POS_BOTTOM, "edge-reached");
    EXPECT_EQ(page.rowCount(), 2);
    failNext = false;
    // No key press comes before this edge, so although the loader would now succeed, page 2 is not
    // asked for again until the next scroll.
    g_signal_emit_by_name(page.widget().gobj(), "edge-reached", GTK_POS_BOTTOM);
    scroll(GTK_POS_BOTTOM, "edge-reached");
    scroll(GTK_POS_TOP, "edge-reached"); // the top edge loads nothing
    scroll(GTK_POS_BOTTOM, "edge-reached");
    // Page 1 comes from start(), the first 2 failed, the second 2 is its retry and 3 is the last
    // page. Three successful pages of two rows make the six rows below.
    EXPECT_EQ(asked, (std::vector<int>{1, 2, 2, 3}));
    EXPECT_EQ(page.rowCount(), 6);
    EXPECT_EQ(page.footerText(), "已全部加载完毕");

    // Overshooting the top reloads from page 1 and replaces the rows instead of adding to them, so
    // six become two and the footer offers more again. Merely reaching the top, as above, does not
    // do this.
    scroll(GTK_POS_TOP, "edge-overshot");
    EXPECT_EQ(asked.back(), 1);
    EXPECT_EQ(page.rowCount(), 2);
    EXPECT_EQ(page.footerText(), PagedList::kMoreTitle);
    host->remove(page.widget());
}

TEST_F(ScaffoldingTest, NavigationPushesPopsAndClosesAtTheRoot)
{
    NavController nav;
    int closed = 0;
    nav.setCloseHandler([&] { ++closed; });
    host->add(LayerHost::Layer::Presented, nav.widget());

    auto root = std::make_unique<Page>();
    root->setTitle("用户中心");
    nav.push(std::move(root));
    EXPECT_EQ(nav.barTitle(), "用户中心");
    EXPECT_FALSE(nav.isBackShown()); // the root gets no back button

    auto second = std::make_unique<Page>();
    second->setTitle("<b>明细</b>"); // plain text, never markup
    second->setRightItem(named("更多"));
    // The controller takes ownership of the page and hands back a reference, which is used only
    // until the page is popped below.
    Page& shown = nav.push(std::move(second));
    EXPECT_EQ(nav.barTitle(), "<b>明细</b>");
    EXPECT_TRUE(nav.isBackShown());
    EXPECT_TRUE(shown.hasRightItem());
    // Retitling the page on show must reach the bar at once, not just at the next push or pop.
    shown.setTitle("账单");
    EXPECT_EQ(nav.barTitle(), "账单");

    nav.pressBack();
    EXPECT_EQ(nav.depth(), 1u);
    EXPECT_EQ(nav.barTitle(), "用户中心");
    EXPECT_FALSE(nav.isBackShown());
    EXPECT_EQ(closed, 0);
    // Going back at the root calls the close handler and leaves the root in place, so the depth
    // stays 1. Taking the whole controller off the screen is left to the owner.
    nav.back();
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(nav.depth(), 1u);
    host->remove(nav.widget());
}

TEST_F(ScaffoldingTest, PageProgressCardCoverAndKeyboard)
{
    Page page;
    auto* column = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL));
    auto* first = Gtk::manage(new Gtk::Entry);
    auto* second = Gtk::manage(new Gtk::Entry);
    column->pack_start(*first, false, false);
    column->pack_start(*second, false, false);
    column->show_all();
    page.setContent(*column);
    // The second argument names the field that Return moves to; the entry watched without one is
    // the last, where Return clears the focus.
    page.watchEntry(*first, second);
    page.watchEntry(*second);
    host->add(LayerHost::Layer::Presented, page.widget());
    // The page has a window as its toplevel only once it has been added to the host, so this
    // lookup must come after the add.
    auto* window = dynamic_cast<Gtk::Window*>(page.widget().get_toplevel());
    ASSERT_NE(window, nullptr);

    // Return moves on to the next field, and in the last field ends editing.
    first->grab_focus();
    // Emits the entry's activate signal, the same one that Return triggers, so no key event has to
    // be made.
    first->activate();
    EXPECT_EQ(window->get_focus(), second);
    second->activate();
    EXPECT_EQ(window->get_focus(), nullptr);

    page.showHud("<i>加载中</i>");
    EXPECT_TRUE(page.isHudShown());
    page.hideHud();
    EXPECT_FALSE(page.isHudShown());

    page.showCover(*named("card"));
    page.showCover(*named("another")); // replaces the first
    EXPECT_TRUE(page.hasCover());
    // One removal is enough after two calls to showCover, since covers replace each other and do
    // not stack.
    page.removeCover();
    EXPECT_FALSE(page.hasCover());
    host->remove(page.widget());
}

TEST_F(ScaffoldingTest, TabStripSeparatorsAndSelection)
{
    struct Row {
        double width;
        int count;
        double line;
        std::vector<double> expected;
    };
    // Separator i is centred on the boundary i * width / count, so half its thickness is taken
    // off. For 300 wide, 3 items and a line of 2 that gives 100 - 1 = 99 and 200 - 1 = 199; for
    // 200, 2 and 1 it gives 100 - 0.5 = 99.5. A single item has no boundary.
    const Row rows[] = {
        {300, 1, 1, {}},
        {300, 3, 2, {99, 199}},
        {200, 2, 1, {99.5}},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(NBTab::separatorPositions(row.width, row.count, row.line), row.expected) << row.count;
    }

    NBTab tab(1, NBColor::colorWithHexString("#ff8c00"));
    // An empty list of items is refused with false.
    EXPECT_FALSE(tab.setItems({}, {}, 15, 0));
    ASSERT_TRUE(tab.setItems({"全部", "收入", "支出"}, {}, 15, 1));
    std::vector<int> told;
    tab.setOnSelect([&](int index) { told.push_back(index); });
    EXPECT_EQ(tab.selectedIndex(), 1);
    tab.clickItem(2);
    EXPECT_EQ(tab.selectedIndex(), 2);
    tab.setTabStateIndex(0); // tells nobody
    EXPECT_EQ(tab.selectedIndex(), 0);
    // Only the click is reported: the switch to 0 made from code changed the selection without
    // calling the handler.
    EXPECT_EQ(told, std::vector<int>{2});
}

TEST_F(ScaffoldingTest, ImageTitleButtonStandsItsImageAboveItsTitle)
{
    auto* button = Gtk::manage(new TZMImageTitleBtn("星币"));
    button->setImage(NBBundle::sdkImageNamed("nb_tabbar_xin"));
    // Centred alignment gives the button its natural size; by default it would be stretched over
    // the whole overlay.
    button->set_halign(Gtk::ALIGN_CENTER);
    button->set_valign(Gtk::ALIGN_CENTER);
    host->add(LayerHost::Layer::Presented, *button);
    // A GTK widget reports a height of 1 until it is laid out, so the positions below mean
    // something only after this wait.
    test::pumpUntil([&] { return button->titleLabel().get_allocated_height() > 1; });
    Gtk::Allocation image = button->imageView().get_allocation();
    Gtk::Allocation title = button->titleLabel().get_allocation();
    EXPECT_EQ(button->title(), "星币");
    EXPECT_EQ(image.get_height(), 48);
    // Above, 5 apart, both centred on one line.
    EXPECT_EQ(title.get_y() - (image.get_y() + image.get_height()), TZMImageTitleBtn::kSpace);
    // Allocations are whole pixels, so the two centres may differ by a fraction when one width is
    // odd and the other even.
    EXPECT_NEAR(image.get_x() + image.get_width() / 2.0, title.get_x() + title.get_width() / 2.0, 1.0);
    host->remove(*button);
}

TEST_F(ScaffoldingTest, MeasuringLabelShowsOneLineAndCountsTheRest)
{
    NBShowLabel label(15);
    label.setW(200);
    double line = NBTextMetrics::lineHeight(15);
    // With a line height of 0 the height comparisons below could hold without anything having been
    // measured.
    ASSERT_GT(line, 0);

    label.setText("短");
    EXPECT_EQ(label.rows(), 1);
    EXPECT_EQ(label.shownHeight(), line);

    std::string longText;
    // The character takes several bytes in UTF-8, so it is appended as a string; the fill
    // constructor of std::string repeats single bytes only.
    for (int i = 0; i < 60; ++i) {
        longText += "字";
    }
    label.setText(longText);
    // 60 * 15 = 900 px of text over 200 px is 4.5 lines, so at least 4 rows are asked for, leaving
    // room for differences between fonts.
    EXPECT_GE(label.rows(), 4); // 60 characters of 15 px in 200 px
    EXPECT_GE(label.maxHeight(), int(label.rows() * line));
    EXPECT_EQ(label.shownHeight(), line);
    EXPECT_EQ(label.widget().get_lines(), 1);

    // The helpers behind it: zero width measures nothing, an empty text measures as "无".
    EXPECT_EQ(NBTextMetrics::heightWithText(longText, 0, 15), 0);
    EXPECT_EQ(NBTextMetrics::widthWithText("", 20, 15), NBTextMetrics::widthWithText("无", 20, 15));
    // A font size of 0 is measured as size 13.
    EXPECT_EQ(NBTextMetrics::lineHeight(0), NBTextMetrics::lineHeight(13));
    EXPECT_GT(NBTextMetrics::widthWithText("一二三四", 20, 15), NBTextMetrics::widthWithText("一二", 20, 15));
}

TEST_F(ScaffoldingTest, DottedLoadingViewCyclesItsCaptionAndStaysDismissed)
{
    // Each step drops one dot and the fourth starts over, so step 3 reads the same as step 0.
    EXPECT_EQ(NBProgressDP::captionFor("加载", 0), "加载...");
    EXPECT_EQ(NBProgressDP::captionFor("加载", 1), "加载..");
    EXPECT_EQ(NBProgressDP::captionFor("加载", 2), "加载.");
    EXPECT_EQ(NBProgressDP::captionFor("加载", 3), "加载...");
    // Each dot shrinks from full size, a ninth of a cycle after the one before it.
    EXPECT_DOUBLE_EQ(NBProgressDP::dotScale(0, 0), 1);
    // At time 0 the second dot has not begun and has no size; a ninth of a cycle later it appears
    // at full size.
    EXPECT_DOUBLE_EQ(NBProgressDP::dotScale(1, 0), 0);
    EXPECT_DOUBLE_EQ(NBProgressDP::dotScale(1, NBProgressDP::kCycleSeconds / 9), 1);
    EXPECT_LT(NBProgressDP::dotScale(0, NBProgressDP::kCycleSeconds * 0.9), 0.1);

    NBProgressDP loading;
    loading.showWithTitle("加载");
    EXPECT_TRUE(loading.isAnimating());
    EXPECT_EQ(loading.caption(), "加载...");
    // Waits on the view's own timer, which shows that the caption really advances and not just
    // that captionFor() computes it.
    EXPECT_TRUE(test::pumpUntil([&] { return loading.caption() == "加载.."; }, std::chrono::seconds(2)));
    loading.dismiss();
    EXPECT_FALSE(loading.isAnimating());
    EXPECT_EQ(loading.caption(), "");
    // Once dismissed, the view does not start again on show(), so a late call cannot bring the
    // animation back.
    loading.show();
    EXPECT_FALSE(loading.isAnimating());
}

TEST_F(ScaffoldingTest, BundleHoldsEveryImageAndLayout)
{
    // Names work with or without the .png ending, as NB_nav_back is asked for both ways.
    for (const char* name : {"NB_nav_back", "NB_nav_back.png", "nb_tab_webMore.png", "nb_suIcon_left.png",
                             "nb_suIcon_right.png", "nb_suIcon_center.png", "nb_list_empty", "nb_image_placeholder",
                             "nb_tabbar_xin"}) {
        auto image = NBBundle::sdkImageNamed(name);
        ASSERT_TRUE(image) << name;
        EXPECT_GT(image->get_width(), 0) << name;
    }
    for (const char* name : {"PageHud", "ListEmpty", "TextRow"}) {
        EXPECT_TRUE(NBBundle::layout(name)) << name;
    }
    EXPECT_TRUE(NBBundle::contains("theme.css"));
    // Names never leave the bundle's folders.
    EXPECT_FALSE(NBBundle::sdkImageNamed("missing"));
    // theme.css is in the bundle, as checked above, yet a path that climbs out of the images
    // folder yields an empty string. The layout below is refused in the same way although TextRow
    // itself exists.
    EXPECT_EQ(NBBundle::getImagePath("../theme.css"), "");
    EXPECT_FALSE(NBBundle::layout("../ui/TextRow"));
    EXPECT_EQ(NBBundle::getImagePath("nb_suIcon_left"), "/tolvan/VUROR/images/nb_suIcon_left.png");
}
