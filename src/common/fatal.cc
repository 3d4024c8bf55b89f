#include "common/fatal.h"

#include <unistd.h>

#include <string>

#include "common/write_all.h"

namespace trelvo {

void exit_with_line(std::string_view line, int status)
{
    // A standard error that cannot be written changes nothing: the program stops.
    (void)write_all(STDERR_FILENO, std::string(line) + "\n");
    ::_exit(status);
}

} // namespace trelvo
