// The shell's own error texts for a call it answers itself or that fails before a
// command runs. Provided here whole; the shell and the program's adapters use them.
#pragma once

#include <string>
#include <string_view>

namespace trelvo::shell {

// A call whose name matches no command.
inline std::string command_not_found_error(std::string_view command)
{
    return "command " + std::string(command) + " not found";
}

// A keyed argument that is missing or cannot be decoded; `reason` says why.
inline std::string argument_error(std::string_view command, std::string_view key, std::string_view reason)
{
    return "invalid argument `" + std::string(key) + "` for command `" + std::string(command)
        + "`: " + std::string(reason);
}

// A command that asks for a state value that nobody registered.
inline std::string missing_state_error(std::string_view command, std::string_view parameter)
{
    return "no state registered for parameter `" + std::string(parameter) + "` of command `" + std::string(command)
        + "`";
}

} // namespace trelvo::shell
