#include "platformsdk/ui/LayerHost.h"
#include "platformsdk/ui/NBToast.h"
#include "platformsdk/ui/PagedListPage.h"
#include "platformsdk/ui/tests/support/HostWindow.h"
#include "tools/testing/GtkTesting.h"

#include <gtest/gtest.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>

using namespace tolvan;

namespace {

class ScaffoldingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!screen.open(640, 360)) {
            GTEST_SKIP() << "no display";
        }
        host = screen.host.get();
        overlay = screen.overlay;
    }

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
    LayerHost* host = nullptr;
    Gtk::Overlay* overlay = nullptr;
};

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
    host->add(LayerHost::Layer::Toast, *toast);
    host->add(LayerHost::Layer::FloatingButton, *button);
    host->add(LayerHost::Layer::Presented, *presented);
    host->add(LayerHost::Layer::LoginWindow, *login);
    std::vector<Gtk::Widget*> expected = {login, presented, button, toast};
    EXPECT_EQ(host->layers(), expected);
    EXPECT_EQ(overlayChildren(), expected);
    EXPECT_TRUE(overlay->get_overlay_pass_through(*toast));
    EXPECT_FALSE(overlay->get_overlay_pass_through(*presented));

    host->remove(*presented);
    EXPECT_FALSE(host->contains(*presented));
    EXPECT_EQ(overlayChildren(), (std::vector<Gtk::Widget*>{login, button, toast}));
}

TEST_F(ScaffoldingTest, ToastShowsPlainTextAndGoesAway)
{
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
    EXPECT_EQ(std::string(label->get_text()), "<b>余额不足</b> & more");

    EXPECT_TRUE(test::pumpUntil([&] { return host->layers().empty(); }, std::chrono::seconds(5)));
}

TEST_F(ScaffoldingTest, PagedListPageLoadsOnScrollAndEndsWithTheLastPage)
{
    std::vector<int> asked;
    bool failNext = false;
    PagedListPage page(
        [&](int pagecode, PagedList::ReplyCallback reply) {
            asked.push_back(pagecode);
            PagedList::Reply result;
            result.ok = !failNext;
            result.nowPage = pagecode;
            result.totalPage = 3;
            result.rows = {PlistValue(int64_t(pagecode * 10)), PlistValue(int64_t(pagecode * 10 + 1))};
            reply(result);
        },
        [](const PlistValue& row) { return named(row.toString().c_str()); });
    host->add(LayerHost::Layer::Presented, page.widget());
    auto scroll = [&](GtkPositionType edge, const char* signal) {
        g_signal_emit_by_name(page.widget().gobj(), signal, edge);
    };

    page.start();
    EXPECT_EQ(page.rowCount(), 2);
    EXPECT_EQ(page.footerText(), "");
    failNext = true;
    scroll(GTK_POS_BOTTOM, "edge-reached");
    EXPECT_EQ(page.rowCount(), 2);
    failNext = false;
    scroll(GTK_POS_BOTTOM, "edge-reached");
    scroll(GTK_POS_TOP, "edge-reached"); // the top edge loads nothing
    scroll(GTK_POS_BOTTOM, "edge-reached");
    EXPECT_EQ(asked, (std::vector<int>{1, 2, 2, 3}));
    EXPECT_EQ(page.rowCount(), 6);
    EXPECT_EQ(page.footerText(), "已全部加载完毕");

    scroll(GTK_POS_TOP, "edge-overshot");
    EXPECT_EQ(asked.back(), 1);
    EXPECT_EQ(page.rowCount(), 2);
    EXPECT_EQ(page.footerText(), "");
    host->remove(page.widget());
}
