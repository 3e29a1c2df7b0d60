#pragma once
// Order numbers of the checkout: the time in milliseconds followed by a random suffix of one
// to four digits.

#include <cstdint>
#include <string>

namespace tolvan {

class NBOrderNumber {
public:
    static std::string getOrderNumber();
    // The number for a given time and random value: suffix (random + 1000) mod 2^32 mod 10000.
    static std::string make(int64_t unixMilliseconds, uint32_t random);
};

} // namespace tolvan
