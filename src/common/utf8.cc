/*
 * Checks UTF-8 with scan, which tests one sequence against the well-formed byte ranges and reports
 * how many bytes it covers. validate_utf8 reports the first bad sequence, and utf8_lossy replaces
 * each bad part with the replacement character. next_code_point and append_code_point decode and
 * encode single code points without any checks.
 */
#include "common/utf8.h"

namespace trelvo {

namespace {

struct Sequence {
    std::size_t length; // bytes consumed: the whole character, or the bad subpart
    bool valid;
    bool truncated; // the input ended inside a sequence that was still possible
};

// The allowed range of the second byte depends on the lead byte; later bytes are 80..BF.
Sequence scan(std::string_view bytes, std::size_t at)
{
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    unsigned char lead = byte(at);
    if (lead < 0x80)
        return { 1, true, false };
    std::size_t need = 0;
    // E0 needs A0 or more to exclude overlong forms. ED stops at 9F to exclude surrogates. F0
    // needs 90 or more, and F4 stops at 8F, to stay within U+10FFFF.
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 1;
    } else if (lead == 0xE0) {
        need = 2;
        low = 0xA0;
    } else if ((lead >= 0xE1 && lead <= 0xEC) || lead == 0xEE || lead == 0xEF) {
        need = 2;
    } else if (lead == 0xED) {
        need = 2;
        high = 0x9F;
    } else if (lead == 0xF0) {
        need = 3;
        low = 0x90;
    } else if (lead >= 0xF1 && lead <= 0xF3) {
        need = 3;
    } else if (lead == 0xF4) {
        need = 3;
        high = 0x8F;
    } else {
        // C0, C1 and F5 through FF never start a sequence, and a lone continuation byte 80 to BF
        // also lands here; each is one bad byte.
        return { 1, false, false };
    }
    std::size_t length = 1;
    for (std::size_t k = 0; k < need; ++k) {
        std::size_t i = at + length;
        // Input that runs out before any mismatch is marked truncated, because more bytes could
        // still have completed the sequence.
        if (i >= bytes.size())
            return { length, false, true };
        unsigned char b = byte(i);
        unsigned char lo = k == 0 ? low : 0x80;
        unsigned char hi = k == 0 ? high : 0xBF;
        if (b < lo || b > hi)
            return { length, false, false };
        ++length;
    }
    return { length, true, false };
}

} // namespace

std::optional<Utf8Error> validate_utf8(std::string_view bytes)
{
    std::size_t at = 0;
    while (at < bytes.size()) {
        // ASCII runs are the common case.
        if (static_cast<unsigned char>(bytes[at]) < 0x80) {
            ++at;
            continue;
        }
        Sequence sequence = scan(bytes, at);
        if (!sequence.valid) {
            Utf8Error error { at, std::nullopt };
            // A truncated sequence leaves error_length empty; otherwise it holds the length of the
            // bad part.
            if (!sequence.truncated)
                error.error_length = sequence.length;
            return error;
        }
        at += sequence.length;
    }
    return std::nullopt;
}

std::string utf8_lossy(std::string_view bytes)
{
    if (!validate_utf8(bytes))
        return std::string(bytes);
    std::string out;
    out.reserve(bytes.size() + 8);
    std::size_t at = 0;
    while (at < bytes.size()) {
        Sequence sequence = scan(bytes, at);
        if (sequence.valid)
            out.append(bytes.substr(at, sequence.length));
        else
            out.append(kReplacementCharacter);
        at += sequence.length;
    }
    return out;
}

// Assumes position starts a valid sequence. A lead byte below E0 takes two bytes, below F0 three,
// otherwise four, and position moves past them.
char32_t next_code_point(std::string_view s, std::size_t& position)
{
    auto byte = [&](std::size_t i) -> char32_t { return static_cast<unsigned char>(s[i]); };
    char32_t lead = byte(position);
    if (lead < 0x80) {
        position += 1;
        return lead;
    }
    if (lead < 0xE0) {
        char32_t cp = ((lead & 0x1F) << 6) | (byte(position + 1) & 0x3F);
        position += 2;
        return cp;
    }
    if (lead < 0xF0) {
        char32_t cp = ((lead & 0x0F) << 12) | ((byte(position + 1) & 0x3F) << 6) | (byte(position + 2) & 0x3F);
        position += 3;
        return cp;
    }
    char32_t cp = ((lead & 0x07) << 18) | ((byte(position + 1) & 0x3F) << 12) | ((byte(position + 2) & 0x3F) << 6)
        | (byte(position + 3) & 0x3F);
    position += 4;
    return cp;
}

// Picks the byte count from the size of the code point: below 80 one byte, below 800 two, below
// 10000 three, otherwise four.
void append_code_point(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

} // namespace trelvo
