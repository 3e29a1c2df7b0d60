#pragma once
// Where the floating helper button goes when released: the edge it docks on (half outside
// the window, half transparent) or the spot it stays at, fully shown. Pure geometry of the
// button's centre in a window of W × H.

namespace tolvan {

class HelperButtonDocking {
public:
    enum Direction { Left = 0, Top = 1, Right = 2, Bottom = 3, None = 4 };
    enum class Look { Unchanged, LeftEdge, RightEdge };

    static constexpr double kBand = 60;

    struct Result {
        double x = 0;
        double y = 0;
        // 0 docked at an edge, 1 fully shown.
        int status = 0;
        Look look = Look::Unchanged;
    };

    static Direction checkingDirection(double x, double y, double width, double height);
    // The centre, status and look after docking in `direction` (portrait when height > width),
    // with a fully shown button moved off any edge it sits on.
    static Result dock(Direction direction, double x, double y, double width, double height);
    // A fully shown button whose centre lies on an edge moves 60 in from it.
    static Result popOut(Result result, double width, double height);
};

} // namespace tolvan
