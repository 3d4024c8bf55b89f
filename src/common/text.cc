/*
 * Walks UTF-8 one code point at a time with next_code_point, which assumes valid input. Trimming
 * and splitting test each code point against the White_Space list. The path helpers find the last
 * real name component before looking for its dot. sort_key lowercases through ICU with the root
 * locale, so the process locale has no effect on it.
 */
#include "common/text.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "common/utf8.h"

namespace trelvo {

bool is_unicode_white_space(char32_t c)
{
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680
        || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string_view trim_unicode_white_space(std::string_view s)
{
    std::size_t begin = 0;
    while (begin < s.size()) {
        std::size_t next = begin;
        if (!is_unicode_white_space(next_code_point(s, next)))
            break;
        begin = next;
    }
    // end starts at begin, so text made only of white space gives an empty view. It moves to just
    // past each non-white code point seen.
    std::size_t end = begin;
    std::size_t position = begin;
    while (position < s.size()) {
        char32_t c = next_code_point(s, position);
        if (!is_unicode_white_space(c))
            end = position;
    }
    return s.substr(begin, end - begin);
}

std::vector<std::string_view> split_unicode_white_space(std::string_view s)
{
    std::vector<std::string_view> words;
    std::size_t position = 0;
    // npos means no word is open. A word closes at the first white-space code point after it, or
    // at the end of the text.
    std::size_t word_start = std::string_view::npos;
    while (position < s.size()) {
        std::size_t at = position;
        char32_t c = next_code_point(s, position);
        if (is_unicode_white_space(c)) {
            if (word_start != std::string_view::npos) {
                words.push_back(s.substr(word_start, at - word_start));
                word_start = std::string_view::npos;
            }
        } else if (word_start == std::string_view::npos) {
            word_start = at;
        }
    }
    if (word_start != std::string_view::npos)
        words.push_back(s.substr(word_start));
    return words;
}

std::optional<std::string_view> file_name(std::string_view path)
{
    // Walk back over trailing separators and "." components.
    std::size_t end = path.size();
    for (;;) {
        while (end > 0 && path[end - 1] == '/')
            --end;
        if (end == 0)
            return std::nullopt;
        // rfind from end - 1 finds the slash before the current component. For "a.zip/." the "."
        // is skipped and "a.zip" comes back.
        std::size_t start = path.rfind('/', end - 1);
        start = start == std::string_view::npos ? 0 : start + 1;
        std::string_view component = path.substr(start, end - start);
        // A "." at the very start, as in "." or "./", leaves no name at all.
        if (component == ".") {
            if (start == 0)
                return std::nullopt;
            end = start;
            continue;
        }
        // ".." names no component of its own here, so the answer is absent rather than a guess.
        if (component == "..")
            return std::nullopt;
        return component;
    }
}

std::optional<std::string_view> file_extension(std::string_view path)
{
    auto name = file_name(path);
    if (!name)
        return std::nullopt;
    std::size_t dot = name->rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return std::nullopt;
    return name->substr(dot + 1);
}

std::optional<std::string_view> file_stem(std::string_view path)
{
    auto name = file_name(path);
    if (!name)
        return std::nullopt;
    std::size_t dot = name->rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return name;
    return name->substr(0, dot);
}

std::string sort_key(std::string_view utf8)
{
    icu::UnicodeString text
        = icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
    // The root locale gives the full lowercase mapping, so one code point may become several:
    // U+0130 becomes "i" plus U+0307.
    text.toLower(icu::Locale::getRoot());
    std::string key;
    text.toUTF8String(key);
    return key;
}

} // namespace trelvo
