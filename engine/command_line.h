// The engine's command line: "--port" and "--dir", each consuming the next argument;
// every argument must be valid UTF-8, anything else is passed over.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace trelvo::engine {

inline constexpr uint16_t kDefaultPort = 4173;

struct Settings {
    uint16_t port { kDefaultPort };
    std::string directory { "." };
    bool operator==(const Settings&) const = default;
};

// Decimal 0 to 65535: one optional leading "+", then ASCII digits only (leading zeros
// allowed); absent for anything else, a value beyond 65535 included.
std::optional<uint16_t> parse_port(std::string_view text);

// The argument between double quotes: valid characters as they are (with \", \\ and
// escapes for control characters), each byte that is not part of valid UTF-8 as \xNN.
std::string quote_argument(std::string_view bytes);

// Reads the argument vector, the program path first. The error is the message of the
// failure report for the first argument that is not valid UTF-8.
Result<Settings> read_command_line(const std::vector<std::string_view>& arguments);

} // namespace trelvo::engine
