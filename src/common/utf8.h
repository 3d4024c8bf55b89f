// UTF-8 decoding with replacement and strict validation. Both follow the Unicode
// Standard's well-formed byte sequences; a bad stretch is delimited by its maximal
// subpart (the longest start of a sequence that could still have become valid).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace trelvo {

inline constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

// Where strict validation stopped: the valid prefix length, and the length of the
// bad subpart, absent when the input ends in the middle of a sequence.
struct Utf8Error {
    std::size_t valid_up_to { 0 };
    std::optional<std::size_t> error_length;
    bool operator==(const Utf8Error&) const = default;
};

// Absent for valid UTF-8, else the first error.
std::optional<Utf8Error> validate_utf8(std::string_view bytes);
inline bool is_valid_utf8(std::string_view bytes)
{
    return !validate_utf8(bytes).has_value();
}

// Each maximal ill-formed subpart becomes one U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// Decodes the code point at `position` of valid UTF-8 and moves past it.
char32_t next_code_point(std::string_view valid_utf8, std::size_t& position);

// Appends the UTF-8 form of a code point.
void append_code_point(std::string& out, char32_t code_point);

} // namespace trelvo
