#include "engine/process_start.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>

namespace trelvo::engine {

void prepare_process()
{
    // Reopening in order keeps each number: the lowest free descriptor is the one closed.
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        if (::open("/dev/null", O_RDWR) != fd)
            ::abort();
    }
    // A write to a socket or pipe whose reader has gone fails with EPIPE instead.
    ::signal(SIGPIPE, SIG_IGN);
}

} // namespace trelvo::engine
