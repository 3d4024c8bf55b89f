#include "main/arguments.h"

#include "fs/byte_codec.h"
#include "main/json_text.h"
#include "shell/face/shell_errors.h"

#include <nlohmann/json.hpp>

namespace trelvo::core {

namespace {

Error argument_error(const shell::Invocation& call, std::string_view key, std::string_view reason)
{
    return Error(shell::argument_error(call.command(), key, reason));
}

// The raw JSON text of the member under `key`.
Result<std::string_view> member_text(const shell::Invocation& call, std::string_view key)
{
    std::optional<std::string_view> args = call.args_json();
    if (!args)
        return argument_error(call, key, "the arguments are raw bytes, not a JSON object");
    auto member = find_member(*args, key);
    if (!member)
        return argument_error(call, key, member.error_text());
    if (!*member)
        return argument_error(call, key, "missing required key");
    return **member;
}

std::string_view kind_of(const nlohmann::json& value)
{
    switch (value.type()) {
    case nlohmann::json::value_t::null:
        return "null";
    case nlohmann::json::value_t::boolean:
        return "a boolean";
    case nlohmann::json::value_t::string:
        return "a string";
    case nlohmann::json::value_t::array:
        return "an array";
    case nlohmann::json::value_t::object:
        return "an object";
    default:
        return "a number";
    }
}

// The member as a JSON value; its text is valid JSON because the whole was.
Result<nlohmann::json> member_value(const shell::Invocation& call, std::string_view key)
{
    auto text = member_text(call, key);
    if (!text)
        return text.error();
    return nlohmann::json::parse(*text, nullptr, false);
}

} // namespace

Result<std::string> TextArgument::take(const shell::Invocation& call) const
{
    auto value = member_value(call, key);
    if (!value)
        return value.error();
    if (!value->is_string())
        return argument_error(call, key, "expected a string, found " + std::string(kind_of(*value)));
    return value->get<std::string>();
}

Result<bool> BooleanArgument::take(const shell::Invocation& call) const
{
    auto value = member_value(call, key);
    if (!value)
        return value.error();
    if (!value->is_boolean())
        return argument_error(call, key, "expected a boolean, found " + std::string(kind_of(*value)));
    return value->get<bool>();
}

Result<std::vector<uint8_t>> ByteArrayArgument::take(const shell::Invocation& call) const
{
    auto text = member_text(call, key);
    if (!text)
        return text.error();
    auto bytes = fs::parse_byte_array(*text);
    if (!bytes)
        return argument_error(call, key, bytes.error_text());
    return bytes;
}

} // namespace trelvo::core
