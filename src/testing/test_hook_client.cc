/*
 * Asks the test hook one question over a new Unix stream socket for each call. connect_to opens
 * and connects the socket, send_all writes the line followed by its line feed, and read_line
 * gathers received bytes until the first line feed. With a timeout, SO_RCVTIMEO bounds each recv,
 * and read_line turns the resulting EAGAIN into an error that names the seconds waited. Each
 * failing step returns its error at once.
 */
#include "testing/test_hook_client.h"

#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>

#include <cerrno>
#include <cstring>

#include "common/fd.h"
#include "common/os_error.h"

namespace trelvo::testing {

namespace {

Result<Fd> connect_to(const std::string& socket_path)
{
    Fd socket_fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket_fd)
        return os_error(errno);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // sun_path must also hold the terminating null, so a path of sizeof sun_path bytes or more is
    // refused.
    if (socket_path.size() >= sizeof address.sun_path)
        return Error("test hook socket path too long: " + socket_path);
    std::memcpy(address.sun_path, socket_path.c_str(), socket_path.size() + 1);
    if (::connect(socket_fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        return os_error(errno);
    return socket_fd;
}

Result<void> send_all(int fd, const std::string& bytes)
{
    size_t sent = 0;
    while (sent < bytes.size()) {
        // With MSG_NOSIGNAL, a peer that has closed gives EPIPE as an error instead of raising
        // SIGPIPE.
        ssize_t count = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return os_error(errno);
        sent += static_cast<size_t>(count);
    }
    return {};
}

Result<std::string> read_line(int fd, std::optional<std::chrono::seconds> timeout)
{
    std::string line;
    char buffer[65536];
    while (true) {
        ssize_t count = ::recv(fd, buffer, sizeof buffer, 0);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0 && timeout && (errno == EAGAIN || errno == EWOULDBLOCK))
            return Error("the test hook did not answer within " + std::to_string(timeout->count()) + " s");
        if (count < 0)
            return os_error(errno);
        if (count == 0)
            return Error("the test hook closed the connection without an answer");
        line.append(buffer, static_cast<size_t>(count));
        auto end = line.find('\n');
        if (end != std::string::npos)
            return line.substr(0, end);
    }
}

} // namespace

Result<std::string> ask_test_hook(
    const std::string& socket_path, const std::string& line, std::optional<std::chrono::seconds> timeout)
{
    auto connection = connect_to(socket_path);
    if (!connection)
        return connection.error();
    if (timeout) {
        // The limit applies to each recv call, not to the whole answer, so a hook that keeps
        // sending pieces without a line feed can take longer in total.
        timeval limit { static_cast<time_t>(timeout->count()), 0 };
        ::setsockopt(connection->get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    }
    TRY(send_all(connection->get(), line + "\n"));
    return read_line(connection->get(), timeout);
}

} // namespace trelvo::testing
