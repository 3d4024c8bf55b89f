#include "fs/scoped_path.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "common/confine.h"
#include "common/create_dirs.h"
#include "common/parent_path.h"
#include "common/path_components.h"
#include "common/path_within.h"
#include "common/real_path.h"
#include "common/sys_path.h"
#include "common/text.h"
#include "common/utf8.h"

namespace trelvo::fs {

namespace {

// The length of the UTF-8 sequence that `lead` begins, or 0 for a byte that begins none.
std::size_t sequence_length(unsigned char lead)
{
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0;
}

// Whether `bytes` is exactly one well-formed character, and a white-space one.
bool is_one_white_space_character(std::string_view bytes)
{
    if (bytes.empty() || sequence_length(static_cast<unsigned char>(bytes.front())) != bytes.size()
        || !is_valid_utf8(bytes))
        return false;
    std::size_t position = 0;
    return is_unicode_white_space(next_code_point(bytes, position));
}

// Unicode white space off both ends. Paths from the page are valid UTF-8; any other
// bytes are kept as they are and only well-formed white space around them goes.
std::string_view trim_white_space(std::string_view text)
{
    if (is_valid_utf8(text))
        return trim_unicode_white_space(text);
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t length = sequence_length(static_cast<unsigned char>(text[begin]));
        if (length == 0 || !is_one_white_space_character(text.substr(begin, length)))
            break;
        begin += length;
    }
    std::size_t end = text.size();
    for (bool trimmed = true; trimmed && end > begin;) {
        trimmed = false;
        for (std::size_t length = 1; length <= 4 && length <= end - begin; ++length) {
            if (is_one_white_space_character(text.substr(end - length, length))) {
                end -= length;
                trimmed = true;
                break;
            }
        }
    }
    return text.substr(begin, end - begin);
}

// The canonical form of `path` (absolute, every link resolved), or absent when the
// system cannot give one.
std::optional<std::string> canonical(const std::string& path)
{
    auto resolved = real_path(path);
    if (!resolved)
        return std::nullopt;
    return std::move(*resolved);
}

} // namespace

std::string app_data_root(const std::string& apps_dir, const std::string& app_id)
{
    return join_path(join_path(apps_dir, app_id), "data");
}

Result<Resolution> resolve_in_storage(const std::string& root, std::string_view relative)
{
    std::string text(trim_white_space(relative));
    std::replace(text.begin(), text.end(), '\\', '/');
    if (text.empty() || text == ".")
        return Resolution { root, {} };

    std::string joined = root;
    for (std::string_view segment : path_components(text)) {
        if (segment == ".")
            continue;
        if (segment == "..")
            return Error(kEscapesMessage);
        joined = join_path(joined, segment);
    }

    // A name with a NUL byte reaches nothing on disk: each command meets the NUL-byte
    // message at its own system call (and fs_exists answers false).
    if (has_nul(joined))
        return Resolution { joined, {} };
    std::string canonical_root = canonical(root).value_or(root);
    // A missing path comes back as joined: what it will be made as, below the root.
    auto confined = confine(RootPath(canonical_root), joined, root);
    if (!confined)
        return Resolution { joined, confined.error() };
    if (!*confined)
        return Error(kEscapesMessage);
    return Resolution { (*confined)->exists ? (*confined)->real : joined, {} };
}

Result<std::string> resolve_scoped_path(const std::string& root, std::string_view relative)
{
    auto resolved = resolve_in_storage(root, relative);
    if (!resolved)
        return resolved.error();
    if (resolved->unreadable)
        return *resolved->unreadable;
    return std::move(resolved->path);
}

Result<void> ensure_parent(const std::string& path)
{
    return create_dir_all(parent_path(path));
}

} // namespace trelvo::fs
