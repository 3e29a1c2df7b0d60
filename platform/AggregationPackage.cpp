#include "platform/AggregationPackage.h"

#include <cstdio>

namespace tolvan {

AggregationPackage& AggregationPackage::shared()
{
    static AggregationPackage package;
    return package;
}

void AggregationPackage::record(const std::string& call)
{
    calls_.push_back(call);
    fprintf(stderr, "aggregation: %s\n", call.c_str());
}

void AggregationPackage::applicationWillResignActive() { record("applicationWillResignActive"); }
void AggregationPackage::applicationDidEnterBackground() { record("applicationDidEnterBackground"); }
void AggregationPackage::applicationWillEnterForeground() { record("applicationWillEnterForeground"); }
void AggregationPackage::applicationDidBecomeActive() { record("applicationDidBecomeActive"); }
void AggregationPackage::applicationWillTerminate() { record("applicationWillTerminate"); }

void AggregationPackage::didRegisterForRemoteNotifications(const std::string&)
{
    // The token identifies the device to a push service: it is not logged.
    record("didRegisterForRemoteNotifications");
}

void AggregationPackage::didFailToRegisterForRemoteNotifications(const std::string& error)
{
    record("didFailToRegisterForRemoteNotifications " + error);
}

void AggregationPackage::didReceiveRemoteNotification(const std::string&) { record("didReceiveRemoteNotification"); }

int AggregationPackage::supportedInterfaceOrientations()
{
    record("supportedInterfaceOrientations");
    return 30;
}

bool AggregationPackage::openURL(const std::string& url, const std::string& sourceApplication)
{
    record("openURL " + url + (sourceApplication.empty() ? "" : " from " + sourceApplication));
    return true;
}

} // namespace tolvan
