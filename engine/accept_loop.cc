/*
 * Runs the engine's accept loop. Each accepted socket is wrapped in an Fd and handed to a detached
 * thread, together with the thread's own copy of the root, and that thread calls serve_connection.
 * The stack size is read from the environment once, just before the first thread starts, and is
 * reused for every later thread. Accept errors other than EINTR are printed, followed by a pause
 * before the next accept.
 */
#include "engine/accept_loop.h"

#include <errno.h>
#include <stdlib.h>
#include <sys/socket.h>

#include <exception>
#include <optional>

#include "common/os_error.h"
#include "engine/failure_report.h"
#include "engine/stack_size.h"
#include "server/accept_pause.h"
#include "server/detached_thread.h"
#include "server/request.h"

namespace trelvo::engine {

void serve_connection(Fd stream, const std::string& root) noexcept
{
    // An exception leaving this noexcept function would call std::terminate and end the whole
    // process, so every exception is caught here.
    try {
        (void)server::handle_connection(std::move(stream), root);
    } catch (const std::exception& failure) {
        write_failure_report(kUnnamedThread, failure.what());
    } catch (...) {
        write_failure_report(kUnnamedThread, "unknown failure");
    }
}

Error accept_loop(const Fd& listener, const std::string& root, Console& console)
{
    // Worked out when the first connection thread is about to start, then fixed.
    std::optional<std::size_t> stack_size;
    for (;;) {
        int accepted;
        // EINTR only means a signal interrupted the wait, so accept is retried without a report.
        do {
            accepted = ::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC);
        } while (accepted < 0 && errno == EINTR);
        if (accepted < 0) {
            int error_number = errno;
            auto printed = console.print_error("engine: accept error: " + os_error_text(error_number) + "\n");
            if (!printed)
                return printed.error();
            // Retrying at once would turn a persistent accept error into a loop that keeps
            // printing the same line.
            server::pause_after_accept_error(error_number);
            continue;
        }
        Fd stream(accepted);
        // The optional caches the result, so the environment variable is read once, at the first
        // connection, and never again.
        if (!stack_size)
            stack_size = thread_stack_size(configured_stack_size(::getenv(kStackSizeVariable)));
        // The root copy is captured first so that, on a refusal, the connection is
        // closed before the copy is released.
        int refused = server::start_detached_thread(
            [root_copy = root, stream = std::move(stream)]() mutable noexcept {
                serve_connection(std::move(stream), root_copy);
            },
            *stack_size);
        if (refused)
            return Error("failed to spawn thread: " + spawn_error_text(refused));
    }
}

} // namespace trelvo::engine
