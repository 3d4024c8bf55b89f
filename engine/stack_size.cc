/*
 * Reads the stack-size variable's text as a decimal byte count, falling back to the default on any
 * other text, and raises a count to the library's thread-stack minimum.
 */
#include "engine/stack_size.h"

#include <unistd.h>

#include <cstdint>
#include <limits>
#include <string_view>

namespace trelvo::engine {

static_assert(sizeof(std::size_t) == sizeof(uint64_t), "stack sizes are 64-bit values");

std::size_t configured_stack_size(const char* value)
{
    if (!value)
        return kDefaultStackSize;
    std::string_view text(value);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    if (text.empty())
        return kDefaultStackSize;
    constexpr uint64_t kLargest = std::numeric_limits<uint64_t>::max();
    uint64_t number = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return kDefaultStackSize;
        auto digit = static_cast<uint64_t>(c - '0');
        // Rejects a digit that would overflow: with 1844674407370955161 read, digit 5 passes since
        // (max - 5) / 10 equals it, giving the maximum, while digit 6 falls back to the default.
        if (number > (kLargest - digit) / 10)
            return kDefaultStackSize;
        number = number * 10 + digit;
    }
    return number;
}

std::size_t thread_stack_size(std::size_t configured)
{
    long minimum = ::sysconf(_SC_THREAD_STACK_MIN);
    std::size_t floor = minimum > 0 ? static_cast<std::size_t>(minimum) : 16384;
    return configured > floor ? configured : floor;
}

} // namespace trelvo::engine
