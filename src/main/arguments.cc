/*
 * Looks up and decodes the keyed arguments of one command call. CallArguments::member parses the
 * call's JSON text on the first lookup and caches the outcome, success or failure, so every later
 * key sees the same reading. The typed take methods then classify the member by its first
 * character and either convert it or return an argument error naming the key and command.
 */
#include "main/arguments.h"

#include "common/byte_codec.h"
#include "shell/face/shell_errors.h"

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
    // The parse result is cached with its error, so a failed reading fails every later key with
    // the same text and is never retried.
    if (!m_members)
        m_members.emplace(JsonMembers::read(*args));
    if (!*m_members)
        return argument_error(key, m_members->error_text());
    // Checked after the whole text has been validated, so a broken text still fails a key that
    // crossed as bytes, and before find, so crossed bytes win over a JSON member under the same
    // key.
    if (std::vector<uint8_t>* bytes = m_call.byte_member(key))
        return Member { {}, bytes };
    std::optional<std::string_view> json = (*m_members)->find(key);
    if (!json)
        return argument_error(key, "missing required key");
    return Member { *json };
}

namespace {

// The kind of a member's value, told by its first character: its text is valid JSON
// because the whole was. Bytes that crossed beside the text stand for an array.
std::string_view kind_of(const Member& member)
{
    if (member.bytes)
        return "an array";
    switch (member.json.front()) {
    case 'n': return "null";
    case 't':
    case 'f': return "a boolean";
    case '"': return "a string";
    case '[': return "an array";
    case '{': return "an object";
    default: return "a number";
    }
}

} // namespace

Result<std::string> TextArgument::take(CallArguments& arguments) const
{
    auto member = arguments.member(key);
    if (!member)
        return member.error();
    std::string_view kind = kind_of(*member);
    if (kind != "a string")
        return arguments.argument_error(key, "expected a string, found " + std::string(kind));
    return trelvo::string_token_text(member->json);
}

Result<bool> BooleanArgument::take(CallArguments& arguments) const
{
    auto member = arguments.member(key);
    if (!member)
        return member.error();
    std::string_view kind = kind_of(*member);
    if (kind != "a boolean")
        return arguments.argument_error(key, "expected a boolean, found " + std::string(kind));
    // kind_of has already said this is a boolean, so the text here is exactly true or false.
    return member->json == "true";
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
