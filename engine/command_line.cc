/*
 * Turns the engine's argument vector into Settings, or into an error that quotes the first
 * argument that is not valid UTF-8. Every argument is validated before any option is read. Reading
 * then looks only at "--port" and "--dir" after the program path. quote_argument alternates
 * between escaping the valid prefix that validate_utf8 reports and writing each invalid byte after
 * it as \xNN.
 */
#include "engine/command_line.h"

#include "common/utf8.h"

namespace trelvo::engine {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// Writes one byte as \x and two uppercase hex digits, so 0xFF becomes \xFF.
void append_hex_byte(std::string& out, unsigned char byte)
{
    out += "\\x";
    out += kHexDigits[byte >> 4];
    out += kHexDigits[byte & 0xF];
}

void append_escaped_valid(std::string& out, std::string_view valid)
{
    // Bytes of 0x80 and above reach here only inside valid sequences and fall to the default
    // branch unchanged, which keeps multibyte characters readable.
    for (char c : valid) {
        auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        case '\n': out += "\\n"; break;
        case '\0': out += "\\0"; break;
        default:
            if (byte < 0x20 || byte == 0x7F) {
                out += "\\u{";
                out += kHexDigits[byte >> 4];
                out += kHexDigits[byte & 0xF];
                out += '}';
            } else {
                out += c;
            }
        }
    }
}

} // namespace

std::optional<uint16_t> parse_port(std::string_view text)
{
    if (text == "+" || text == "-")
        return std::nullopt;
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    if (text.empty())
        return std::nullopt;
    uint32_t number = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        number = number * 10 + static_cast<uint32_t>(c - '0');
        // Testing after every digit keeps number at most 655359 before the comparison, so no run
        // of digits can wrap uint32_t; "65536" is rejected at its fifth digit.
        if (number > 65535)
            return std::nullopt;
    }
    return static_cast<uint16_t>(number);
}

std::string quote_argument(std::string_view bytes)
{
    std::string quoted = "\"";
    while (!bytes.empty()) {
        auto error = validate_utf8(bytes);
        std::size_t valid = error ? error->valid_up_to : bytes.size();
        append_escaped_valid(quoted, bytes.substr(0, valid));
        bytes.remove_prefix(valid);
        if (!error)
            break;
        // An absent error_length is taken to reach the end of the input, so all remaining bytes
        // are escaped; "x\xE2\x82" yields "x\xE2\x82" with both bytes written as \xNN.
        std::size_t bad = error->error_length.value_or(bytes.size());
        for (char c : bytes.substr(0, bad))
            append_hex_byte(quoted, static_cast<unsigned char>(c));
        bytes.remove_prefix(bad);
    }
    quoted += '"';
    return quoted;
}

Result<Settings> read_command_line(const std::vector<std::string_view>& arguments)
{
    // Reading goes through the whole vector, so the first invalid argument stops the
    // engine whatever its place.
    for (std::string_view argument : arguments) {
        if (!is_valid_utf8(argument))
            return Error("command-line argument is not valid UTF-8: " + quote_argument(argument));
    }
    Settings settings;
    // Starts at 1 to pass over the program path, so the vector {"--port", "80"} is read as a path
    // and a stray argument, and the default port is kept.
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        std::string_view argument = arguments[i];
        bool is_port = argument == "--port";
        if (!is_port && argument != "--dir")
            continue;
        // An option with nothing after it is ignored, and any earlier value stays.
        if (i + 1 == arguments.size())
            break;
        // The next argument is consumed whatever it is. For "--port --dir /srv", "--dir" is taken
        // as a port that fails to parse, the earlier port is kept, and "/srv" is passed over.
        std::string_view value = arguments[++i];
        if (!is_port)
            settings.directory = value;
        else if (auto port = parse_port(value))
            settings.port = *port;
    }
    return settings;
}

} // namespace trelvo::engine
