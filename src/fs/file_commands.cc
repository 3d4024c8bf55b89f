// fs_read_file, fs_read_text, fs_write_file and fs_write_text: whole stored files.
#include <string>

#include "common/file_io.h"
#include "common/utf8.h"
#include "fs/fs.h"
#include "fs/preamble.h"
#include "fs/scoped_path.h"

namespace trelvo::fs {

namespace {

// Turns a validate_utf8 failure into error text; an absent error_length means the input ended
// inside a sequence. Example: "Hello\xFF" gives valid_up_to 5 and length 1, so "invalid utf-8
// sequence of 1 bytes from index 5".
Error utf8_error_text(const Utf8Error& error)
{
    if (!error.error_length)
        return Error("incomplete utf-8 byte sequence from index " + std::to_string(error.valid_up_to));
    return Error("invalid utf-8 sequence of " + std::to_string(*error.error_length) + " bytes from index "
        + std::to_string(error.valid_up_to));
}

// Both write commands share this: it resolves the path inside the app's storage, creates missing
// directories above it, then creates or truncates the file and writes every byte; the first
// failing step's error is returned.
Result<void> write_file(
    const appdata::AppHandle& app, const std::string& app_id, const std::string& path, std::string_view bytes)
{
    auto resolved = storage_preamble(app, app_id, path);
    if (!resolved)
        return resolved.error();
    TRY(ensure_parent(*resolved));
    return write_whole_file(*resolved, bytes);
}

} // namespace

Result<std::vector<uint8_t>> fs_read_file(
    const appdata::AppHandle& app, const std::string& app_id, const std::string& path)
{
    auto resolved = storage_preamble(app, app_id, path);
    if (!resolved)
        return resolved.error();
    return read_whole_file(*resolved);
}

Result<std::string> fs_read_text(const appdata::AppHandle& app, const std::string& app_id, const std::string& path)
{
    auto bytes = fs_read_file(app, app_id, path);
    if (!bytes)
        return bytes.error();
    // The bytes are copied into a string and checked whole, so a file that is not UTF-8 yields no
    // text at all.
    std::string text(bytes->begin(), bytes->end());
    if (auto error = validate_utf8(text))
        return utf8_error_text(*error);
    return text;
}

Result<void> fs_write_file(
    const appdata::AppHandle& app, const std::string& app_id, const std::string& path, const std::vector<uint8_t>& data)
{
    return write_file(app, app_id, path, std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
}

Result<void> fs_write_text(
    const appdata::AppHandle& app, const std::string& app_id, const std::string& path, const std::string& data)
{
    // No UTF-8 check is made on write: the text's bytes are stored unchanged.
    return write_file(app, app_id, path, data);
}

} // namespace trelvo::fs
