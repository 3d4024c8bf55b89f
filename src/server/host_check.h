// Which requests the local servers answer: only those addressed to this machine. A
// web page that the user visits elsewhere could otherwise make its own host name
// resolve to 127.0.0.1 (DNS rebinding) and read everything served here as its own.
#pragma once

#include <string_view>

namespace trelvo::server {

// Whether a Host field's value names this machine: an IPv4 literal, an IPv6 literal
// in brackets, "localhost" or a name ending in ".localhost" (any letter case), each
// with or without a port (":" and one to five digits, at most 65535). An empty value
// names nothing.
bool names_this_machine(std::string_view host);

// Whether the request's head, among `request_bytes` (the head as read, perhaps
// followed by more), lets it be answered: true without a Host field, and when every
// Host field (its name in any letter case, its value without the white space around
// it) names this machine. The head's lines end at the first empty line or at the end
// of the bytes; a last line cut off by that end counts as it stands.
bool host_allowed(std::string_view request_bytes);

} // namespace trelvo::server
