// Byte arrays as they cross the page boundary: a JSON array of integers 0..255.
// Written by hand rather than through a JSON library's tree, which would hold one
// node per byte (hundreds of megabytes and seconds for a 16 MiB file).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace trelvo::fs {

// Parses the JSON text of one byte array. Accepted: "[", elements separated by ",",
// "]", with JSON white space (space, tab, line feed, carriage return) before and
// after any of them. Each element must be written as a JSON integer (no fraction, no
// exponent) whose value lies in 0..255 ("-0" is 0). Anything else fails with a
// short reason: "expected an array of integers from 0 to 255, found null",
// "element 2 is 1.5, not an integer from 0 to 255", "expected ',' or ']' at offset 7".
Result<std::vector<uint8_t>> parse_byte_array(std::string_view json_text);

// Appends the compact JSON array of the bytes to `out`: "[1,2,3]", "[]" when empty.
void append_byte_array(std::string& out, const std::vector<uint8_t>& bytes);

} // namespace trelvo::fs
