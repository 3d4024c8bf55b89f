// A text written as one JSON string, for answers and event payloads built as text.
#pragma once

#include <string>
#include <string_view>

namespace trelvo {

// `text` as a JSON string with standard escaping; bytes that are not valid UTF-8
// become U+FFFD.
std::string json_string(std::string_view text);

} // namespace trelvo
