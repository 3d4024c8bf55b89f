#include "server/detached_thread.h"

#include <pthread.h>

#include "common/os_error.h"

namespace trelvo::server {

namespace {

void* run_work(void* argument)
{
    std::unique_ptr<DetachedWork> work(static_cast<DetachedWork*>(argument));
    work->run();
    return nullptr;
}

} // namespace

Result<void> start_detached(std::unique_ptr<DetachedWork> work, std::size_t stack_size)
{
    pthread_attr_t attributes;
    if (int error = ::pthread_attr_init(&attributes))
        return os_error(error);
    int error = stack_size > 0 ? ::pthread_attr_setstacksize(&attributes, stack_size) : 0;
    pthread_t thread;
    if (!error)
        error = ::pthread_create(&thread, &attributes, run_work, work.get());
    ::pthread_attr_destroy(&attributes);
    if (error)
        return os_error(error);
    // The thread owns the work now.
    (void)work.release();
    ::pthread_detach(thread);
    return {};
}

} // namespace trelvo::server
