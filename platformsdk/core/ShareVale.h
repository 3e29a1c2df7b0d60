#pragma once
// The SDK's settings and session store. Configuration comes from the bundle's "NB.plist",
// the channel folder "NBAppInfo/Channel" and the device, worked out on first read and kept
// for the process (an absent value is worked out again on the next read). The session's
// lasting part lives in the user defaults under "NB_" keys, the password and the login
// token in the keychain, and a few values in memory only. Used on the main thread.

#include "platform/PlistValue.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace tolvan {

class UserDefaults;

class ShareVale {
public:
    static ShareVale& sharedInstance();

    // A store over the standard user defaults (the shared instance is one of these).
    ShareVale();
    // A store over the given suite.
    explicit ShareVale(std::shared_ptr<UserDefaults> defaults);
    ~ShareVale();
    ShareVale(const ShareVale&) = delete;
    ShareVale& operator=(const ShareVale&) = delete;

    // Configuration.
    std::optional<std::string> appID();
    std::optional<std::string> gameID();
    std::optional<std::string> appKey();
    std::optional<std::string> chanelid();
    std::string phoneType() const { return "3"; }
    std::string version();
    std::optional<std::string> idfaStr();

    // The dictionary of "NB.plist", read afresh; null when the file is missing or not one.
    static PlistValue getNBPlist();
    // The device UUID of the keychain item "com.norbelsdk.app.game", made and saved when
    // there is none (or it is empty).
    static std::string createUUID();

    // Session values in the user defaults.
    uint64_t loginStyle() const;
    void setLoginStyle(uint64_t style);
    std::optional<std::string> userName() const;
    void setUserName(const std::optional<std::string>& value);
    PlistValue sid() const;
    void setSid(const PlistValue& value);
    PlistValue isRz() const;
    void setIsRz(const PlistValue& value);
    std::optional<std::string> subUserName() const;
    void setSubUserName(const std::optional<std::string>& value);
    PlistValue noticeId() const;
    void setNoticeId(const PlistValue& value);
    bool isNotAutoLogin() const;
    void setIsNotAutoLogin(bool value);

    // Credentials in the keychain.
    std::optional<std::string> passWord() const;
    void setPassWord(const std::optional<std::string>& value);
    std::optional<std::string> loginToken() const;
    void setLoginToken(const std::optional<std::string>& value);

    // Memory only.
    bool isHideSuspend() const { return isHideSuspend_; }
    void setIsHideSuspend(bool value) { isHideSuspend_ = value; }
    std::optional<std::string> iosWapBoxUrl() const { return iosWapBoxUrl_; }
    void setIosWapBoxUrl(const std::optional<std::string>& value) { iosWapBoxUrl_ = value; }
    PlistValue xiaohao_id() const { return xiaohao_id_; }
    void setXiaohao_id(const PlistValue& value) { xiaohao_id_ = value; }
    std::optional<std::string> xiaohao_nickName() const { return xiaohao_nickName_; }
    void setXiaohao_nickName(const std::optional<std::string>& value) { xiaohao_nickName_ = value; }

private:
    std::optional<std::string> configValue(std::optional<std::string>& cache, const char* key);
    PlistValue stored(const char* key) const;
    void store(const char* key, const PlistValue& value);
    std::optional<std::string> storedText(const char* key) const;

    UserDefaults* defaults_ = nullptr;
    std::shared_ptr<UserDefaults> ownedDefaults_;

    std::optional<std::string> appID_;
    std::optional<std::string> gameID_;
    std::optional<std::string> appKey_;
    std::optional<std::string> chanelid_;
    std::optional<std::string> version_;
    std::optional<std::string> idfaStr_;

    bool isHideSuspend_ = false;
    std::optional<std::string> iosWapBoxUrl_;
    PlistValue xiaohao_id_;
    std::optional<std::string> xiaohao_nickName_;
};

} // namespace tolvan
