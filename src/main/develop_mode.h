// Develop mode: an app author's development URL shown in the launcher page's frame,
// read from the command line ("--develop", "--url" <url>, "--title" <title>).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace trelvo::main {

struct DevelopMode {
    std::string url;
    std::optional<std::string> title;
    bool operator==(const DevelopMode&) const = default;
};

// Compact {"url":...,"title":...}; an absent title is null.
std::string to_json(const DevelopMode& mode);

// Develop mode from `args` (the first is the program's path and is never examined):
// on only with "--develop" and a URL. "--url" and "--title" take the next argument
// verbatim, the last occurrence wins, and one at the very end leaves no value.
std::optional<DevelopMode> parse_develop_args(const std::vector<std::string>& args);

// Develop mode from this process's own command line. An argument that is not valid
// UTF-8 is read with U+FFFD in place of its bad bytes.
std::optional<DevelopMode> parse_develop_args();

} // namespace trelvo::main
