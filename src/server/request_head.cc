#include "server/request_head.h"

#include <algorithm>

#include "server/socket_read.h"

namespace trelvo::server {

std::optional<std::size_t> end_of_head(std::string_view bytes, std::size_t from)
{
    for (std::size_t at = bytes.find('\n', from); at != std::string_view::npos; at = bytes.find('\n', at + 1)) {
        std::string_view after = bytes.substr(at + 1);
        if (after.starts_with('\n'))
            return at + 2;
        if (after.starts_with("\r\n"))
            return at + 3;
    }
    return std::nullopt;
}

Result<RequestHead> read_request_head(const Fd& stream, const HeadLimits& limits)
{
    const std::size_t bound = std::max(limits.bytes, kFirstReadSize);
    RequestHead head;
    // On the heap, so that a connection thread with the smallest stack still fits.
    head.bytes.resize(kFirstReadSize);
    auto first = receive(stream, head.bytes.data(), kFirstReadSize);
    if (!first)
        return first.error();
    head.first_read_size = *first;
    std::size_t held = *first;
    if (held == 0 || end_of_head(std::string_view(head.bytes.data(), held))) {
        head.bytes.resize(held);
        return head;
    }

    const auto deadline = std::chrono::steady_clock::now() + limits.time;
    head.bytes.resize(bound);
    for (;;) {
        if (held == bound) {
            head.over_bound = true;
            break;
        }
        auto readable = wait_readable(stream, deadline);
        if (!readable)
            return readable.error();
        if (!*readable)
            return Error("the request head did not end in time");
        auto received = receive(stream, head.bytes.data() + held, bound - held);
        if (!received)
            return received.error();
        // The client ended its side: the head is what came.
        if (*received == 0)
            break;
        std::size_t from = held >= 2 ? held - 2 : 0;
        held += *received;
        if (end_of_head(std::string_view(head.bytes.data(), held), from))
            break;
    }
    head.bytes.resize(held);
    return head;
}

} // namespace trelvo::server
