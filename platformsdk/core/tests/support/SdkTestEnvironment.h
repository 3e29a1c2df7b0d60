#pragma once
// Fixtures of the SDK tests: a resources folder of the test's own (NB.plist, the channel
// folder, settings by environment) and helpers to talk to the stand-in platform server.

#include "platform/PlistValue.h"

#include <optional>
#include <string>
#include <vector>

namespace tolvan::test {

// The shift table the tests and the stand-in agree on.
extern const char* const kWireTable;

// A fresh resources folder: TOLVAN_RESOURCES points at it while the object lives. The wire
// table, the file keychain and (when given) the service URL are set by environment.
class SdkResources {
public:
    SdkResources();
    ~SdkResources();
    SdkResources(const SdkResources&) = delete;
    SdkResources& operator=(const SdkResources&) = delete;

    const std::string& path() const { return path_; }
    void writeNBPlist(const PlistValue::Dict& values) const;
    // Makes NBAppInfo/Channel (empty) and, when `entry` is given, a file of that name in it.
    void makeChannelFolder(const std::optional<std::string>& entry) const;

private:
    std::string path_;
    std::optional<std::string> previous_;
};

// Runs tools/platformserver/server.py in its codec mode ("encode" or "decode") on `input`;
// nothing when it exits with a failure.
std::optional<std::string> runServerCodec(const std::string& mode, const std::string& input);

} // namespace tolvan::test
