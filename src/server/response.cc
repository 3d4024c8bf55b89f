/*
 * Builds the HTTP/1.1 head from a status, a content type and a body length, and writes it together
 * with the body. The head and the in-memory part of the body go out in one gathering send. A
 * streamed body's remaining bytes then follow from its file, starting at the offset where the
 * memory part ended. Reason phrases and content types come from small tables searched in order.
 */
#include "server/response.h"

#include <sys/uio.h>

#include <charconv>

#include "common/text.h"
#include "server/send_all.h"
#include "server/send_file.h"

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
    { 431, "Request Header Fields Too Large" },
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
    // Twenty digits hold the largest uint64_t, 18446744073709551615, so to_chars always has room
    // and its error is ignored.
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

std::string response_head(uint16_t status, std::string_view content_type, uint64_t body_length)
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
    const Fd& stream, uint16_t status, std::string_view content_type, const Body& body, bool head_only)
{
    // The head carries body.length(), the whole length, even when only a first part is in memory
    // or head_only is set.
    std::string head = response_head(status, content_type, body.length());
    std::string_view in_memory = body.bytes();
    // Head and the body's bytes in memory go out in one gathering send; after a
    // partial send the rest follows.
    iovec parts[2] = {
        { const_cast<char*>(head.data()), head.size() },
        { const_cast<char*>(in_memory.data()), head_only ? 0 : in_memory.size() },
    };
    TRY(send_all(stream, parts));
    // Sending ends here when only the head was asked for or the body has no file rest. Otherwise
    // the file is read from in_memory.size(): for a 100000-byte file with 65536 bytes in memory,
    // 34464 more bytes go out starting at 65536.
    if (head_only || !body.rest())
        return {};
    return send_file(stream, body.rest(), in_memory.size(), body.length() - in_memory.size());
}

std::string_view content_type_for(std::string_view path)
{
    // A path with no extension becomes the empty string, which no row holds, so it falls through
    // to octet-stream.
    std::string_view extension = file_extension(path).value_or("");
    for (const ContentType& row : kContentTypes) {
        if (row.extension == extension)
            return row.type;
    }
    return kOctetStream;
}

} // namespace trelvo::server
