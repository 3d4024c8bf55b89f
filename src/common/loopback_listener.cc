#include "common/loopback_listener.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "common/os_error.h"

namespace trelvo {

Result<Fd> listen_on_loopback(uint16_t port)
{
    // Each failure takes its error number before the socket is closed on return.
    Fd listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!listener)
        return os_error(errno);
    int on = 1;
    // SO_REUSEADDR has to be set before bind to apply to that bind.
    if (::setsockopt(listener.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0)
        return os_error(errno);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return os_error(errno);
    if (::listen(listener.get(), 128) != 0)
        return os_error(errno);
    return listener;
}

Result<uint16_t> bound_port(const Fd& listener)
{
    sockaddr_in address {};
    socklen_t length = sizeof address;
    // getsockname reports the port the system picked when listening at port 0.
    if (::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return os_error(errno);
    return ntohs(address.sin_port);
}

} // namespace trelvo
