#pragma once
// The analytics client as the channel bridge uses it: registration, login and purchase
// events. Its results are not looked at.

#include <cstdint>
#include <string>

namespace tolvan {

struct AnalyticsPurchase {
    std::string contentType;
    std::string contentName;
    std::string contentId;
    int contentNumber = 1;
    std::string paymentChannel;
    std::string currency;
    uint64_t currencyAmount = 0;
    bool success = false;
};

class AnalyticsRecorder {
public:
    virtual ~AnalyticsRecorder() = default;
    virtual void recordRegister(const std::string& method, bool success) = 0;
    virtual void recordLogin(const std::string& method, bool success) = 0;
    virtual void recordPurchase(const AnalyticsPurchase& purchase) = 0;
};

} // namespace tolvan
