/*
 * Keeps the online report going: a ping is sent, its reply gives a period, and the period decides
 * when the timer sends the next one. The one-off and the timed ping share ping() and readPing, but
 * only the timed one feeds applyPeriodRule. The session counter ties a timed ping's reply to the
 * login it was sent under.
 */
#include "channel/PVGameSDKOnlineReportManager.h"

#include "channel/ChannelLog.h"
#include "channel/ChannelWorkQueue.h"

namespace tolvan {

PVGameSDKOnlineReportManager& PVGameSDKOnlineReportManager::defaultManager()
{
    static PVGameSDKOnlineReportManager manager;
    return manager;
}

std::pair<int, float> PVGameSDKOnlineReportManager::readPing(const std::optional<PlistValue>& reply)
{
    ChannelReply read = readReply(reply, "function_res", 1004);
    if (!read.block)
        return {read.result, defaultPeriod};
    if (read.result != 0) {
        channelLog("online report failed: %d %s", read.result, redactSecrets(*reply).c_str());
        return {read.result, defaultPeriod};
    }
    float period = defaultPeriod;
    if (const PlistValue* ping = read.block->find("ping_res")) {
        if (const PlistValue* next = ping->find("next_ping_timeout")) {
            // A missing, unreadable, zero or negative value leaves the default of 60. A small one
            // such as 10 passes here and is held back in applyPeriodRule.
            float value = float(next->toReal(0));
            if (value > 0)
                period = value;
        }
    }
    return {0, period};
}

void PVGameSDKOnlineReportManager::ping(ChannelWorkQueue& lane, Completion completion)
{
    PlistValue::Dict function {{"cmd", 1004}, {"ping_req", PlistValue::Dict {}}};
    sendOnQueue(lane, prepare("api/pz_online_report", function, 15),
                [completion = std::move(completion)](std::optional<PlistValue> reply) {
                    auto [result, period] = readPing(reply);
                    completion(result, period);
                });
}

void PVGameSDKOnlineReportManager::asyncOnlineReport(Completion completion)
{
    ping(ChannelWorkQueue::session(), std::move(completion));
}

void PVGameSDKOnlineReportManager::startOnlineReportTimer()
{
    // Copied at sending: logoutReset raises session_, so a reply arriving after it no longer
    // matches and cannot start the timer again.
    uint64_t session = session_;
    ping(ChannelWorkQueue::background(), [this, session](int result, float period) {
        if (session == session_)
            applyPeriodRule(result, period);
    });
}

void PVGameSDKOnlineReportManager::applyPeriodRule(int result, float period)
{
    bool changed = false;
    if (result == 0) {
        // With 60 in force, a reply of 30 is stored and re-arms the timer at 30, while a reply of
        // 10 is not stored and re-arms it at 60.
        changed = period != onlineReportPeriod_;
        if (period >= minimumPeriod)
            onlineReportPeriod_ = period;
    }
    // The first ping arms the timer even when it failed, so reporting goes on at the stored
    // period.
    if (changed || firstRequest_)
        armTimer(onlineReportPeriod_);
    firstRequest_ = false;
}

void PVGameSDKOnlineReportManager::armTimer(float interval)
{
    // Must come before the new interval is stored, since stopping sets timerInterval_ to 0.
    stopOnlineReportTimer();
    timerInterval_ = interval;
    auto delay = std::chrono::milliseconds(int64_t(double(interval) * 1000));
    timer_ = MainThread::postDelayed(delay, [this, interval] {
        // Repeats at its interval until stopped or replaced.
        armTimer(interval);
        startOnlineReportTimer();
    });
}

void PVGameSDKOnlineReportManager::stopOnlineReportTimer()
{
    timer_.cancel();
    timerInterval_ = 0;
}

void PVGameSDKOnlineReportManager::logoutReset()
{
    stopOnlineReportTimer();
    firstRequest_ = true;
    ++session_;
}

void PVGameSDKOnlineReportManager::resetForTesting()
{
    logoutReset();
    onlineReportPeriod_ = defaultPeriod;
}

} // namespace tolvan
