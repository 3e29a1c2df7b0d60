#pragma once
// Whether a screen that loads each time it comes into view asks the service now: once for
// each showing. A showing begins when the screen is made or comes back into view after the
// player has seen it gone, and it asks once. It has seen it gone only when the screen stayed
// out of view through kFramesGone drawn frames: a stack or a window that takes the screen out
// and puts it back a frame later (a slide cut short, a layer's window hidden and shown again)
// has not taken it from the player. A showing that begins while the last showing's request is
// still out asks nothing: that answer is the one it waits for. The screen reports what
// happens to it and obeys the verdict; this class decides. Main thread only.

namespace tolvan {

class ShowingLoad {
public:
    static constexpr int kFramesGone = 2;

    // The screen is made, or comes into view (mapped). True: ask the service now.
    bool shown();
    // The screen went out of view (unmapped).
    void hidden();
    // A frame of the screen's window was drawn.
    void frameDrawn();
    // The request sent came back, answered or failed.
    void answered();

    // Out of view and not yet counted as gone: the screen wants to hear of drawn frames.
    bool wantsFrames() const { return hidden_ && showing_; }
    bool isRequestOut() const { return out_; }

private:
    // A showing is under way: the player has not seen the screen gone since it began.
    bool showing_ = false;
    // This showing has asked, or has a request out to wait for.
    bool asked_ = false;
    bool out_ = false;
    bool hidden_ = false;
    int framesGone_ = 0;
};

} // namespace tolvan
