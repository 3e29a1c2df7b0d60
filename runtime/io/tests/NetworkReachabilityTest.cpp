/*
 * Checks the texts for network states and the callback the player gets when the network changes.
 * NetworkMonitor sends out a change, the listener held by NetworkReachability passes its code to
 * the one callback currently set, and the code turns back into text through statusText. The
 * listener must be started before it has a status or calls back, and once stopped it does neither.
 */
#include "platform/MainThread.h"
#include "platform/NetworkMonitor.h"
#include "runtime/io/NetworkReachability.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

using namespace tolvan;

TEST(NetworkReachabilityTest, StatusTextsAndThePlayersChangeCallbacks)
{
    EXPECT_STREQ(NetworkMonitor::statusText(0), "NotReachable");
    EXPECT_STREQ(NetworkMonitor::statusText(1), "ReachableViaWWAN");
    EXPECT_STREQ(NetworkMonitor::statusText(2), "ReachableViaWiFi");
    // A code outside 0 to 2 gives a fixed text and not a null pointer.
    EXPECT_STREQ(NetworkMonitor::statusText(7), "Error");

    NetworkReachability::startPlayerListener();
    const std::string status = NetworkReachability::playerStatus();
    EXPECT_TRUE((std::set<std::string> {"NotReachable", "ReachableViaWWAN", "ReachableViaWiFi"}.count(status))) << status;
    // The machine's real state is unknown to the test, so the listener is compared with a monitor
    // made on the spot.
    EXPECT_EQ(status, NetworkMonitor::statusText(NetworkMonitor().currentStatus()));
    EXPECT_EQ(NetworkReachability::currentStatus(), status);

    std::vector<long> first, second;
    NetworkReachability::setPlayerCallback([&](long code) { first.push_back(code); });
    NetworkMonitor::emitChangeForTesting();
    // Only the first change is followed by a run of the main-thread queue; the later counts are
    // checked straight after the emit, so by then the callback must already have run.
    MainThread::runPending();
    ASSERT_EQ(first.size(), 1u);
    // Every notification calls back, even when nothing changed.
    NetworkMonitor::emitChangeForTesting();
    EXPECT_EQ(first.size(), 2u);
    EXPECT_EQ(NetworkMonitor::statusText(first.back()), status);

    // A new callback replaces the old one: first stays at 2 while second gets the call.
    NetworkReachability::setPlayerCallback([&](long code) { second.push_back(code); });
    NetworkMonitor::emitChangeForTesting();
    EXPECT_EQ(first.size(), 2u);
    EXPECT_EQ(second.size(), 1u);

    // Once the Network has stopped there is no listener: an empty status, no calls.
    NetworkReachability::stopPlayerListener();
    EXPECT_EQ(NetworkReachability::playerStatus(), "");
    NetworkReachability::setPlayerCallback([&](long code) { first.push_back(code); });
    NetworkMonitor::emitChangeForTesting();
    EXPECT_EQ(first.size(), 2u);
    EXPECT_EQ(second.size(), 1u);
    // The scripts' reading does not depend on the player's listener.
    EXPECT_EQ(NetworkReachability::currentStatus(), status);
}
