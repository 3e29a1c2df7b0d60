#pragma once
// The dotted loading view: a ring of nine dots that swell and shrink in turn, with an optional
// caption whose trailing dots cycle three, two, one every 0.2 s. A dismissed view shows no
// dots again; make a new one for the next load.

#include "platform/MainThread.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Gtk {
class Widget;
} // namespace Gtk

namespace tolvan {

class NBProgressDP {
public:
    static constexpr int kDots = 9;
    static constexpr double kCycleSeconds = 0.7;
    static constexpr int kCaptionMs = 200;

    NBProgressDP();
    ~NBProgressDP();
    NBProgressDP(const NBProgressDP&) = delete;
    NBProgressDP& operator=(const NBProgressDP&) = delete;

    Gtk::Widget& widget();

    void show();
    void showWithTitle(const std::string& title);
    void dismiss();

    bool isAnimating() const { return animating_; }
    // The caption as shown; empty without a title.
    std::string caption() const;

    // The scale of dot `index` at `seconds` after the start: each dot runs from 1 down to 0
    // over one cycle, eased, a ninth of a cycle after the one before it.
    static double dotScale(int index, double seconds);
    // "<title>..." then ".." then "." and again.
    static std::string captionFor(const std::string& title, int phase);

private:
    struct Widgets;
    void tickCaption();

    std::unique_ptr<Widgets> widgets_;
    std::string title_;
    int phase_ = 0;
    bool animating_ = false;
    bool dismissed_ = false;
    unsigned tick_ = 0;
    int64_t started_ = 0;
    MainThread::Delayed captionTimer_;
};

} // namespace tolvan
