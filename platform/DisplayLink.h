#pragma once
// Calls back once every `frameInterval` refreshes of the display, paced by a view's frame
// clock; without a view, by a GLib timer at 60 / `frameInterval` calls a second. The calls
// start when the link is made and end when it is destroyed (which may happen inside a call).
// Main thread only.

#include <cstdint>
#include <functional>

namespace tolvan {

class GLPresenterView;

class DisplayLink {
public:
    using Callback = std::function<void()>;

    // `view` must outlive the link.
    DisplayLink(GLPresenterView* view, int32_t frameInterval, Callback onFrame);
    ~DisplayLink();
    DisplayLink(const DisplayLink&) = delete;
    DisplayLink& operator=(const DisplayLink&) = delete;

    // Takes effect at the next refresh of the frame clock; the timer keeps the period it
    // started with.
    void setFrameInterval(int32_t frameInterval) { frameInterval_ = frameInterval; }

private:
    struct Glue;
    friend struct Glue;

    void fire();

    GLPresenterView* view_ = nullptr;
    int32_t frameInterval_ = 1;
    Callback onFrame_;
    unsigned tickCallback_ = 0;
    unsigned timeoutSource_ = 0;
    int64_t lastFrame_ = 0;
};

} // namespace tolvan
