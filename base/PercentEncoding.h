#pragma once
// Percent-encoding (RFC 3986): every byte outside the kept set becomes "%XX" with upper-case
// hex digits.

#include <string>
#include <string_view>

namespace tolvan {

enum class PercentKeep {
    // The unreserved characters only (letters, digits, "-._~"): form fields and query values.
    Unreserved,
    // A whole URL: the unreserved and the reserved characters stay, and so does an escape that
    // is already there ("%20"); encoding it again would ask the server for another name.
    Url,
};

std::string percentEncode(std::string_view text, PercentKeep keep);

} // namespace tolvan
