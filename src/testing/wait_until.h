// Polling for a state that another process brings about.
#pragma once

#include <chrono>
#include <functional>

namespace trelvo::testing {

// Asks `condition` every 20 ms until it holds or `timeout` passes; answers whether it held.
bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds timeout);

} // namespace trelvo::testing
