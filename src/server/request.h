// One request on one connection: a single read, the request line's method and path,
// one answer, then the connection is closed.
#pragma once

#include <string>
#include <string_view>

#include "common/fd.h"
#include "common/result.h"

namespace trelvo::server {

inline constexpr std::size_t kRequestBufferSize = 8192;

// The method (first word) and path (second word, "/" when missing) of the request
// line: the text before the first LF, less a CR right before it, split at runs of
// Unicode white space after decoding with replacement.
struct RequestLine {
    std::string method;
    std::string raw_path;
};
RequestLine parse_request_line(std::string_view request_bytes);

// Answers the one request on `stream` from the files below `root` and closes the
// connection. The error is that of the read or of a write; nothing is written after
// a failed read. A request whose Host field names another machine is answered 403;
// otherwise only GET and HEAD are served. Of the rest of the head only Host fields
// are read.
Result<void> handle_connection(Fd stream, const std::string& root);

} // namespace trelvo::server
