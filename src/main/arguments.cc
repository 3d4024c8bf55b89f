#include "main/arguments.h"

#include "common/byte_codec.h"
#include "shell/face/shell_errors.h"

#include <nlohmann/json.hpp>

namespace trelvo::main {

Error CallArguments::argument_error(std::string_view key, std::string_view reason) const
{
    return Error(shell::argument_error(m_call.command(), key, reason));
}

Result<Member> CallArguments::member(std::string_view key)
{
    std::optional<std::string_view> args = m_call.args_json();
    if (!args)
        return argument_error(key, "the arguments are raw bytes, not a JSON object");
    if (!m_members)
        m_members.emplace(JsonMembers::read(*args));
    if (!*m_members)
        return argument_error(key, m_members->error_text());
    if (std::vector<uint8_t>* bytes = m_call.byte_member(key))
        return Member { {}, bytes };
    std::optional<std::string_view> json = (*m_members)->find(key);
    if (!json)
        return argument_error(key, "missing required key");
    return Member { *json };
}

namespace {

std::string_view kind_of(const nlohmann::json& value)
{
    switch (value.type()) {
    case nlohmann::json::value_t::null: return "null";
    case nlohmann::json::value_t::boolean: return "a boolean";
    case nlohmann::json::value_t::string: return "a string";
    case nlohmann::json::value_t::array: return "an array";
    case nlohmann::json::value_t::object: return "an object";
    default: return "a number";
    }
}

// The member as a JSON value; its text is valid JSON because the whole was. Bytes
// that crossed beside the text stand for an array; their values do not matter here.
Result<nlohmann::json> member_value(CallArguments& arguments, std::string_view key)
{
    auto member = arguments.member(key);
    if (!member)
        return member.error();
    if (member->bytes)
        return nlohmann::json::array();
    return nlohmann::json::parse(member->json, nullptr, false);
}

} // namespace

Result<std::string> TextArgument::take(CallArguments& arguments) const
{
    auto value = member_value(arguments, key);
    if (!value)
        return value.error();
    if (!value->is_string())
        return arguments.argument_error(key, "expected a string, found " + std::string(kind_of(*value)));
    return value->get<std::string>();
}

Result<bool> BooleanArgument::take(CallArguments& arguments) const
{
    auto value = member_value(arguments, key);
    if (!value)
        return value.error();
    if (!value->is_boolean())
        return arguments.argument_error(key, "expected a boolean, found " + std::string(kind_of(*value)));
    return value->get<bool>();
}

Result<std::vector<uint8_t>> ByteArrayArgument::take(CallArguments& arguments) const
{
    auto member = arguments.member(key);
    if (!member)
        return member.error();
    if (member->bytes)
        return std::move(*member->bytes);
    auto bytes = trelvo::parse_byte_array(member->json);
    if (!bytes)
        return arguments.argument_error(key, bytes.error_text());
    return bytes;
}

} // namespace trelvo::main
