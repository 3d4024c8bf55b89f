// App storage: the nine storage commands. Each confines its path to the app's
// storage root (the directory "data" inside the app's directory) before it acts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "appdata/app_handle.h"
#include "common/result.h"
#include "fs/records.h"

namespace trelvo::fs {

// The bytes of a regular file; a named pipe or a device fails at once (EINVAL).
Result<std::vector<uint8_t>> fs_read_file(
    const appdata::AppHandle& app, const std::string& app_id, const std::string& path);
// The file's text; bytes that are not UTF-8 fail with the position of the first bad sequence.
Result<std::string> fs_read_text(const appdata::AppHandle& app, const std::string& app_id, const std::string& path);
// Replaces the file (or creates it, with every missing directory above it) with one
// that holds `data`: written beside it, flushed and renamed over it, so that a failed
// write leaves the old content whole and readers never see a part.
Result<void> fs_write_file(const appdata::AppHandle& app, const std::string& app_id, const std::string& path,
    const std::vector<uint8_t>& data);
// `fs_write_file` with the UTF-8 bytes of `data`.
Result<void> fs_write_text(
    const appdata::AppHandle& app, const std::string& app_id, const std::string& path, const std::string& data);
// Removes a file, an empty directory, or with `recursive` a whole tree; nothing there is success.
Result<void> fs_remove(
    const appdata::AppHandle& app, const std::string& app_id, const std::string& path, bool recursive);
// Whether the path's status can be read, symbolic links followed.
Result<bool> fs_exists(const appdata::AppHandle& app, const std::string& app_id, const std::string& path);
// The directory's own entries, sorted by their lowercased names.
Result<std::vector<FsDirEntry>> fs_read_dir(
    const appdata::AppHandle& app, const std::string& app_id, const std::string& path);
// Creates the directory; with `recursive` also its missing ancestors, and an existing directory is success.
Result<void> fs_mkdir(
    const appdata::AppHandle& app, const std::string& app_id, const std::string& path, bool recursive);
// The path's status, symbolic links followed; absent when nothing is there.
Result<std::optional<FsStat>> fs_stat(
    const appdata::AppHandle& app, const std::string& app_id, const std::string& path);

} // namespace trelvo::fs
