#include "shell/call_message.h"

#include <sys/random.h>

#include <cerrno>

#include <nlohmann/json.hpp>

#include "common/os_error.h"
#include "common/byte_codec.h"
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
    if (!take_line(message.key) || !take_line(byte_keys_json))
        return std::nullopt;
    nlohmann::json byte_keys = nlohmann::json::parse(byte_keys_json, nullptr, false);
    if (!byte_keys.is_array())
        return std::nullopt;
    for (const nlohmann::json& byte_key : byte_keys) {
        if (!byte_key.is_string())
            return std::nullopt;
        ByteText& member = message.byte_texts.emplace_back(ByteText { byte_key.get<std::string>(), {} });
        if (!take_line(member.base64))
            return std::nullopt;
    }
    if (!take_line(message.args_json))
        return std::nullopt;
    message.name = text;
    return message;
}

Result<std::vector<ByteMember>> decode_byte_members(const CallMessage& message)
{
    std::vector<ByteMember> members;
    members.reserve(message.byte_texts.size());
    for (const ByteText& text : message.byte_texts) {
        auto bytes = trelvo::parse_base64(text.base64);
        if (!bytes)
            return Error("call refused: the bytes of the argument " + json_string(text.key) + " are not base64: "
                + bytes.error_text());
        members.push_back({ text.key, std::move(*bytes) });
    }
    return members;
}

Result<std::string> make_call_key()
{
    unsigned char bytes[32];
    size_t filled = 0;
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
    for (unsigned char byte : bytes) {
        key += kDigits[byte >> 4];
        key += kDigits[byte & 15];
    }
    return key;
}

bool same_key(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    unsigned char difference = 0;
    for (size_t i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

bool is_asset_page(std::string_view uri)
{
    std::string prefix = std::string(kAssetScheme) + "://";
    return uri.starts_with(prefix);
}

Result<void> admit_call(const std::optional<CallMessage>& message, std::string_view key, std::string_view page_uri)
{
    if (!message)
        return Error("call refused: the message is not a call of the page API");
    if (key.empty() || !same_key(message->key, key))
        return Error("call refused: the message does not carry this page's key");
    if (!is_asset_page(page_uri))
        return Error("call refused: the web view does not show a page of the application");
    return {};
}

std::string resolve_answer(std::string_view json_value)
{
    return "{\"ok\":" + std::string(json_value) + "}";
}

std::string reject_answer(std::string_view error_text)
{
    return "{\"err\":" + json_string(error_text) + "}";
}

std::string bytes_answer(std::span<const uint8_t> bytes)
{
    static constexpr std::string_view kTag = "bytes:";
    std::string answer;
    answer.reserve(kTag.size() + (bytes.size() + 2) / 3 * 4);
    answer += kTag;
    trelvo::append_base64(answer, bytes);
    return answer;
}

std::string page_api_with_key(std::string_view script, std::string_view key)
{
    static constexpr std::string_view kPlaceholder = "__TRELVO_CALL_KEY__";
    std::string out(script);
    size_t at = out.find(kPlaceholder);
    if (at != std::string::npos)
        out.replace(at, kPlaceholder.size(), key);
    return out;
}

} // namespace trelvo::shell
