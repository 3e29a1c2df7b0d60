#include "platformsdk/ui/PagedListGestures.h"

#include <cmath>

namespace tolvan {

bool PagedListGestures::View::endInView() const
{
    // Before its first layout the view has no height: nothing is in view yet.
    return pageSize > 1 && value + pageSize >= upper - 1;
}

bool PagedListGestures::wheel(bool down, const View& view, bool idle)
{
    spent_ = false;
    // A notch that stops short of the end leaves its ask to the scroll it makes: when that
    // reaches the bottom, the notch asks there.
    if (!down) {
        spent_ = true;
        return false;
    }
    if (!view.endInView() && idle)
        return false;
    return spend(view, idle);
}

void PagedListGestures::pressed()
{
    spent_ = false;
    taken_ = false;
}

PagedListGestures::Travel PagedListGestures::travelled(double dx, double dy, double tapDistance, const View& view,
                                                       bool idle)
{
    Travel travel;
    if (!taken_ && std::hypot(dx, dy) > tapDistance) {
        taken_ = true;
        travel.take = true;
    }
    if (!spent_ && dy <= -kPullDistance && view.endInView())
        travel.ask = spend(view, idle);
    return travel;
}

bool PagedListGestures::bottomReached(const View& view, bool idle)
{
    if (spent_)
        return false;
    return spend(view, idle);
}

bool PagedListGestures::laidOut(const View& view, bool idle)
{
    if (!idle || !view.endInView() || (askedBefore_ && sameSight(view, asked_)))
        return false;
    askedBefore_ = true;
    asked_ = view;
    return true;
}

bool PagedListGestures::spend(const View& view, bool idle)
{
    spent_ = true;
    if (!idle)
        return false;
    askedBefore_ = true;
    asked_ = view;
    return true;
}

bool PagedListGestures::sameSight(const View& a, const View& b)
{
    // How far the view is scrolled is no new sight: the same rows in the same bounds.
    return a.rows == b.rows && a.upper == b.upper && a.pageSize == b.pageSize;
}

} // namespace tolvan
