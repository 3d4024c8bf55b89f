// Small pieces of JSON text for the command layer: a string written as JSON, and
// the raw text of one member of an object, found without building a JSON tree (a
// byte array of megabytes then goes to its own decoder as it stands).
#pragma once

#include "common/result.h"

#include <optional>
#include <string>
#include <string_view>

namespace trelvo::core {

// `text` as a JSON string with standard escaping; bytes that are not valid UTF-8
// become U+FFFD.
std::string json_string(std::string_view text);

// The raw text of the member `key` of the JSON object `json`, exactly as it stands
// (`[1,2]`, `"a\"b"`, `true`). Absent when `json` is not an object or has no such
// member; when a key repeats, the last member counts. Fails when `json` is not valid
// JSON.
Result<std::optional<std::string_view>> find_member(std::string_view json, std::string_view key);

} // namespace trelvo::core
