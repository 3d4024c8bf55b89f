#include "server/request.h"

#include "common/text.h"
#include "common/utf8.h"
#include "server/host_check.h"
#include "server/percent_decode.h"
#include "server/resolve.h"
#include "server/response.h"
#include "server/socket_read.h"

namespace trelvo::server {

RequestLine parse_request_line(std::string_view request_bytes)
{
    // An LF or CR byte is never part of an ill-formed subpart, so cutting the line
    // before decoding gives the same text as decoding the whole request.
    std::string_view line = request_bytes.substr(0, request_bytes.find('\n'));
    if (line.size() < request_bytes.size() && !line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    std::string text = utf8_lossy(line);
    std::vector<std::string_view> words = split_unicode_white_space(text);
    RequestLine request;
    if (!words.empty())
        request.method = words[0];
    request.raw_path = words.size() > 1 ? std::string(words[1]) : std::string("/");
    return request;
}

namespace {

// Classifies the request and answers it exactly once.
Result<void> answer(const Fd& stream, const RequestHead& head, const std::string& root)
{
    // The method and the path come from the first read alone.
    RequestLine request = parse_request_line(head.first_read());
    bool head_only = request.method == "HEAD";
    // A request addressed to another host name than this machine's is refused
    // whatever it asks, so that a page that rebound its own name to 127.0.0.1 reads
    // nothing from here; every Host field of the head counts, however long it is.
    if (!host_allowed(head.bytes))
        return write_response(stream, 403, kTextPlain, Body::fixed("Forbidden"), head_only);
    // A Host field could follow what was read of a head over the bound: never served.
    if (head.over_bound)
        return write_response(stream, 431, kTextPlain, Body::fixed("Request Header Fields Too Large"), head_only);
    if (request.method != "GET" && request.method != "HEAD")
        return write_response(stream, 405, kTextPlain, Body::fixed("Method Not Allowed"), false);

    std::string_view url_path = request.raw_path;
    url_path = url_path.substr(0, url_path.find_first_of("?#"));
    Answer answer = resolve(root, percent_decode(url_path));
    return write_response(stream, answer.status, answer.content_type, answer.body, head_only);
}

} // namespace

Result<void> handle_connection(Fd stream, const std::string& root, const ConnectionLimits& limits)
{
    bool linger = false;
    {
        auto head = read_request_head(stream, limits.head);
        if (!head)
            return head.error();
        // After a failed write the client is gone: there is nothing left to wait for.
        TRY(answer(stream, *head, root));
        linger = more_may_come(*head);
    }
    // Bytes that came after the last read, unannounced, would make the close a reset
    // just as well.
    if (linger || has_unread_bytes(stream))
        close_after_answer(std::move(stream), limits.drain);
    // Otherwise nothing more is coming: the close ends the connection at once.
    return {};
}

} // namespace trelvo::server
