/*
 * Picks the edge that a position belongs to, then moves the position onto it. The direction from
 * checkingDirection is meant for dock, which marks some results with status 1 so that popOut
 * shifts them kBand inwards.
 */
#include "platformsdk/ui/HelperButtonDocking.h"

namespace tolvan {

HelperButtonDocking::Direction HelperButtonDocking::checkingDirection(double x, double y, double width, double height)
{
    float right = float(width - x);
    float bottom = float(height - y);
    // In a corner the nearer edge wins and a tie goes to the side: with both distances inside the
    // band, right 5 and bottom 2 give Bottom, but 5 and 5 give Right.
    if (right <= kBand) {
        if (bottom < right) {
            return Bottom;
        }
        return y < right ? Top : Right;
    }
    if (x <= kBand) {
        if (y < x) {
            return Top;
        }
        return x > bottom ? Bottom : Left;
    }
    if (bottom < kBand) {
        return Bottom;
    }
    return y < kBand ? Top : None;
}

HelperButtonDocking::Result HelperButtonDocking::dock(Direction direction, double x, double y, double width,
                                                      double height)
{
    bool portrait = height > width;
    Result result{x, y, 0, Look::Unchanged};
    switch (direction) {
    case Left:
        result.x = 0;
        result.look = Look::LeftEdge;
        break;
    case Top:
        if (portrait) {
            result.y = kBand;
            // Status 1 makes popOut also move x off a side edge.
            result.status = 1;
        } else {
            result.y = 0;
        }
        break;
    case Right:
        result.x = width;
        result.look = Look::RightEdge;
        break;
    case Bottom:
        result.y = height;
        break;
    case None:
        result.status = 1;
        break;
    }
    return popOut(result, width, height);
}

HelperButtonDocking::Result HelperButtonDocking::popOut(Result result, double width, double height)
{
    if (result.status != 1) {
        return result;
    }
    // Only exact edge values move; other positions stay as they are.
    if (result.x == 0) {
        result.x = kBand;
    }
    if (result.x == width) {
        result.x = width - kBand;
    }
    if (result.y == height) {
        result.y = height - kBand;
    }
    if (result.y == 0) {
        result.y = kBand;
    }
    return result;
}

} // namespace tolvan
