/*
 * Parses and admits the text messages the page sends to the host, and builds the text answers sent
 * back. admit_message first checks a message's key line and the page URI. The message is then read
 * either as a piece (parse_part_message, stored through ByteParts::add) or as a call
 * (parse_call_message); ByteParts::take joins the call's byte arguments with the pieces that came
 * ahead of it. Parsed messages hold views into the message text, so that text must outlive them.
 * make_call_key and page_api_with_key produce the key that the page script carries.
 */
#include "shell/call_message.h"

#include <sys/random.h>

#include <algorithm>
#include <cerrno>

#include <nlohmann/json.hpp>

#include "common/byte_codec.h"
#include "common/os_error.h"
#include "shell/asset_response.h"

namespace trelvo::shell {

std::optional<CallMessage> parse_call_message(std::string_view text)
{
    // Takes the next line off the front of `text`; false when no line break is left.
    auto take_line = [&](std::string_view& line) {
        size_t end = text.find('\n');
        if (end == std::string_view::npos)
            return false;
        line = text.substr(0, end);
        text.remove_prefix(end + 1);
        return true;
    };
    CallMessage message;
    std::string_view byte_keys_json;
    // The key line and the byte-key line must each end in a break; otherwise the text is not a
    // call.
    if (!take_line(message.key) || !take_line(byte_keys_json))
        return std::nullopt;
    // Parsed without exceptions: bad JSON yields a discarded value, which is not an array and so
    // is refused on the next line.
    nlohmann::json byte_keys = nlohmann::json::parse(byte_keys_json, nullptr, false);
    if (!byte_keys.is_array())
        return std::nullopt;
    for (const nlohmann::json& byte_key : byte_keys) {
        if (!byte_key.is_string())
            return std::nullopt;
        // Each key takes the next line as its base64, in order. A key list longer than the lines
        // that follow makes the call absent.
        ByteText& member = message.byte_texts.emplace_back(ByteText { byte_key.get<std::string>(), {} });
        if (!take_line(member.base64))
            return std::nullopt;
    }
    if (!take_line(message.args_json))
        return std::nullopt;
    // Everything after the args line is the name, line breaks included, and it may be empty.
    message.name = text;
    return message;
}

std::optional<PartMessage> parse_part_message(std::string_view text)
{
    PartMessage part;
    size_t key_end = text.find('\n');
    if (key_end == std::string_view::npos)
        return std::nullopt;
    part.key = text.substr(0, key_end);
    text.remove_prefix(key_end + 1);
    size_t head_end = text.find('\n');
    // The second line must start with "+". A call's second line is a JSON array, so the two cannot
    // be confused.
    if (head_end == std::string_view::npos || !text.starts_with('+'))
        return std::nullopt;
    std::string_view head = text.substr(1, head_end - 1);
    part.base64 = text.substr(head_end + 1);
    // Two decimal numbers, one space between them, nothing else.
    auto number = [](std::string_view digits, size_t& value) {
        // At most 15 digits keeps value * 10 inside size_t, and a 16-digit total is refused.
        // Signs, spaces and empty strings fail the digit check, so "+1  2" and "+1 -2" are
        // refused.
        if (digits.empty() || digits.size() > 15 || digits.find_first_not_of("0123456789") != std::string_view::npos)
            return false;
        value = 0;
        for (char digit : digits)
            value = value * 10 + static_cast<size_t>(digit - '0');
        return true;
    };
    size_t space = head.find(' ');
    if (space == std::string_view::npos || !number(head.substr(0, space), part.index)
        || !number(head.substr(space + 1), part.total))
        return std::nullopt;
    return part;
}

Result<void> ByteParts::add(const PartMessage& part)
{
    // One call has few byte arguments; an index beyond any sensible count is refused.
    static constexpr size_t kMaxArguments = 64;
    // Checked before the resize, so a large index never grows m_members. Every refusal in add
    // clears all pieces, so no half-filled argument lingers.
    if (part.index >= kMaxArguments) {
        clear();
        return Error("call refused: a piece of bytes for argument " + std::to_string(part.index) + " of a call");
    }
    if (m_members.size() <= part.index)
        m_members.resize(part.index + 1);
    Pending& pending = m_members[part.index];
    // The first piece for an argument fixes its total, and later pieces must repeat it.
    if (pending.bytes.empty())
        pending.total = part.total;
    std::string_view text = part.base64;
    size_t padding = text.ends_with("==") ? 2 : text.ends_with('=') ? 1 : 0;
    // The decoded size comes from the text length alone: four characters give three bytes, less
    // the padding, so "/w==" gives 3 - 2 = 1. The min keeps the subtraction from wrapping for text
    // shorter than four characters.
    size_t piece = text.size() / 4 * 3 - std::min(padding, text.size() / 4 * 3);
    // With a total of 4, two pieces of 3 bytes would reach 6 > 4, so the second is refused before
    // anything of it is decoded.
    if (pending.total != part.total || pending.bytes.size() + piece > part.total) {
        clear();
        return Error("call refused: a piece of bytes that does not fit the length of its argument");
    }
    // Reserved once: growing as pieces come would hold up to twice the bytes.
    if (pending.bytes.capacity() < pending.total)
        pending.bytes.reserve(pending.total);
    if (auto decoded = trelvo::append_decoded_base64(pending.bytes, part.base64); !decoded) {
        clear();
        return Error("call refused: a piece of bytes is not base64: " + decoded.error_text());
    }
    return {};
}

Result<std::vector<ByteMember>> ByteParts::take(const CallMessage& message)
{
    // A call without byte keys returns at once and leaves m_members untouched, so waiting pieces
    // stay for the call they precede.
    if (message.byte_texts.empty())
        return std::vector<ByteMember> {};
    std::vector<Pending> pieces;
    // Swapped out first, so m_members is empty on every return below, error or not.
    pieces.swap(m_members);
    if (pieces.size() > message.byte_texts.size())
        return Error("call refused: pieces of bytes came for an argument the call does not have");
    std::vector<ByteMember> members;
    members.reserve(message.byte_texts.size());
    for (size_t i = 0; i < message.byte_texts.size(); ++i) {
        const ByteText& text = message.byte_texts[i];
        std::vector<uint8_t> bytes;
        size_t total = 0;
        // An argument with pieces starts from their bytes and total, and the call's own line, its
        // last piece, is appended after them. Without pieces, total stays 0 and no length check
        // applies.
        if (i < pieces.size() && !pieces[i].bytes.empty()) {
            bytes = std::move(pieces[i].bytes);
            total = pieces[i].total;
        }
        if (auto decoded = trelvo::append_decoded_base64(bytes, text.base64); !decoded)
            return Error("call refused: the bytes of the argument " + json_string(text.key)
                + " are not base64: " + decoded.error_text());
        // A total of 9 with one 3-byte piece and a 1-byte last line comes to 4, and the call is
        // refused.
        if (total != 0 && bytes.size() != total)
            return Error("call refused: the bytes of the argument " + json_string(text.key) + " came to "
                + std::to_string(bytes.size()) + " bytes, not the " + std::to_string(total) + " announced");
        members.push_back({ text.key, std::move(bytes) });
    }
    return members;
}

Result<std::vector<ByteMember>> decode_byte_members(const CallMessage& message)
{
    // A fresh, empty ByteParts, so every argument is read from its own line only.
    return ByteParts().take(message);
}

Result<std::string> make_call_key()
{
    unsigned char bytes[32];
    size_t filled = 0;
    // getrandom may return fewer bytes than asked or fail with EINTR. The loop retries until all
    // 32 bytes are filled, and any other error is returned.
    while (filled < sizeof bytes) {
        ssize_t got = getrandom(bytes + filled, sizeof bytes - filled, 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return os_error(errno);
        }
        filled += static_cast<size_t>(got);
    }
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string key;
    // Each byte becomes two lower-case hex digits, high nibble first, so 32 bytes give 64
    // characters.
    for (unsigned char byte : bytes) {
        key += kDigits[byte >> 4];
        key += kDigits[byte & 15];
    }
    return key;
}

bool same_key(std::string_view a, std::string_view b)
{
    // Only a length mismatch exits early. Equal lengths always run the full loop, OR-ing in each
    // byte's difference.
    if (a.size() != b.size())
        return false;
    unsigned char difference = 0;
    for (size_t i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

bool is_asset_page(std::string_view uri)
{
    // The "://" must follow the scheme, so a longer scheme that starts with the same letters is
    // not taken.
    std::string prefix = std::string(kAssetScheme) + "://";
    return uri.starts_with(prefix);
}

Result<void> admit_message(std::string_view head, std::string_view key, std::string_view page_uri)
{
    // Only the length of the key, which is no secret, decides how much is compared.
    bool keyed = !key.empty() && head.size() > key.size() && head[key.size()] == '\n'
        && same_key(head.substr(0, key.size()), key);
    // An empty key admits nothing. The break must sit right after the key, so a "\r\n" or extra
    // key characters fail. The key is checked before the page, so a keyless message is refused for
    // its key even from an application page.
    if (!keyed)
        return Error("call refused: the message does not carry this page's key");
    if (!is_asset_page(page_uri))
        return Error("call refused: the web view does not show a page of the application");
    return {};
}

std::string resolve_answer(std::string_view json_value)
{
    // json_value is inserted as it is, so the caller must pass valid JSON text.
    return "{\"ok\":" + std::string(json_value) + "}";
}

std::string reject_answer(std::string_view error_text)
{
    // json_string quotes and escapes the error text, so any text gives a valid JSON answer.
    return "{\"err\":" + json_string(error_text) + "}";
}

std::string bytes_answer(std::span<const uint8_t> bytes)
{
    static constexpr std::string_view kTag = "bytes:";
    std::string answer;
    // Reserves the padded base64 length, four characters per three bytes rounded up: 4 bytes take
    // 8.
    answer.reserve(kTag.size() + (bytes.size() + 2) / 3 * 4);
    answer += kTag;
    trelvo::append_base64(answer, bytes);
    return answer;
}

std::string page_api_with_key(std::string_view script, std::string_view key)
{
    static constexpr std::string_view kPlaceholder = "__TRELVO_CALL_KEY__";
    std::string out(script);
    // Only the first placeholder is replaced, and a script without one comes back unchanged.
    size_t at = out.find(kPlaceholder);
    if (at != std::string::npos)
        out.replace(at, kPlaceholder.size(), key);
    return out;
}

} // namespace trelvo::shell
