#include "platformsdk/ui/NBOrderNumber.h"

#include <chrono>
#include <random>

namespace tolvan {

std::string NBOrderNumber::getOrderNumber()
{
    auto now = std::chrono::system_clock::now().time_since_epoch();
    static std::random_device device;
    return make(std::chrono::duration_cast<std::chrono::milliseconds>(now).count(), device());
}

std::string NBOrderNumber::make(int64_t unixMilliseconds, uint32_t random)
{
    uint32_t suffix = uint32_t(random + 1000u) % 10000u;
    return std::to_string(unixMilliseconds) + std::to_string(suffix);
}

} // namespace tolvan
