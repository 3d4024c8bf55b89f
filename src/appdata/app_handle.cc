#include "appdata/app_handle.h"

#include <errno.h>
#include <unistd.h>

#include "common/create_dirs.h"
#include "common/fatal.h"
#include "common/sys_path.h"

namespace trelvo::appdata {

namespace {

[[noreturn]] void stop_without_data_dir(const Error& error)
{
    exit_with_line("no app data directory available: " + error.text(), 101);
}

} // namespace

std::string apps_dir(const AppHandle& app)
{
    Result<std::string> data_dir = app.data_dir();
    if (!data_dir)
        stop_without_data_dir(data_dir.error());
    std::string dir = join_path(*data_dir, "apps");
    // Whoever then uses the directory fails on its own terms if it could not be made.
    (void)create_dir_all(dir);
    return dir;
}

} // namespace trelvo::appdata
