/*
 * Starts a detached POSIX thread that takes a heap work object, runs it and deletes it, with an
 * optional stack size set through thread attributes.
 */
#include "server/detached_thread.h"

#include <pthread.h>

namespace trelvo::server {

namespace {

void* run_work(void* argument)
{
    // Adopting the raw pointer here deletes the work as soon as run returns.
    std::unique_ptr<DetachedWork> work(static_cast<DetachedWork*>(argument));
    work->run();
    return nullptr;
}

} // namespace

int start_detached(std::unique_ptr<DetachedWork> work, std::size_t stack_size)
{
    pthread_attr_t attributes;
    if (int error = ::pthread_attr_init(&attributes))
        return error;
    int error = stack_size > 0 ? ::pthread_attr_setstacksize(&attributes, stack_size) : 0;
    pthread_t thread;
    // If setting the stack size fails, no thread is created and that error is returned; on any
    // failure `work` is still owned here and is destroyed unrun.
    if (!error)
        error = ::pthread_create(&thread, &attributes, run_work, work.get());
    ::pthread_attr_destroy(&attributes);
    if (error)
        return error;
    // The thread owns the work now.
    (void)work.release();
    ::pthread_detach(thread);
    return 0;
}

} // namespace trelvo::server
