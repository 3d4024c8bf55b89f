// Ending the program on a failure it cannot go on from: one line on standard error,
// written whole, then the exit status.
#pragma once

#include <string_view>

namespace trelvo {

// Writes `line` and a newline to standard error, retrying interrupted and partial
// writes, and ends the process at once with `status`; no destructor or handler runs.
[[noreturn]] void exit_with_line(std::string_view line, int status);

} // namespace trelvo
