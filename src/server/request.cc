#include "server/request.h"

#include <errno.h>
#include <sys/socket.h>

#include <memory>

#include "common/os_error.h"
#include "common/text.h"
#include "common/utf8.h"
#include "server/host_check.h"
#include "server/percent_decode.h"
#include "server/resolve.h"
#include "server/response.h"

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

Result<void> handle_connection(Fd stream, const std::string& root)
{
    // On the heap, so that a connection thread with the smallest stack still fits.
    auto buffer = std::make_unique_for_overwrite<char[]>(kRequestBufferSize);
    ssize_t received;
    do {
        received = ::recv(stream.get(), buffer.get(), kRequestBufferSize, 0);
    } while (received < 0 && errno == EINTR);
    if (received < 0)
        return os_error(errno);

    std::string_view request_bytes(buffer.get(), static_cast<std::size_t>(received));
    RequestLine request = parse_request_line(request_bytes);
    // A request addressed to another host name than this machine's is refused
    // whatever it asks, so that a page that rebound its own name to 127.0.0.1 reads
    // nothing from here.
    if (!host_allowed(request_bytes))
        return write_response(stream, 403, kTextPlain, Body::fixed("Forbidden"), request.method == "HEAD");
    if (request.method != "GET" && request.method != "HEAD")
        return write_response(stream, 405, kTextPlain, Body::fixed("Method Not Allowed"), false);

    std::string_view url_path = request.raw_path;
    url_path = url_path.substr(0, url_path.find_first_of("?#"));
    Answer answer = resolve(root, percent_decode(url_path));
    return write_response(stream, answer.status, answer.content_type, answer.body, request.method == "HEAD");
}

} // namespace trelvo::server
