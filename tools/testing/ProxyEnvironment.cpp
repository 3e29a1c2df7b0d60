/*
 * Saves the proxy variables that are set, clears them all, then applies the given ones;
 * destruction reverses this.
 */
#include "tools/testing/ProxyEnvironment.h"

#include <cstdlib>

namespace tolvan::test {

namespace {

const char* const kVariables[] = {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY",
                                  "all_proxy",  "ALL_PROXY",  "no_proxy",    "NO_PROXY"};

} // namespace

ProxyEnvironment::ProxyEnvironment(const std::map<std::string, std::string>& values)
{
    for (const char* name : kVariables) {
        // A variable set to an empty value is saved too, as that differs from unset.
        if (const char* value = std::getenv(name)) {
            saved_[name] = value;
        }
        unsetenv(name);
    }
    for (const auto& [name, value] : values) {
        setenv(name.c_str(), value.c_str(), 1);
    }
}

ProxyEnvironment::~ProxyEnvironment()
{
    // Clearing first removes variables that the case added and that had no earlier value.
    for (const char* name : kVariables) {
        unsetenv(name);
    }
    for (const auto& [name, value] : saved_) {
        setenv(name.c_str(), value.c_str(), 1);
    }
}

} // namespace tolvan::test
