#include "main/develop_mode.h"

#include "common/json_members.h"
#include "common/utf8.h"

#include <fstream>
#include <iterator>

namespace trelvo::main {

std::string to_json(const DevelopMode& mode)
{
    std::string out = "{\"url\":" + json_string(mode.url) + ",\"title\":";
    out += mode.title ? json_string(*mode.title) : "null";
    out += '}';
    return out;
}

std::optional<DevelopMode> parse_develop_args(const std::vector<std::string>& args)
{
    bool develop = false;
    std::optional<std::string> url;
    std::optional<std::string> title;
    // The argument after an option, or nothing when the option ends the line.
    auto value_after = [&](std::size_t index) -> std::optional<std::string> {
        if (index + 1 < args.size())
            return args[index + 1];
        return std::nullopt;
    };
    for (std::size_t index = 1; index < args.size();) {
        const std::string& argument = args[index];
        if (argument == "--develop") {
            develop = true;
            index += 1;
        } else if (argument == "--url") {
            url = value_after(index);
            index += 2;
        } else if (argument == "--title") {
            title = value_after(index);
            index += 2;
        } else {
            index += 1;
        }
    }
    if (!develop || !url)
        return std::nullopt;
    return DevelopMode { std::move(*url), std::move(title) };
}

namespace {

// The kernel keeps the arguments the process started with, each ended by a NUL byte,
// whatever the program later does to its argv array.
std::vector<std::string> process_arguments()
{
    std::ifstream file("/proc/self/cmdline", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<std::string> args;
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find('\0', start);
        if (end == std::string::npos)
            end = bytes.size();
        args.push_back(utf8_lossy(std::string_view(bytes).substr(start, end - start)));
        start = end + 1;
    }
    return args;
}

} // namespace

std::optional<DevelopMode> parse_develop_args()
{
    return parse_develop_args(process_arguments());
}

} // namespace trelvo::main
