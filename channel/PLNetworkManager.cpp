/*
 * Answers what kind of connection the device has and announces changes through the notification
 * centre. Queries take a fresh reading, or the test override, on each call. Announcements come
 * from a monitor that exists while the start count is above zero; it pauses in the background, and
 * a comparison on return covers the gap.
 */
#include "channel/PLNetworkManager.h"

#include "channel/ChannelNotifications.h"
#include "platform/MainThread.h"
#include "platform/NetworkMonitor.h"
#include "platform/NotificationCenter.h"

#include <atomic>

namespace tolvan {
namespace {

// -1: no override.
std::atomic<int> statusOverride {-1};

// Not the numbering getNetworkConnction() returns: Wi-Fi is 1 here but 2 there, and cellular is 2
// here but 1 there.
enum ReachabilityStatus { NotReachable = 0, ReachableViaWiFi = 1, ReachableViaWWAN = 2 };

int currentStatus()
{
    int forced = statusOverride.load();
    if (forced >= 0)
        return forced;
    switch (NetworkMonitor().currentStatus()) {
    case NetworkMonitor::ReachableViaWiFi:
        return ReachableViaWiFi;
    case NetworkMonitor::ReachableViaWWAN:
        return ReachableViaWWAN;
    default:
        return NotReachable;
    }
}

void announceChange()
{
    MainThread::post([] { NotificationCenter::defaultCenter().post(kPLNetworkDidChangedNotification); });
}

} // namespace

void PLNetworkManager::setStatusOverrideForTesting(std::optional<int> status) { statusOverride = status.value_or(-1); }

bool PLNetworkManager::isEnableWIFI() { return currentStatus() == ReachableViaWiFi; }
bool PLNetworkManager::isEnable3G() { return currentStatus() == ReachableViaWWAN; }
bool PLNetworkManager::isExistenceNetwork() { return isEnableWIFI() || isEnable3G(); }

int PLNetworkManager::getNetworkConnction()
{
    int status = currentStatus();
    return status == ReachableViaWiFi ? 2 : status == ReachableViaWWAN ? 1 : 0;
}

PLNetworkManager& PLNetworkManager::shareManager()
{
    static PLNetworkManager manager;
    return manager;
}

PLNetworkManager::PLNetworkManager()
{
    observers_.add(kApplicationDidEnterBackgroundNotification, [this](const Notification&) { applicationDidEnterBackground(); });
    observers_.add(kApplicationWillEnterForegroundNotification, [this](const Notification&) { applicationWillEnterForeground(); });
}

PLNetworkManager::~PLNetworkManager()
{
    observers_.clear();
    if (reachability_)
        reachability_->stopNotifier();
}

void PLNetworkManager::startNotifier()
{
    // The count and the monitor change only in steps posted to the main thread, which keeps starts
    // and stops in order without a lock.
    MainThread::post([this] {
        ++notifierCount_;
        if (!reachability_) {
            reachability_ = std::make_unique<NetworkMonitor>();
            reachability_->startNotifier([this] { networkChanged(); });
        }
    });
}

void PLNetworkManager::stopNotifier()
{
    MainThread::post([this] {
        // The count is unsigned, so an unmatched stop must not take it below zero. After two
        // starts, the first stop leaves 1 and the monitor running; the second removes it.
        if (notifierCount_ > 0)
            --notifierCount_;
        if (reachability_ && notifierCount_ == 0) {
            reachability_->stopNotifier();
            reachability_.reset();
        }
    });
}

void PLNetworkManager::networkChanged() { announceChange(); }

void PLNetworkManager::applicationDidEnterBackground()
{
    // The monitor object is kept while stopped, which tells the return to the foreground that it
    // has to be started again.
    networkBeforeEnterBackground_ = getNetworkConnction();
    if (reachability_)
        reachability_->stopNotifier();
}

void PLNetworkManager::applicationWillEnterForeground()
{
    // A stopped monitor misses changes: leaving on Wi-Fi (2) and returning on cellular (1) is
    // announced here.
    if (getNetworkConnction() != networkBeforeEnterBackground_)
        announceChange();
    if (reachability_)
        reachability_->startNotifier([this] { networkChanged(); });
}

} // namespace tolvan
