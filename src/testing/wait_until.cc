/*
 * Polls a condition on the calling thread, sleeping 20 ms between checks, until it holds or the
 * steady-clock deadline passes.
 */
#include "testing/wait_until.h"

#include <thread>

namespace trelvo::testing {

bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        // The condition is asked before the deadline is checked, so a zero timeout still asks
        // once.
        if (condition())
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

} // namespace trelvo::testing
