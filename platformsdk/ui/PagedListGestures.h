#pragma once
// Which of the player's gestures over a paged list, and which layouts of it, ask for the next
// page, and which presses are taken from the rows as no taps. The list's widget reports what happened
// and obeys the answer; this decides, from the reports alone.
// - One gesture asks once, whichever way it reaches the end of the rows: a wheel notch at the
//   end, the scroll a notch or a scroll bar makes reaching the bottom, a pull up at the end.
//   A gesture made while a page loads asks nothing, then or later.
// - A layout asks only for what the view has not asked about yet: rows that end inside the
//   view ask once for what it shows, and a failed page, which leaves the rows and the view as
//   they were, is not asked for again by the layouts that follow. Any ask counts, a
//   gesture's too.
// - A press that travels further than a tap does (a pull, a drag) is no tap: the list takes
//   it, and the row under it opens nothing.
// Main thread only.

namespace tolvan {

class PagedListGestures {
public:
    // How far a press must travel up at the end of the rows to ask: a deliberate pull, not
    // the wobble of a tap.
    static constexpr double kPullDistance = 40;

    // What the view shows: which rows (a count raised at each rebuild), how far it is
    // scrolled, and its bounds.
    struct View {
        unsigned rows = 0;
        double value = 0;
        double upper = 0;
        double pageSize = 0;
        // Whether the end of the rows is in view (never before the first layout).
        bool endInView() const;
    };

    // What a press that travelled asks of the widget.
    struct Travel {
        // Ask for the next page now.
        bool ask = false;
        // Take the press from the rows: it is no tap.
        bool take = false;
    };

    // Each report says whether the list could load now (`idle`: the footer idle, no reload
    // under way). A report answering true asks for the next page; the widget asks once.

    // A wheel notch over the view, before the view scrolls; starts a gesture.
    bool wheel(bool down, const View& view, bool idle);
    // A press of a pointer button or a key over the list; starts a gesture.
    void pressed();
    // The press on the rows has travelled (dx, dy) from where it went down; `tapDistance` is
    // how far a tap may wobble.
    Travel travelled(double dx, double dy, double tapDistance, const View& view, bool idle);
    // The scroll reached the bottom edge.
    bool bottomReached(const View& view, bool idle);
    // The rows or the view were laid out, or came into view.
    bool laidOut(const View& view, bool idle);

private:
    // The gesture under way asks (when the list can load) and is spent either way.
    bool spend(const View& view, bool idle);
    static bool sameSight(const View& a, const View& b);

    // The gesture under way has asked, or came while a page loaded.
    bool spent_ = false;
    // The press under way travelled past a tap.
    bool taken_ = false;
    // What the view showed at the last ask, whoever made it.
    bool askedBefore_ = false;
    View asked_;
};

} // namespace tolvan
