#include "importer/importer.h"

#include <errno.h>
#include <sys/stat.h>

#include "common/create_dirs.h"
#include "common/os_error.h"
#include "common/remove_tree.h"
#include "common/sys_path.h"
#include "common/text.h"
#include "common/utf8.h"
#include "importer/app_id.h"
#include "importer/extract_zip.h"
#include "importer/name_record.h"
#include "importer/staging.h"

namespace trelvo::importer {

namespace {

constexpr const char* kNoIndexMessage = "the zip does not contain an index.html at its root";

// Ids tried when others keep taking the one chosen while the bundle is unpacked.
constexpr int kMoveAttempts = 100;

bool exists(const std::string& path)
{
    struct stat info { };
    return !has_nul(path) && ::stat(path.c_str(), &info) == 0;
}

// Something stands at `path`, even a link that leads nowhere.
bool anything_at(const std::string& path)
{
    struct stat info { };
    return !has_nul(path) && ::lstat(path.c_str(), &info) == 0;
}

bool is_directory_no_follow(const std::string& path)
{
    struct stat info { };
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Unpacks the bundle into `dir`, checks for index.html at its root and writes the
// name record. A record that cannot be written (a full disk) fails the import, so
// that the app is never announced under a name the library cannot show; only a
// directory of that name out of the bundle itself keeps its place, and the app is
// listed by its id.
Result<void> fill(const std::string& dir, const std::string& zip_path, const std::string& name)
{
    TRY(extract_zip(zip_path, dir));
    if (!exists(join_path(dir, "index.html")))
        return Error(kNoIndexMessage);
    auto recorded = write_name_record(dir, name);
    if (!recorded && !is_directory_no_follow(join_path(dir, kNameRecordFile)))
        return recorded.error();
    return {};
}

// Without a staging area (its place cannot be written, or the apps directory lies on
// another file system) the app directory is filled where it stands and removed again
// on failure; a kill meanwhile leaves it half made.
Result<AppInfo> import_in_place(
    const std::string& apps_dir, const std::string& zip_path, std::string id, std::string name)
{
    std::string dest = join_path(apps_dir, id);
    // A dangling link counts as a free id, but the import cannot create its directory
    // there; the link is the user's and stays.
    bool was_taken = anything_at(dest);
    auto filled = fill(dest, zip_path, name);
    if (!filled) {
        if (!was_taken)
            (void)trelvo::remove_tree(dest);
        return filled.error();
    }
    return AppInfo { std::move(id), std::move(name) };
}

} // namespace

bool has_zip_extension(std::string_view path)
{
    auto extension = file_extension(path);
    if (!extension || extension->size() != 3)
        return false;
    static constexpr std::string_view kZip = "zip";
    for (std::size_t i = 0; i < kZip.size(); ++i) {
        char c = (*extension)[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != kZip[i])
            return false;
    }
    return true;
}

Result<AppInfo> import(const std::string& apps_dir, const std::string& zip_path)
{
    if (!has_zip_extension(zip_path))
        return Error("'" + utf8_lossy(zip_path) + "' is not a .zip file");
    std::string name = display_name(zip_path);
    std::string stem = sanitize(name);
    std::string id = unique_id(apps_dir, stem);
    // Made as apps_dir makes it; a failure shows when the app is moved in.
    (void)create_dir_all(apps_dir);
    auto staging = StagingDir::create(apps_dir);
    if (!staging)
        return import_in_place(apps_dir, zip_path, std::move(id), std::move(name));

    // The app appears whole or not at all: unpacked aside, then moved in by one rename.
    TRY(fill(staging->path(), zip_path, name));
    for (int attempt = 0; attempt < kMoveAttempts; ++attempt) {
        auto moved = staging->move_to(join_path(apps_dir, id));
        if (!moved)
            return moved.error();
        if (*moved)
            return AppInfo { std::move(id), std::move(name) };
        // Taken since it was chosen (by another instance of the program, or a storage
        // command): the next free id. A dangling link stays taken although the id
        // rules count it as free; it is the user's and stays.
        std::string next = unique_id(apps_dir, stem);
        if (next == id)
            break;
        id = std::move(next);
    }
    return os_error(EEXIST);
}

} // namespace trelvo::importer
