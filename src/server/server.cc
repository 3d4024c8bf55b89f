#include "server/server.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string_view>

#include "common/fatal.h"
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

Result<Fd> open_listener()
{
    Fd listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!listener)
        return os_error(errno);
    int on = 1;
    if (::setsockopt(listener.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0)
        return os_error(errno);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = 0;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return os_error(errno);
    if (::listen(listener.get(), 128) != 0)
        return os_error(errno);
    return listener;
}

Result<uint16_t> local_port(const Fd& listener)
{
    sockaddr_in address {};
    socklen_t length = sizeof address;
    if (::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return os_error(errno);
    return ntohs(address.sin_port);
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
    auto opened = open_listener();
    if (!opened)
        stop_program("failed to bind local server", opened.error());
    auto port = local_port(*opened);
    if (!port)
        stop_program("no local address", port.error());
    int refused = start_detached_thread(
        [listener = std::move(*opened), root = std::move(root)]() mutable noexcept {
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
        (void)start_detached_thread([root = root, stream = std::move(stream)]() mutable noexcept {
            serve(std::move(stream), root);
        });
    }
}

} // namespace trelvo::server
