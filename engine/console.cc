/*
 * Writes text to the console's descriptors through write_whole, which loops until every byte is
 * out. print keeps whatever a failed write left in m_unwritten, and flush_at_exit tries that
 * remainder once more.
 */
#include "engine/console.h"

#include <errno.h>
#include <unistd.h>

#include "common/os_error.h"

namespace trelvo::engine {

Result<void> write_whole(int fd, std::string_view& rest)
{
    while (!rest.empty()) {
        ssize_t written = ::write(fd, rest.data(), rest.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EBADF) {
                rest = {};
                return {};
            }
            return os_error(errno);
        }
        // Without this check a write that takes no bytes would repeat for ever.
        if (written == 0)
            return Error("failed to write whole buffer");
        rest.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

Result<void> Console::print(std::string_view line)
{
    m_unwritten += line;
    std::string_view rest = m_unwritten;
    auto written = write_whole(m_out_fd, rest);
    // Only the written prefix is dropped. With "ab" already held, "cd\n" printed and 3 bytes
    // written before an error, rest is "d\n" and m_unwritten becomes "d\n".
    m_unwritten.erase(0, m_unwritten.size() - rest.size());
    if (!written)
        return Error("failed printing to stdout: " + written.error_text());
    return {};
}

Result<void> Console::print_error(std::string_view line)
{
    auto written = write_whole(m_err_fd, line);
    if (!written)
        return Error("failed printing to stderr: " + written.error_text());
    return {};
}

void Console::flush_at_exit()
{
    std::string_view rest = m_unwritten;
    (void)write_whole(m_out_fd, rest);
    m_unwritten.clear();
}

} // namespace trelvo::engine
