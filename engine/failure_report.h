// The failure report: one line on standard error naming the thread that failed and
// carrying the failure's message, e.g.
//   engine: thread 'main' failed: failed to spawn thread: <error text>
#pragma once

#include <string>
#include <string_view>

namespace trelvo::engine {

inline constexpr std::string_view kMainThread = "main";
// Connection threads have no name of their own.
inline constexpr std::string_view kUnnamedThread = "<unnamed>";

std::string failure_report(std::string_view thread, std::string_view message);

// Writes the report to `fd`; a report that cannot be written is lost.
void write_failure_report(std::string_view thread, std::string_view message, int fd = 2);

// The system's refusal of a thread: its description, number and kind (the error's
// symbolic name), e.g. "Resource temporarily unavailable (os error 11, EAGAIN)".
std::string spawn_error_text(int error_number);

} // namespace trelvo::engine
