#include "importer/importer.h"

#include <sys/stat.h>

#include <filesystem>

#include "common/sys_path.h"
#include "common/text.h"
#include "common/utf8.h"
#include "importer/app_id.h"
#include "importer/extract_zip.h"
#include "importer/name_record.h"

namespace trelvo::importer {

namespace {

constexpr const char* kNoIndexMessage = "the zip does not contain an index.html at its root";

// Removes the tree without following links; failures are left unreported. A path
// with a NUL would name a shorter path, so it is never handed on.
void remove_tree(const std::string& path)
{
    if (has_nul(path))
        return;
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

bool exists(const std::string& path)
{
    struct stat info {};
    return !has_nul(path) && ::stat(path.c_str(), &info) == 0;
}

// Something stands at `path`, even a link that leads nowhere.
bool anything_at(const std::string& path)
{
    struct stat info {};
    return !has_nul(path) && ::lstat(path.c_str(), &info) == 0;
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
    std::string id = unique_id(apps_dir, sanitize(name));
    std::string dest = join_path(apps_dir, id);
    // A dangling link counts as a free id, but the import cannot create its directory
    // there; the link is the user's and stays.
    bool was_taken = anything_at(dest);

    auto extracted = extract_zip(zip_path, dest);
    if (!extracted) {
        if (!was_taken)
            remove_tree(dest);
        return extracted.error();
    }
    if (!exists(join_path(dest, "index.html"))) {
        remove_tree(dest);
        return Error(kNoIndexMessage);
    }
    write_name_record(dest, name);
    return AppInfo { std::move(id), std::move(name) };
}

} // namespace trelvo::importer
