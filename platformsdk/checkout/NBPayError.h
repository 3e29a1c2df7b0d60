#pragma once
// Why a payment did not go through, as the payment bridge and the result view pass it on:
// a domain text, the payment client's status as the code, and the client's memo.

#include <cstdint>
#include <string>

namespace tolvan {

struct NBPayError {
    std::string domain;
    int64_t code = 0;
    // The user information "ErrorInfo": the payment client's "memo".
    std::string errorInfo;

    bool operator==(const NBPayError&) const = default;
};

} // namespace tolvan
