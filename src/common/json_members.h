// The raw text of the members of one JSON object, found without building a JSON tree:
// a byte array of megabytes then goes to its own decoder (byte_codec) as it stands,
// and a string of megabytes is decoded once, straight from its text.
#pragma once

#include "common/json_string.h"
#include "common/result.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trelvo {

// The members of one JSON text, read in a single pass that also checks that the whole
// text is valid JSON (RFC 8259: strings of well-formed UTF-8 without raw control
// characters, numbers that fit a double), so that each member is then found without
// another pass over it. Runs of plain characters inside strings are skipped eight
// bytes at a time: a text of megabytes costs about as much as reading it once.
class JsonMembers {
public:
    // Fails when `json` is not valid JSON. A string escape of a lone UTF-16 surrogate
    // ("\ud800", what JSON.stringify writes for a string holding one) reads as U+FFFD,
    // as the page's own conversion of that string to UTF-8 would; the members then
    // keep the repaired copy of the text, otherwise they point into `json`, which must
    // outlive them.
    static Result<JsonMembers> read(std::string_view json);

    // The raw text of the member `key`, exactly as it stands (`[1,2]`, `"a\"b"`,
    // `true`). Absent when the text is not an object or has no such member; when a
    // key repeats, the last member counts.
    std::optional<std::string_view> find(std::string_view key) const;

private:
    struct Member {
        std::string key;
        std::size_t offset;
        std::size_t length;
    };

    std::string_view text() const { return m_repaired ? std::string_view(*m_repaired) : m_json; }

    std::string_view m_json;
    std::optional<std::string> m_repaired;
    std::vector<Member> m_members;
};

// The text a JSON string token stands for, its quotes included, taken from a text that
// JsonMembers::read accepted: plain runs are copied whole and escapes decoded where
// they are, into one allocation. A lone surrogate escape reads as U+FFFD.
std::string string_token_text(std::string_view token);

} // namespace trelvo
