// The engine's standard output and standard error with their write rules: a write
// interrupted by a signal is repeated, a partial write continued, and a descriptor not
// open for writing drops the text silently; any other failure (or a write that takes
// no bytes) is "failed printing to stdout: ..." or "...stderr: ...".
#pragma once

#include <string>
#include <string_view>

#include "common/result.h"

namespace trelvo::engine {

// Writes all of `rest` to `fd`, shrinking `rest` as bytes go out. A descriptor that
// is not open for writing (EBADF) counts as done.
Result<void> write_whole(int fd, std::string_view& rest);

class Console {
public:
    explicit Console(int out_fd = 1, int err_fd = 2)
        : m_out_fd(out_fd)
        , m_err_fd(err_fd)
    {
    }

    // Standard output is line-buffered: each line reaches the descriptor before this
    // returns; what a failed write leaves is kept for flush_at_exit.
    Result<void> print(std::string_view line);
    // Standard error has no buffer.
    Result<void> print_error(std::string_view line);
    // What standard output still holds, written once more as the process ends; any
    // error is ignored.
    void flush_at_exit();

private:
    int m_out_fd;
    int m_err_fd;
    std::string m_unwritten;
};

} // namespace trelvo::engine
