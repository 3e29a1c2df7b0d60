// Every picture the SDK's screens ask the resource bundle for by name, those whose names are
// built at run time included, is in the bundle and shows something: a missing name, or a
// picture without a visible pixel or of one flat colour, is a blank mark on the screen.

#include "platformsdk/community/CommunityBundle.h"
#include "platformsdk/ui/NBBundle.h"
#include "tools/testing/GtkTesting.h"

#include <gtest/gtest.h>

#include <gdkmm/pixbuf.h>

#include <set>
#include <string>

namespace tolvan {
namespace {

TEST(BundleImagesTest, EveryPictureTheScreensNameIsDrawn)
{
    if (!test::initGtk()) {
        GTEST_SKIP() << "needs a display (run under xvfb-run)";
    }
    CommunityBundle::install();
    const char* const names[] = {
        // Navigation bars, web pages, lists and the floating button.
        "NB_nav_back.png", "nb_tab_webMore.png", "nb_list_empty", "nb_image_placeholder", "nb_suIcon_left.png",
        "nb_suIcon_right.png", "nb_suIcon_center.png",
        // The user centre's tab bar: its name and 0 (not chosen) or 1 (chosen).
        "nb_tabbar_one0", "nb_tabbar_one1", "nb_tabbar_two0", "nb_tabbar_two1", "nb_tabbar_three0",
        "nb_tabbar_three1", "nb_tabbar_four0", "nb_tabbar_four1", "nb_tabbar_five0", "nb_tabbar_five1",
        // Account home, welfare and coupon pages.
        "nb_noPic.png", "nb_tab_gamePlace.png", "nb_tab_noPic.png", "nb_su_couponCellBg.png", "nb_tab_myCouponBg0.png",
        "nb_tab_myCouponBg1.png", "nb_login_subArrow.png",
        // The checkout: its title, its pay ways (the star coins' also the ledger's), the coin
        // top-up's way marks and the result view's status pictures.
        "pelo_pay_titleIcon", "pelo_pay_ptbIcon", "pelo_pay_djqIcon", "pelo_pay_alipayIcon", "pelo_pay_wxIcon",
        "nb_tabbar_xin", "pelo_pay_btnNormalBg.png", "pelo_pay_btnSelectedBg.png", "pelo_pay_resultSuccess",
        "pelo_pay_resultFailure", "pelo_pay_resultPending",
        // Comments: "nb_tab_ping_good" + liked (0 or 1), "nb_tab_ping_gold" + reward level.
        "nb_tab_ping_good0.png", "nb_tab_ping_good1.png", "nb_tab_ping_gold1.png", "nb_tab_ping_gold2.png",
        "nb_tab_ping_gold3.png", "nb_tab_ping_topPic.png", "nb_tab_autoArrow.png", "nb_tab_emoji0.png",
        "nb_tab_emoji1.png",
    };
    for (const char* name : names) {
        Glib::RefPtr<Gdk::Pixbuf> image = NBBundle::sdkImageNamed(name);
        ASSERT_TRUE(image) << name;
        const int channels = image->get_n_channels();
        const guint8* pixels = image->get_pixels();
        int visible = 0;
        std::set<uint32_t> looks;
        for (int y = 0; y < image->get_height(); ++y) {
            for (int x = 0; x < image->get_width(); ++x) {
                const guint8* p = pixels + y * image->get_rowstride() + x * channels;
                const bool shown = !image->get_has_alpha() || p[3] > 32;
                visible += shown;
                looks.insert(shown ? uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2] : 0xFF000000u);
            }
        }
        EXPECT_GT(visible, 0) << name;
        // A shape shows against its clear ground or in more than one colour.
        EXPECT_GT(looks.size(), 1u) << name;
    }
}

} // namespace
} // namespace tolvan
