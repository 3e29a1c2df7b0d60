#pragma once
// Command 1004, the online report: while a player is logged in, a ping at intervals that
// the server may change in its replies (never below 15 seconds). Main thread.

#include "channel/PVGameSDKJsonManager.h"
#include "platform/MainThread.h"

#include <functional>

namespace tolvan {

class PVGameSDKOnlineReportManager : public PVGameSDKJsonManager {
public:
    using Completion = std::function<void(int result, float nextPeriod)>;

    static constexpr float defaultPeriod = 60;
    static constexpr float minimumPeriod = 15;

    static PVGameSDKOnlineReportManager& defaultManager();

    // One ping on the session queue (the one right after a login); `completion` runs on
    // the main thread with the result and the period the reply asks for.
    void asyncOnlineReport(Completion completion);
    // One timed ping on the background queue, then the period rule.
    void startOnlineReportTimer();
    void stopOnlineReportTimer();
    // Stops the timer and forgets that one ran (logout).
    void logoutReset();

    float onlineReportPeriod() const { return onlineReportPeriod_; }
    void setOnlineReportPeriod(float seconds) { onlineReportPeriod_ = seconds; }
    bool firstRequest() const { return firstRequest_; }
    void setFirstRequest(bool value) { firstRequest_ = value; }
    // The interval of the running timer; 0 when none runs.
    float onlineReportTimer() const { return timerInterval_; }

    // What one ping's reply means: the result and the next period.
    static std::pair<int, float> readPing(const std::optional<PlistValue>& reply);

    // Back to the state at creation (tests).
    void resetForTesting();

private:
    PVGameSDKOnlineReportManager() = default;
    void ping(ChannelWorkQueue& lane, Completion completion);
    void applyPeriodRule(int result, float period);
    void armTimer(float interval);

    float onlineReportPeriod_ = defaultPeriod;
    bool firstRequest_ = true;
    float timerInterval_ = 0;
    MainThread::Delayed timer_;
    // Pings finishing after a logout belong to the old session.
    uint64_t session_ = 0;
};

} // namespace tolvan
