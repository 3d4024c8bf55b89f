// Byte arrays as they cross the page boundary: a JSON array of integers 0..255, and
// its compact form, standard base64, in which the page API carries them both ways.
// Written by hand rather than through a JSON library's tree, which would hold one
// node per byte (hundreds of megabytes and seconds for a 16 MiB file); no library
// we build on offers base64.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace trelvo {

// Parses the JSON text of one byte array. Accepted: "[", elements separated by ",",
// "]", with JSON white space (space, tab, line feed, carriage return) before and
// after any of them. Each element must be written as a JSON integer (no fraction, no
// exponent) whose value lies in 0..255 ("-0" is 0). Anything else fails with a
// short reason: "expected an array of integers from 0 to 255, found null",
// "element 2 is 1.5, not an integer from 0 to 255", "expected ',' or ']' at offset 7".
Result<std::vector<uint8_t>> parse_byte_array(std::string_view json_text);

// Appends the compact JSON array of the bytes to `out`: "[1,2,3]", "[]" when empty.
void append_byte_array(std::string& out, const std::vector<uint8_t>& bytes);

// Appends the standard base64 of the bytes to `out`: the alphabet "A"-"Z", "a"-"z",
// "0"-"9", "+", "/", with "=" padding to a multiple of four characters.
void append_base64(std::string& out, std::span<const uint8_t> bytes);

// Decodes standard base64 as append_base64 writes it: a multiple of four characters
// of the alphabet, one or two "=" only at the end, nothing else (no white space).
// Fails with a short reason: "base64 text of 5 characters, not a multiple of four",
// "'*' at offset 3 is not a base64 character", "byte 10 at offset 4 is not a base64
// character".
Result<std::vector<uint8_t>> parse_base64(std::string_view text);

// The same, appending the bytes to `out`, which is left as it was on failure.
Result<void> append_decoded_base64(std::vector<uint8_t>& out, std::string_view text);

} // namespace trelvo
