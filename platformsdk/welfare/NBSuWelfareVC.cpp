/*
 * Holds four pages behind a segment bar and makes each one only when it is first shown. The bar
 * owns the selection: doBtnClick() and swipe() both go through its tap(), and its select handler
 * calls showPage(), which makes the page if needed, puts it into its slot and turns the stack to
 * it. A page that has been made is kept until the destructor, so coming back to it builds nothing
 * anew.
 */
#include "platformsdk/welfare/NBSuWelfareVC.h"

#include "base/RuntimeLog.h"
#include "platformsdk/ui/SegmentBar.h"
#include "platformsdk/welfare/NBActivityVC.h"
#include "platformsdk/welfare/NBGiftVC.h"
#include "platformsdk/welfare/NBServerVC.h"
#include "platformsdk/welfare/NBWelfareVC.h"

#include <gtkmm/box.h>
#include <gtkmm/gestureswipe.h>
#include <gtkmm/stack.h>

#include <cmath>
#include <string>

namespace tolvan {

namespace {

// A swipe faster than this (pixels a second, across) turns the page.
constexpr double kSwipeSpeed = 300;

} // namespace

struct NBSuWelfareVC::Widgets {
    Gtk::Box column{Gtk::ORIENTATION_VERTICAL};
    SegmentBar bar{{"福利", "活动", "礼包", "开服"}, SegmentBar::Style::Pill};
    Gtk::Stack area;
    // Not owned: the boxes are managed by the stack, and the pages are packed into them later.
    std::array<Gtk::Box*, kSegmentCount> slots{};
    Glib::RefPtr<Gtk::GestureSwipe> swipe;
};

NBSuWelfareVC::NBSuWelfareVC() : widgets_(std::make_unique<Widgets>())
{
    setTitle("福利");
    auto& w = *widgets_;
    w.column.get_style_context()->add_class("nb-welfare");
    Gtk::Widget& bar = w.bar.widget();
    bar.set_margin_top(16);
    bar.set_margin_start(32);
    bar.set_margin_end(32);
    bar.set_margin_bottom(21);
    w.column.pack_start(bar, false, false);
    w.bar.setOnSelect([this](int index) { showPage(index); });

    // This transition picks its direction from the order of the stack's children, so the slots
    // have to be added in the order of the bar's segments.
    w.area.set_transition_type(Gtk::STACK_TRANSITION_TYPE_SLIDE_LEFT_RIGHT);
    w.area.set_transition_duration(kSlideMs);
    for (int i = 0; i < kSegmentCount; ++i) {
        auto* slot = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL));
        w.area.add(*slot, std::to_string(i));
        w.slots[size_t(i)] = slot;
    }
    w.column.pack_start(w.area, true, true);
    w.swipe = Gtk::GestureSwipe::create(w.area);
    w.swipe->set_propagation_phase(Gtk::PHASE_BUBBLE);
    w.swipe->signal_swipe().connect([this](double velocityX, double velocityY) {
        // A velocity of (-500, 100) passes both tests and turns to the next page. (-500, 600) is
        // mostly vertical, as when a list is scrolled, and is ignored.
        if (std::abs(velocityX) > kSwipeSpeed && std::abs(velocityX) > std::abs(velocityY)) {
            swipe(velocityX < 0 ? 1 : -1);
        }
    });
    // Must come before the first showPage(): a stack only turns to a child that is itself visible.
    w.column.show_all();
    setContent(w.column);
    showPage(Welfare);
}

NBSuWelfareVC::~NBSuWelfareVC()
{
    // The pages leave their slots before the slots go.
    for (auto& page : pages_) {
        page.reset();
    }
    if (auto* parent = widgets_->column.get_parent()) {
        static_cast<Gtk::Container*>(parent)->remove(widgets_->column);
    }
}

void NBSuWelfareVC::doBtnClick(int index)
{
    widgets_->bar.tap(index);
}

void NBSuWelfareVC::swipe(int direction)
{
    int index = shownIndex() + (direction > 0 ? 1 : -1);
    // The ends don't wrap: a swipe back on page 0 gives -1 and does nothing.
    if (index < 0 || index >= kSegmentCount) {
        return;
    }
    widgets_->bar.tap(index);
}

// `index` must lie in 0 to kSegmentCount - 1, as it goes straight into pages_ and the slots. The
// constructor calls this directly for the first page; after that the calls come from the bar.
void NBSuWelfareVC::showPage(int index)
{
    auto& w = *widgets_;
    auto& page = pages_[size_t(index)];
    if (!page) {
        switch (index) {
        case Welfare: {
            auto welfare = std::make_unique<NBWelfareVC>();
            welfare->setOnFanli([this] {
                // selectTab_ is read at the tap, not when the page is made, so it may be set
                // later.
                if (selectTab_) {
                    selectTab_(kServiceTab);
                } else {
                    runtimeLog(LogLevel::Info, "welfare: no tab bar to switch to customer service");
                }
            });
            page = std::move(welfare);
            break;
        }
        case Activities:
            page = std::make_unique<NBActivityVC>(this);
            break;
        case Gifts:
            page = std::make_unique<NBGiftVC>();
            break;
        default:
            page = std::make_unique<NBServerVC>();
            break;
        }
        w.slots[size_t(index)]->pack_start(page->widget(), true, true);
        page->widget().show();
    }
    w.area.set_visible_child(*w.slots[size_t(index)]);
}

int NBSuWelfareVC::shownIndex() const
{
    return widgets_->bar.selected();
}

bool NBSuWelfareVC::isPageMade(int index) const
{
    // The range is tested first, so an index outside it answers false and never reaches the array.
    return index >= 0 && index < kSegmentCount && pages_[size_t(index)] != nullptr;
}

SegmentBar& NBSuWelfareVC::segments()
{
    return widgets_->bar;
}

// Null until the page has been shown once. The cast holds because showPage() puts just this type
// at this index; the same goes for the three getters below, so a change there must be matched
// here.
NBWelfareVC* NBSuWelfareVC::welfarePage() const
{
    return static_cast<NBWelfareVC*>(pages_[Welfare].get());
}

NBActivityVC* NBSuWelfareVC::activityPage() const
{
    return static_cast<NBActivityVC*>(pages_[Activities].get());
}

NBGiftVC* NBSuWelfareVC::giftPage() const
{
    return static_cast<NBGiftVC*>(pages_[Gifts].get());
}

NBServerVC* NBSuWelfareVC::serverPage() const
{
    return static_cast<NBServerVC*>(pages_[Servers].get());
}

} // namespace tolvan
