// Percent-decoding of request paths. A "%" that does not begin an escape stays as it
// is; besides two hexadecimal digits, "%+" followed by one digit is an escape too.
#pragma once

#include <string>
#include <string_view>

namespace trelvo::server {

// Decodes the escapes of `input` byte by byte, then reads the bytes as UTF-8 with
// each ill-formed subpart replaced by U+FFFD. "+" stays "+", and decoded bytes are
// never decoded again ("%2541" gives "%41").
std::string percent_decode(std::string_view input);

} // namespace trelvo::server
