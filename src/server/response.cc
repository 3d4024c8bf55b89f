#include "server/response.h"

#include <errno.h>
#include <sys/socket.h>
#include <sys/uio.h>

#include <charconv>

#include "common/os_error.h"
#include "common/text.h"

namespace trelvo::server {

namespace {

struct Reason {
    uint16_t status;
    std::string_view phrase;
};

constexpr Reason kReasons[] = {
    { 200, "OK" },
    { 403, "Forbidden" },
    { 404, "Not Found" },
    { 405, "Method Not Allowed" },
};

struct ContentType {
    std::string_view extension;
    std::string_view type;
};

// Searched in order; the first row whose extension matches wins.
constexpr ContentType kContentTypes[] = {
    { "html", "text/html; charset=utf-8" },
    { "js", "text/javascript; charset=utf-8" },
    { "mjs", "text/javascript; charset=utf-8" },
    { "css", "text/css; charset=utf-8" },
    { "json", "application/json; charset=utf-8" },
    { "map", "application/json; charset=utf-8" },
    { "wasm", "application/wasm" },
    { "svg", "image/svg+xml" },
    { "png", "image/png" },
    { "jpg", "image/jpeg" },
    { "jpeg", "image/jpeg" },
    { "ico", "image/x-icon" },
    { "txt", kTextPlain },
};

constexpr std::string_view kOctetStream = "application/octet-stream";

void append_decimal(std::string& out, uint64_t value)
{
    char digits[20];
    auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
    (void)error;
    out.append(digits, end);
}

} // namespace

std::string_view reason_phrase(uint16_t status)
{
    for (const Reason& reason : kReasons) {
        if (reason.status == status)
            return reason.phrase;
    }
    return "Error";
}

std::string response_head(uint16_t status, std::string_view content_type, std::size_t body_length)
{
    std::string_view reason = reason_phrase(status);
    std::string head;
    head.reserve(80 + reason.size() + content_type.size());
    head += "HTTP/1.1 ";
    append_decimal(head, status);
    head += ' ';
    head += reason;
    head += "\r\nContent-Type: ";
    head += content_type;
    head += "\r\nContent-Length: ";
    append_decimal(head, body_length);
    head += "\r\nConnection: close\r\n\r\n";
    return head;
}

Result<void> write_response(
    const Fd& stream, uint16_t status, std::string_view content_type, std::string_view body, bool head_only)
{
    std::string head = response_head(status, content_type, body.size());
    // Head and body go out in one gathering send; after a partial send the rest follows.
    iovec parts[2] = {
        { const_cast<char*>(head.data()), head.size() },
        { const_cast<char*>(body.data()), head_only ? 0 : body.size() },
    };
    iovec* first = parts;
    std::size_t count = parts[1].iov_len == 0 ? 1 : 2;
    while (count > 0) {
        msghdr message {};
        message.msg_iov = first;
        message.msg_iovlen = count;
        ssize_t sent = ::sendmsg(stream.get(), &message, MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR)
                continue;
            return os_error(errno);
        }
        if (sent == 0)
            return Error("failed to write whole buffer");
        auto left = static_cast<std::size_t>(sent);
        while (count > 0 && left >= first->iov_len) {
            left -= first->iov_len;
            ++first;
            --count;
        }
        if (count > 0) {
            first->iov_base = static_cast<char*>(first->iov_base) + left;
            first->iov_len -= left;
        }
    }
    return {};
}

std::string_view content_type_for(std::string_view path)
{
    std::string_view extension = file_extension(path).value_or("");
    for (const ContentType& row : kContentTypes) {
        if (row.extension == extension)
            return row.type;
    }
    return kOctetStream;
}

} // namespace trelvo::server
