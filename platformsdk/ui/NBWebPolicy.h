#pragma once
// What the SDK's web pages do with a navigation: load it (http and https only), refuse it,
// or hand the box app's task link to the box app instead.

#include <string_view>

namespace tolvan {

class NBWebPolicy {
public:
    static constexpr std::string_view kBoxTaskLink = "norbel://rw";

    enum class Decision { Load, Refuse, OpenBoxApp };

    static Decision decide(std::string_view url);
};

} // namespace tolvan
