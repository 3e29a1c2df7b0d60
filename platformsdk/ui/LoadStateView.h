#pragma once
// What a screen shows while what it loads from the service has not come, and when it failed:
// a spinning wait with "正在加载…", or "加载失败" with a hint and a button that tries again.
// Without it a slow list and a failed one both look like an empty one. The paged lists, the
// page base and the login window's sub-account picker show their loads through it. Hidden
// until its owner says; plain texts. Main thread only.

#include <functional>
#include <memory>

namespace Gtk {
class Widget;
} // namespace Gtk

namespace tolvan {

class LoadStateView {
public:
    static constexpr const char* kWaitingText = "正在加载…";
    static constexpr const char* kFailedText = "加载失败";
    static constexpr const char* kFailedHint = "请检查网络后重试";
    static constexpr const char* kRetryText = "重新加载";

    enum class State { Hidden, Waiting, Failed };

    LoadStateView();
    ~LoadStateView();
    LoadStateView(const LoadStateView&) = delete;
    LoadStateView& operator=(const LoadStateView&) = delete;

    // The view, to place where the loaded content goes (its owner keeps it).
    Gtk::Widget& widget();

    void setState(State state);
    State state() const { return state_; }
    // What the retry button does; the view shows the wait again first when it is pressed.
    void setOnRetry(std::function<void()> retry) { retry_ = std::move(retry); }
    // Presses the retry button, as a click does.
    void pressRetry();

private:
    struct Widgets;
    std::unique_ptr<Widgets> widgets_;
    std::function<void()> retry_;
    State state_ = State::Hidden;
};

} // namespace tolvan
