#pragma once
// Why a request of the SDK's channels failed: the transport's own text, the HTTP status
// when a reply arrived that the channel refused, and whether the time limit ran out.

#include <string>

namespace tolvan {

struct NBRequestError {
    std::string description;
    int status = 0;
    bool timedOut = false;
};

} // namespace tolvan
