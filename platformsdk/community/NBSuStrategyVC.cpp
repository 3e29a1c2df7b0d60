#include "platformsdk/community/NBSuStrategyVC.h"

#include "platformsdk/community/CommunityBundle.h"
#include "platformsdk/community/NBPingVC.h"
#include "platformsdk/community/NBStrategyVC.h"
#include "platformsdk/core/ShareVale.h"
#include "platformsdk/ui/NBColor.h"
#include "platformsdk/ui/NBHelperButton.h"
#include "platformsdk/ui/NBTab.h"

#include <gtkmm/box.h>
#include <gtkmm/gestureswipe.h>
#include <gtkmm/stack.h>

#include <cmath>

namespace tolvan {

namespace {

constexpr const char* kPageNames[] = {"guides", "comments"};
// Pixels per second a horizontal swipe needs to turn the page.
constexpr double kSwipeSpeed = 300;

} // namespace

struct NBSuStrategyVC::Widgets {
    Gtk::Box column{Gtk::ORIENTATION_VERTICAL};
    Gtk::Stack pager;
    Glib::RefPtr<Gtk::GestureSwipe> swipe;
};

NBSuStrategyVC::NBSuStrategyVC() : widgets_(std::make_unique<Widgets>())
{
    CommunityBundle::install();
    setTitle("攻略");
    auto& w = *widgets_;
    w.column.get_style_context()->add_class("nb-community");

    const NBColor purple = NBColor::colorWithHexString("6137E7");
    const NBColor white = NBColor::colorWithHexString("#ffffff");
    topView_ = std::make_unique<NBTab>(1, purple);
    topView_->setItems({"攻略", "评论"}, {white, purple, NBColor::colorWithHexString("#333333"), white}, 14, kGuides);
    topView_->setOnSelect([this](int index) { doBtnClick(index); });
    Gtk::Widget& switcher = topView_->widget();
    switcher.get_style_context()->add_class("nb-strategy-switch");
    switcher.set_size_request(240, 36);
    switcher.set_halign(Gtk::ALIGN_CENTER);
    switcher.set_margin_top(20);
    switcher.set_margin_bottom(21);
    w.column.pack_start(switcher, false, false);

    guides_ = std::make_unique<NBStrategyVC>();
    guides_->setOwner(this);
    comments_ = std::make_unique<NBPingVC>();
    comments_->setOwner(this);
    w.pager.set_transition_type(Gtk::STACK_TRANSITION_TYPE_SLIDE_LEFT_RIGHT);
    w.pager.set_transition_duration(250);
    w.pager.add(guides_->widget(), kPageNames[kGuides]);
    w.pager.add(comments_->widget(), kPageNames[kComments]);
    w.swipe = Gtk::GestureSwipe::create(w.pager);
    w.swipe->set_propagation_phase(Gtk::PHASE_BUBBLE);
    w.swipe->signal_swipe().connect([this](double vx, double vy) {
        if (std::abs(vx) < kSwipeSpeed || std::abs(vx) < std::abs(vy)) {
            return;
        }
        scrollToPage(vx < 0 ? page_ + 1 : page_ - 1);
    });
    w.column.pack_start(w.pager, true, true);
    w.column.show_all();
    setContent(w.column);

    guides_->start();
}

NBSuStrategyVC::~NBSuStrategyVC() = default;

void NBSuStrategyVC::showPage(int index)
{
    page_ = index;
    widgets_->pager.set_visible_child(kPageNames[index]);
    // The comments page loads once, when it is first shown.
    if (index == kComments && !commentsStarted_) {
        commentsStarted_ = true;
        comments_->start();
    }
}

void NBSuStrategyVC::doBtnClick(int index)
{
    if (index < kGuides || index > kComments) {
        return;
    }
    topView_->setTabStateIndex(index);
    if (index == page_) {
        return;
    }
    showPage(index);
}

void NBSuStrategyVC::scrollToPage(int index)
{
    if (index < kGuides || index > kComments) {
        return;
    }
    showPage(index);
    topView_->setTabStateIndex(index);
}

int NBSuStrategyVC::selectedSegment() const
{
    return topView_->selectedIndex();
}

void NBSuStrategyVC::popAction()
{
    Page::popAction();
    if (!ShareVale::sharedInstance().isHideSuspend()) {
        NBHelperButton::show();
    }
}

} // namespace tolvan
