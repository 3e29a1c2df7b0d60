#pragma once
// Why a request of the SDK's channels failed: the transport's own text, the HTTP status
// when a reply arrived that the channel refused, whether the time limit ran out, and whether
// the request may have reached the service (it went out, or nobody can tell that it did not).

#include <string>

namespace tolvan {

struct NBRequestError {
    std::string description;
    int status = 0;
    bool timedOut = false;
    bool mayHaveArrived = true;
};

} // namespace tolvan
