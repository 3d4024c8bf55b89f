/*
 * Classifies a failed accept's error number by scanning a table of four exhaustion codes, and
 * sleeps the fixed pause only for those; any other error returns at once.
 */
#include "server/accept_pause.h"

#include <errno.h>

#include <thread>

namespace trelvo::server {

namespace {

constexpr int kExhaustion[] = { EMFILE, ENFILE, ENOBUFS, ENOMEM };

} // namespace

bool is_exhaustion(int error_number)
{
    for (int exhaustion : kExhaustion) {
        if (exhaustion == error_number)
            return true;
    }
    return false;
}

void pause_after_accept_error(int error_number)
{
    if (is_exhaustion(error_number))
        std::this_thread::sleep_for(kAcceptPause);
}

} // namespace trelvo::server
