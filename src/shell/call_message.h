// The page's calls as they cross to the host, and who may make them. A call is one
// text: the per-process key, the arguments as JSON and the command name, one per line;
// the answer is the JSON text {"ok": <value>} or {"err": "<text>"}, or for an array
// of bytes {"bytes": "<base64>"}.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace trelvo::shell {

struct CallMessage {
    std::string key;
    std::string args_json;
    std::string name;
};

// Splits "<key>\n<args JSON>\n<name>"; the name may itself hold line breaks.
std::optional<CallMessage> parse_call_message(std::string_view text);

// A fresh random key of 256 bits from getrandom, as 64 hexadecimal digits.
Result<std::string> make_call_key();

// Compares in time that does not depend on where the texts differ.
bool same_key(std::string_view a, std::string_view b);

// Whether a page address belongs to the asset scheme.
bool is_asset_page(std::string_view uri);

// Admits a call only when it parsed, carries the key and comes while the web view
// shows a page of the asset scheme; otherwise the text of the refusal.
Result<void> admit_call(const std::optional<CallMessage>& message, std::string_view key, std::string_view page_uri);

// The names of the shell's own commands start with this prefix ("shell:dialog.open").
inline constexpr std::string_view kShellCommandPrefix = "shell:";

std::string resolve_answer(std::string_view json_value);
std::string reject_answer(std::string_view error_text);

// The answer for a value that is a non-empty array of bytes ("[0,255,7]", as the
// storage commands write them): {"bytes":"<base64>"}, which the page API turns back
// into the array of numbers. Parsing megabytes of number text in the page is what
// made large reads slow. Absent for every other JSON value.
std::optional<std::string> byte_array_answer(std::string_view json_value);

// `text` as a JSON string; bytes that are not UTF-8 become U+FFFD.
std::string json_string(std::string_view text);

// The page API script with the key in place of its placeholder.
std::string page_api_with_key(std::string_view script, std::string_view key);

} // namespace trelvo::shell
