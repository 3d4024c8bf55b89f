#include "engine/startup.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "common/os_error.h"
#include "common/real_path.h"
#include "common/utf8.h"

namespace trelvo::engine {

namespace {

constexpr const char* kBindAddress = "127.0.0.1";

Error bind_failure(uint16_t port, int error_number)
{
    return Error("engine: failed to bind " + std::string(kBindAddress) + ":" + std::to_string(port) + ": "
        + os_error_text(error_number));
}

} // namespace

Result<std::string> served_root(const std::string& directory)
{
    auto failure = [&](const std::string& error_text) {
        return Error("engine: cannot access directory '" + utf8_lossy(directory) + "': " + error_text);
    };
    auto resolved = real_path(directory);
    if (!resolved)
        return failure(resolved.error_text());
    return resolved;
}

Result<Fd> open_listener(uint16_t port)
{
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    ::inet_pton(AF_INET, kBindAddress, &address.sin_addr);

    Fd listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!listener)
        return bind_failure(port, errno);
    // Each failure takes its error number before the socket is closed on return.
    int on = 1;
    if (::setsockopt(listener.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0)
        return bind_failure(port, errno);
    if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return bind_failure(port, errno);
    if (::listen(listener.get(), 128) != 0)
        return bind_failure(port, errno);
    return listener;
}

std::string announcement(std::string_view root, uint16_t port)
{
    return "engine: serving " + utf8_lossy(root) + " at http://localhost:" + std::to_string(port) + "\n";
}

} // namespace trelvo::engine
