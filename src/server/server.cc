#include "server/server.h"

#include <errno.h>
#include <sys/socket.h>

#include <string_view>

#include "common/fatal.h"
#include "common/loopback_listener.h"
#include "common/os_error.h"
#include "common/real_path.h"
#include "server/accept_pause.h"
#include "server/detached_thread.h"

namespace trelvo::server {

namespace {

[[noreturn]] void stop_program(std::string_view message, const Error& error)
{
    exit_with_line(std::string(message) + ": " + error.text(), 101);
}

void serve(Fd stream, const std::string& root) noexcept
{
    // Whatever happens on one connection stays there: its result and any exception
    // are dropped, and the connection is closed on the way out.
    try {
        (void)handle_connection(std::move(stream), root);
    } catch (...) {
    }
}

} // namespace

uint16_t start(std::string root)
{
    if (auto canonical = real_path(root))
        root = std::move(*canonical);
    auto opened = listen_on_loopback(0);
    if (!opened)
        stop_program("failed to bind local server", opened.error());
    auto port = bound_port(*opened);
    if (!port)
        stop_program("no local address", port.error());
    int refused = start_detached_thread([listener = std::move(*opened), root = std::move(root)]() mutable noexcept {
        accept_loop(std::move(listener), std::move(root));
    });
    if (refused)
        stop_program("failed to spawn thread", os_error(refused));
    return *port;
}

void accept_loop(Fd listener, std::string root)
{
    for (;;) {
        Fd stream(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (!stream) {
            pause_after_accept_error(errno);
            continue;
        }
        // A refused thread takes its connection with it: closed, unanswered.
        (void)start_detached_thread(
            [root = root, stream = std::move(stream)]() mutable noexcept { serve(std::move(stream), root); });
    }
}

} // namespace trelvo::server
