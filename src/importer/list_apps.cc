// The library of imported apps: every directory inside the apps directory that holds
// index.html, named by its name record or else by its id, sorted by name.
#include <sys/stat.h>

#include "common/dir.h"
#include "common/sys_path.h"
#include "common/text.h"
#include "common/utf8.h"
#include "importer/importer.h"
#include "importer/name_record.h"

namespace trelvo::importer {

namespace {

// Both tests follow symbolic links; a status that cannot be read means "no".
bool is_app_directory(const std::string& path)
{
    std::string index = join_path(path, "index.html");
    struct stat info { };
    return !has_nul(index) && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)
        && ::stat(index.c_str(), &info) == 0;
}

} // namespace

std::vector<AppInfo> list_apps(const std::string& apps_dir)
{
    std::vector<AppInfo> apps;
    auto c = c_path(apps_dir);
    if (!c)
        return apps;
    Dir dir(::opendir(*c));
    if (!dir)
        return apps;
    while (const dirent* item = ::readdir(dir.get())) {
        std::string_view name = item->d_name;
        if (name == "." || name == "..")
            continue;
        std::string path = join_path(apps_dir, name);
        if (!is_app_directory(path))
            continue;
        std::string id = utf8_lossy(name);
        std::string display = read_name_record(path).value_or(id);
        apps.push_back(AppInfo { std::move(id), std::move(display) });
    }
    stable_sort_by_name(apps, [](const AppInfo& app) -> const std::string& { return app.name; });
    return apps;
}

} // namespace trelvo::importer
