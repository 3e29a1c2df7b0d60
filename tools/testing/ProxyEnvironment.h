#pragma once

#include <map>
#include <string>

namespace tolvan::test {

// Sets the given proxy variables (http_proxy, https_proxy, all_proxy, no_proxy, in either case)
// for one case and unsets every other one; puts back what was there when it goes.
class ProxyEnvironment {
public:
    explicit ProxyEnvironment(const std::map<std::string, std::string>& values);
    ~ProxyEnvironment();
    ProxyEnvironment(const ProxyEnvironment&) = delete;
    ProxyEnvironment& operator=(const ProxyEnvironment&) = delete;

private:
    std::map<std::string, std::string> saved_;
};

} // namespace tolvan::test
