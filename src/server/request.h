// One request on one connection: its head, the request line's method and path from
// the first read, one answer, then the connection is closed.
//
// In order: the head is read (request_head.h); a Host field that names another
// machine is answered 403 (host_check.h), a head over its bound 431, a method other
// than GET and HEAD 405; otherwise the path, cut at its first "?" or "#", is
// percent-decoded (percent_decode.h) and resolved below the root (resolve.h), and its
// answer written (response.h). After an answer written whole, when the client may
// still be sending (request_head.h's more_may_come, or bytes already waiting unread),
// the close first drops what it sends, for a limited time (lingering_close.h);
// otherwise, and after a failed read, a head that did not come in time or a failed
// write, the connection is simply closed. The engine and the desktop program's server share everything from here
// down; only their accept loops are their own.
#pragma once

#include <string>
#include <string_view>

#include "common/fd.h"
#include "common/result.h"
#include "server/lingering_close.h"
#include "server/request_head.h"

namespace trelvo::server {

// The method (first word) and path (second word, "/" when missing) of the request
// line: the text before the first LF, less a CR right before it, split at runs of
// Unicode white space after decoding with replacement.
struct RequestLine {
    std::string method;
    std::string raw_path;
};
RequestLine parse_request_line(std::string_view request_bytes);

struct ConnectionLimits {
    HeadLimits head;
    DrainLimits drain;
};

// Answers the one request on `stream` from the files below `root` and closes the
// connection. The error is that of a read, of the head's time limit, or of a write;
// nothing is written after a failed read. A request with a Host field that names
// another machine anywhere in its head is answered 403, a head longer than its bound
// 431; otherwise only GET and HEAD are served. Of the head past the request line only
// Host fields are read.
Result<void> handle_connection(Fd stream, const std::string& root, const ConnectionLimits& limits = {});

} // namespace trelvo::server
