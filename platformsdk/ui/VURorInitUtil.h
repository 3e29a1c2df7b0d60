#pragma once
// Start-up of the SDK: asks the service for its start-up information, whose update address,
// when it is one, blocks every login until the player updates. One per process, made on first
// use. Main thread only.

#include <string>

namespace tolvan {

class VURorInitUtil {
public:
    static VURorInitUtil& sharedInstance();

    // Sends the start-up request; its answer sets the update address. Until it arrives, and
    // when it fails, logins are allowed.
    void initDidFinishLaunchingWithOptions();
    // Puts the update prompt on the SDK's top window unless one is up already; nothing when
    // no top window is installed.
    void showAlterView();
    // Whether an update blocks logins: the start-up reply gave an address.
    bool isUpdateRequired() const;

    const std::string& updateUrl() const { return updateUrl_; }
    void setUpdateUrl(const std::string& url) { updateUrl_ = url; }

private:
    VURorInitUtil() = default;
    std::string updateUrl_;
};

} // namespace tolvan
