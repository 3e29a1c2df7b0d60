#pragma once
// Names of the notices the channel classes post and observe on the default notification
// centre. A notice's name is the text of its constant.

namespace tolvan {

// The channel SDK client's own notices, observed by the JS message bridge.
inline constexpr const char* kPVGameNotification_Login_Succeed = "kPVGameNotification_Login_Succeed";
// userInfo: the PVGameSDKPaymentResult as a dictionary (see PVGameSDKPaymentResult::toPlist).
inline constexpr const char* kPVGameNotification_Pay_Result = "kPVGameNotification_Pay_Result";
inline constexpr const char* kPVGameNotification_Logout_Succeed = "kPVGameNotification_Logout_Succeed";
inline constexpr const char* kPVGameNotification_Switch_Account = "kPVGameNotification_Switch_Account";
// Observed by the bridge; no component of this system posts these two.
inline constexpr const char* kPZGameNotification_Register_Succeed = "kPZGameNotification_Register_Succeed";
inline constexpr const char* kKDGameNotification_Switch_Account = "kKDGameNotification_Switch_Account";

// The channel aggregator's notices.
inline constexpr const char* kAggregatorInitDidFinishNotification = "kAggregatorInitDidFinishNotification";
inline constexpr const char* kAggregatorLoginNotification = "kAggregatorLoginNotification";
inline constexpr const char* kAggregatorLogoutNotification = "kAggregatorLogoutNotification";
inline constexpr const char* kAggregatorRealAuthNotification = "kAggregatorRealAuthNotification";
inline constexpr const char* kAggregatorRechargeNotification = "kAggregatorRechargeNotification";

// The channel adapter's notices, observed by the aggregator.
inline constexpr const char* kAdapterInitDidFinishNotification = "kAdapterInitDidFinishNotification";
inline constexpr const char* kAdapterLoginNotification = "kAdapterLoginNotification";
inline constexpr const char* kAdapterLogoutNotification = "kAdapterLogoutNotification";
inline constexpr const char* kAdapterRechargeResultNotification = "kAdapterRechargeResultNotification";

// The reachability change announcement.
inline constexpr const char* kPLNetworkDidChangedNotification = "kPLNetworkDidChangedNotification";

// The application's life cycle, posted by the app shell.
inline constexpr const char* kApplicationDidEnterBackgroundNotification = "ApplicationDidEnterBackground";
inline constexpr const char* kApplicationWillEnterForegroundNotification = "ApplicationWillEnterForeground";

} // namespace tolvan
