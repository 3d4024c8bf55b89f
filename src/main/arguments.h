// Keyed arguments of a command call: the member of the call's JSON arguments under
// one key, decoded into text, a boolean or a byte array. A missing or ill-typed
// member is the shell's argument error, naming the key and the command.
#pragma once

#include "common/result.h"
#include "shell/face/invocation.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace trelvo::core {

// A JSON string, taken unchanged (empty allowed, nothing trimmed).
struct TextArgument {
    std::string_view key;
    Result<std::string> take(const shell::Invocation& call) const;
};

// JSON true or false.
struct BooleanArgument {
    std::string_view key;
    Result<bool> take(const shell::Invocation& call) const;
};

// A JSON array of integers from 0 to 255; an empty array is no bytes.
struct ByteArrayArgument {
    std::string_view key;
    Result<std::vector<uint8_t>> take(const shell::Invocation& call) const;
};

} // namespace trelvo::core
