/*
 * Runs a NetworkStateListener through its life: it is initialised, reports the current state,
 * passes each network change to its callback and is then destroyed. The test's holder only gives
 * access; the working listener behind it is removed by the static destroy, after which the holder
 * can still be used but has nothing to report.
 */
#include "runtime/io/NetworkStateListener.h"

#include "platform/MainThread.h"
#include "platform/NetworkMonitor.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

using namespace tolvan;

TEST(NetworkStateListenerTest, StatusTextsAndChangeCallbacks)
{
    EXPECT_STREQ(NetworkStateListener::statusText(0), "NotReachable");
    EXPECT_STREQ(NetworkStateListener::statusText(1), "ReachableViaWWAN");
    EXPECT_STREQ(NetworkStateListener::statusText(2), "ReachableViaWiFi");
    EXPECT_STREQ(NetworkStateListener::statusText(7), "Error");

    NetworkStateListener holder;
    holder.init();
    const std::string status = holder.getNetworkStatus();
    EXPECT_TRUE((std::set<std::string> {"NotReachable", "ReachableViaWWAN", "ReachableViaWiFi"}.count(status))) << status;
    // Compared with a newly made monitor, as the state of the machine running the test cannot be
    // known beforehand.
    EXPECT_EQ(status, NetworkStateListener::statusText(NetworkMonitor().currentStatus()));

    std::vector<long> first, second;
    holder.setNetworkStatusChangeCallback([&](long code) { first.push_back(code); });
    NetworkMonitor::emitChangeForTesting();
    MainThread::runPending();
    ASSERT_EQ(first.size(), 1u);
    // Every notification calls back, even when nothing changed.
    NetworkMonitor::emitChangeForTesting();
    EXPECT_EQ(first.size(), 2u);
    EXPECT_EQ(NetworkStateListener::statusText(first.back()), status);

    // There is room for one callback, so the second takes the place of the first, whose count
    // stays at 2.
    holder.setNetworkStatusChangeCallback([&](long code) { second.push_back(code); });
    NetworkMonitor::emitChangeForTesting();
    EXPECT_EQ(first.size(), 2u);
    EXPECT_EQ(second.size(), 1u);

    // Once the Network has stopped there is no listener: an empty status, no calls.
    NetworkStateListener::destroy();
    EXPECT_EQ(holder.getNetworkStatus(), "");
    // Setting a callback after the end is allowed but has no effect: neither vector grows on the
    // next change.
    holder.setNetworkStatusChangeCallback([&](long code) { first.push_back(code); });
    NetworkMonitor::emitChangeForTesting();
    EXPECT_EQ(first.size(), 2u);
    EXPECT_EQ(second.size(), 1u);
}
