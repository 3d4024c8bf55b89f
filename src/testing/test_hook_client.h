// The client side of the desktop program's test hook: one line of JavaScript sent
// over its Unix socket, one line of JSON answered.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "common/result.h"

namespace trelvo::testing {

// Sends `line` (it must hold no line feed) and answers the hook's line without its
// line feed. With a `timeout`, an answer that takes longer is an error.
Result<std::string> ask_test_hook(const std::string& socket_path, const std::string& line,
    std::optional<std::chrono::seconds> timeout = std::nullopt);

} // namespace trelvo::testing
