#pragma once
// The floating helper button over the game after a login: dragged anywhere, docked half
// outside an edge when released near one, and a tap opens the user centre. It also runs the
// player's online-time timer and puts up the play-time-limit notice when the service says a
// minor's daily time is used up. It follows the window's size: docked, it keeps its edge;
// shown, it stays inside. One per process, on LayerHost::current(). Main thread only.

#include "platformsdk/ui/OnlineTimeTimer.h"

#include <functional>
#include <memory>
#include <string>

namespace tolvan {

class LayerHost;

class NBHelperButton {
public:
    static constexpr double kWidth = 60;
    static constexpr double kHeight = 90;

    using FailedBlock = std::function<void(const std::string& message, const std::string& code)>;

    // Made on first use on the current layer host; null when there is none.
    static NBHelperButton* shared();
    // Drops the instance (its button, notice and timer go with it).
    static void destroyShared();
    static void show();
    static void hide();

    void startTimer();
    void stopTimer();
    bool isTimerRunning() const;
    // Another report and interval (the service's request every 120 s unless set); stops the
    // running timer.
    void setTimerReporter(OnlineTimeTimer::Reporter reporter, std::chrono::milliseconds interval);
    void setFailedBlock(FailedBlock block);
    // What a tap opens; it receives the logout handler the user centre calls.
    void setOpenUserCentre(std::function<void(std::function<void()> onLogout)> open);

    // The facade's logout: hidden, timer stopped, notice gone.
    void logout();
    // A login of any account: a notice left from the previous player goes.
    void accountChanged();

    bool isVisible() const;
    bool isNoticeShown() const;
    double centerX() const;
    double centerY() const;
    int status() const;
    double alpha() const;

    // The touch steps, in the layer host's coordinates.
    void touchBegan();
    void touchMoved(double x, double y);
    void touchEnded();

    ~NBHelperButton();

private:
    explicit NBHelperButton(LayerHost& host);
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace tolvan
