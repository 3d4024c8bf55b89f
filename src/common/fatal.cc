#include "common/fatal.h"

#include <errno.h>
#include <unistd.h>

#include <string>

namespace trelvo {

void exit_with_line(std::string_view line, int status)
{
    std::string whole = std::string(line) + "\n";
    std::string_view rest = whole;
    while (!rest.empty()) {
        ssize_t written = ::write(STDERR_FILENO, rest.data(), rest.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            break;
        rest.remove_prefix(static_cast<std::size_t>(written));
    }
    ::_exit(status);
}

} // namespace trelvo
