#include "server/request_head.h"

#include <string.h>

#include <algorithm>
#include <memory>

#include "server/head_fields.h"
#include "server/socket_read.h"

namespace trelvo::server {

namespace {

// The bytes of a head as they come: on the heap, so that a connection thread with the
// smallest stack still fits, and never filled in advance, so that what no read reached
// costs no memory.
class HeadBuffer {
public:
    explicit HeadBuffer(std::size_t capacity)
        : m_bytes(std::make_unique_for_overwrite<char[]>(capacity))
        , m_capacity(capacity)
    {
    }

    char* free_space() { return m_bytes.get() + m_held; }
    std::size_t free_size() const { return m_capacity - m_held; }
    std::size_t held() const { return m_held; }
    std::string_view view() const { return { m_bytes.get(), m_held }; }

    void add(std::size_t count) { m_held += count; }

    // Doubles the room, up to `bound`.
    void grow(std::size_t bound)
    {
        std::size_t capacity = std::min(m_capacity * 2, bound);
        auto bytes = std::make_unique_for_overwrite<char[]>(capacity);
        ::memcpy(bytes.get(), m_bytes.get(), m_held);
        m_bytes = std::move(bytes);
        m_capacity = capacity;
    }

private:
    std::unique_ptr<char[]> m_bytes;
    std::size_t m_capacity;
    std::size_t m_held = 0;
};

// A Content-Length other than 0 or any Transfer-Encoding; a name with white space
// around it counts too, since waiting for what may come costs only time.
bool announces_body(std::string_view head)
{
    return !every_field(head, [](const HeadField& field) {
        std::string_view name = trim_optional_white_space(field.name);
        if (equal_ignoring_ascii_case(name, "content-length"))
            return field.value == "0";
        return !equal_ignoring_ascii_case(name, "transfer-encoding");
    });
}

} // namespace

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
    HeadBuffer buffer(kFirstReadSize);
    auto first = receive(stream, buffer.free_space(), buffer.free_size());
    if (!first)
        return first.error();
    buffer.add(*first);
    head.first_read_size = *first;
    head.end = end_of_head(buffer.view());
    if (*first == 0 || head.end) {
        head.bytes = buffer.view();
        return head;
    }

    const auto deadline = std::chrono::steady_clock::now() + limits.time;
    while (!head.end) {
        if (buffer.held() == bound) {
            head.over_bound = true;
            break;
        }
        auto readable = wait_readable(stream, deadline);
        if (!readable)
            return readable.error();
        if (!*readable)
            return Error("the request head did not end in time");
        // The room doubles only when bytes come for it.
        if (buffer.free_size() == 0)
            buffer.grow(bound);
        auto received = receive(stream, buffer.free_space(), buffer.free_size());
        if (!received)
            return received.error();
        // The client ended its side: the head is what came.
        if (*received == 0)
            break;
        std::size_t from = buffer.held() >= 2 ? buffer.held() - 2 : 0;
        buffer.add(*received);
        head.end = end_of_head(buffer.view(), from);
    }
    head.bytes = buffer.view();
    return head;
}

bool more_may_come(const RequestHead& head)
{
    // The rest of a head over the bound is still unread.
    if (head.over_bound)
        return true;
    // The client ended its side before the blank line, or sent nothing.
    if (!head.end)
        return false;
    // Part of a body or of another request came with the head: more may follow.
    if (head.bytes.size() > *head.end)
        return true;
    return announces_body(std::string_view(head.bytes).substr(0, *head.end));
}

} // namespace trelvo::server
