// The page's calls as they cross to the host, and who may make them. A call is one
// text of lines: the per-process key; the keys of the arguments that are arrays of
// bytes, as a JSON array of strings (`[]`, `["data"]`); one line of standard base64
// for each of them, in that order; the other arguments as JSON; the command name.
// Only top-level arguments of the program's commands cross as bytes; the shell's own
// commands ("shell:...") read every argument from the JSON, so their key list is `[]`.
// The answer is the JSON text {"ok": <value>} or {"err": "<text>"}, or for bytes
// "bytes:" and their base64. Bytes cross as base64 both ways: a script message carries
// text (a typed array arrives as an object of one member per byte), and as JSON
// numbers they took about 3.6 characters each and seconds to parse.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/json_string.h"
#include "common/result.h"

namespace trelvo::shell {

// One argument that crossed as bytes: its key and its base64 text.
struct ByteText {
    std::string key;
    std::string_view base64;
};

// A call as it arrived; the views point into the text it was read from.
struct CallMessage {
    std::string_view key;
    std::vector<ByteText> byte_texts;
    std::string_view args_json;
    std::string_view name;
};

// Splits the lines of a call; absent when they are not those of one. Call it only
// for a message admit_message admitted: the second line is JSON. Line breaks
// cannot occur in JSON text written by JSON.stringify or in base64, but the name, the
// last line, may itself hold them.
std::optional<CallMessage> parse_call_message(std::string_view text);

// One argument that crossed as bytes, decoded.
struct ByteMember {
    std::string key;
    std::vector<uint8_t> bytes;
};

// Large bytes cross in pieces, each a message of its own sent ahead of the call, so
// that no process holds them more than about once as one text: lines of the key,
// "+<index> <total>" (the argument's place among the call's byte keys and its whole
// length in bytes) and the base64 of the piece. The call then carries the last piece
// on its line for that argument. The page API (page_api.js) sends an argument of more
// than 768 KiB this way, in pieces of 768 KiB with at most four on their way at a
// time; a call made meanwhile waits until those pieces and their call have gone.
struct PartMessage {
    std::string_view key;
    std::size_t index { 0 };
    std::size_t total { 0 };
    std::string_view base64;
};

// Absent when the text is not a piece (a call never has "+" on its second line).
std::optional<PartMessage> parse_part_message(std::string_view text);

// The pieces of one window's coming call, decoded into place as they arrive.
class ByteParts {
public:
    // Fails when the piece is not base64 or does not fit the length it announces;
    // the pieces that came so far are then dropped.
    Result<void> add(const PartMessage& part);
    // The call's arguments that crossed as bytes: the pieces that came ahead of it,
    // then its own lines. Fails when a line is not base64 or the bytes of an argument
    // do not come to the length its pieces announced. The pieces are used up either
    // way, except by a call that names no byte argument: that one takes no pieces, and
    // they stay for the call they came ahead of.
    Result<std::vector<ByteMember>> take(const CallMessage& message);
    // The page that sent the pieces is gone (a new document, or its process ended).
    void clear() { m_members.clear(); }
    bool empty() const { return m_members.empty(); }

private:
    struct Pending {
        std::size_t total { 0 };
        std::vector<uint8_t> bytes;
    };
    std::vector<Pending> m_members;
};

// Decodes the arguments that crossed as bytes, none of them in pieces; fails when
// one is not base64.
Result<std::vector<ByteMember>> decode_byte_members(const CallMessage& message);

// A fresh random key of 256 bits from getrandom, as 64 hexadecimal digits.
Result<std::string> make_call_key();

// Compares in time that does not depend on where the texts differ.
bool same_key(std::string_view a, std::string_view b);

// Whether a page address belongs to the asset scheme.
bool is_asset_page(std::string_view uri);

// Admits a message by its key, then by the page the web view shows; otherwise the
// text of the refusal. The key is compared first, in time that does not depend on
// where it differs, and nothing of the message but its first `key.size() + 1`
// characters (the key and its line break) is looked at: a message without the key
// costs that one comparison whatever follows it, so `head` may be just those
// characters.
Result<void> admit_message(std::string_view head, std::string_view key, std::string_view page_uri);

// The names of the shell's own commands start with this prefix ("shell:dialog.open").
inline constexpr std::string_view kShellCommandPrefix = "shell:";

std::string resolve_answer(std::string_view json_value);
std::string reject_answer(std::string_view error_text);

// The answer of a call resolved with bytes: "bytes:" and their standard base64. The
// page API resolves it with the array of numbers, or with a Uint8Array for a caller
// that asks for typed arrays. No JSON text starts with "b".
std::string bytes_answer(std::span<const uint8_t> bytes);

// The page API script with the key in place of its placeholder.
std::string page_api_with_key(std::string_view script, std::string_view key);

} // namespace trelvo::shell
