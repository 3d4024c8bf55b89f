// Keyed arguments of a command call: the member of the call's JSON arguments under
// one key, decoded into text, a boolean or a byte array, or the array of bytes that
// crossed beside the JSON text. A missing or ill-typed member is the shell's argument
// error, naming the key and the command.
#pragma once

#include "common/json_members.h"
#include "common/result.h"
#include "shell/face/invocation.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trelvo::main {

// One member of the arguments: its raw JSON text, or the bytes that crossed beside it.
struct Member {
    std::string_view json;
    std::vector<uint8_t>* bytes { nullptr };
};

// The arguments of one call. Its JSON text is read once, at the first lookup, and
// every keyed argument is then taken from what was read. A call whose command takes
// no keyed argument never has its text read.
class CallArguments {
public:
    explicit CallArguments(shell::Invocation& call)
        : m_call(call)
    {
    }

    // The member under `key`, or the argument error. The whole text must be valid
    // JSON even when the member crossed as bytes.
    Result<Member> member(std::string_view key);

    Error argument_error(std::string_view key, std::string_view reason) const;

private:
    shell::Invocation& m_call;
    std::optional<Result<JsonMembers>> m_members;
};

// A JSON string, taken unchanged (empty allowed, nothing trimmed).
struct TextArgument {
    std::string_view key;
    Result<std::string> take(CallArguments& arguments) const;
};

// JSON true or false.
struct BooleanArgument {
    std::string_view key;
    Result<bool> take(CallArguments& arguments) const;
};

// A JSON array of integers from 0 to 255, or bytes that crossed as such; an empty
// array is no bytes.
struct ByteArrayArgument {
    std::string_view key;
    Result<std::vector<uint8_t>> take(CallArguments& arguments) const;
};

} // namespace trelvo::main
