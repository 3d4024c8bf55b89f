// The form of every answer of the local app server: the fixed four-line HTTP/1.1 head
// followed by the body, and the content type of a served file by its extension.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/fd.h"
#include "common/result.h"
#include "server/body.h"

namespace trelvo::server {

inline constexpr std::string_view kTextPlain = "text/plain; charset=utf-8";

// "OK", "Forbidden", "Not Found", "Method Not Allowed", "Request Header Fields Too
// Large"; "Error" for any other status.
std::string_view reason_phrase(uint16_t status);

// The head: status line, Content-Type, Content-Length (the full body length, also
// for HEAD), "Connection: close", each ended by CR LF, then an empty line.
std::string response_head(uint16_t status, std::string_view content_type, uint64_t body_length);

// Writes the head, then the body unless `head_only`, going on after partial writes;
// the rest of a streamed body follows from its file. Never raises the broken-pipe
// signal: a peer that went away is the error returned, and so is a file that ended
// before the body's length. The connection stays open; closing it is the caller's.
Result<void> write_response(
    const Fd& stream, uint16_t status, std::string_view content_type, const Body& body, bool head_only);

// The content type for the file name's extension, compared exactly (letter case
// included); "application/octet-stream" for any other, an empty or no extension.
std::string_view content_type_for(std::string_view path);

} // namespace trelvo::server
