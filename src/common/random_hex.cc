/*
 * Reads eight bytes from getrandom, retrying while the call is interrupted, and prints them as
 * sixteen lowercase hex digits. If the read fails or comes back short, it uses the clock's
 * nanoseconds times a constant, xored with the process id.
 */
#include "common/random_hex.h"

#include <errno.h>
#include <sys/random.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>

namespace trelvo {

std::string random_hex64()
{
    std::uint64_t random = 0;
    ssize_t got;
    while ((got = ::getrandom(&random, sizeof random, 0)) < 0 && errno == EINTR) { }
    if (got != static_cast<ssize_t>(sizeof random)) {
        timespec now {};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        random = static_cast<std::uint64_t>(now.tv_nsec) * 0x9E3779B97F4A7C15u ^ static_cast<std::uint64_t>(::getpid());
    }
    char digits[17];
    std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(random));
    return digits;
}

} // namespace trelvo
