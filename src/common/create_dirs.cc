#include "common/create_dirs.h"

#include <errno.h>
#include <sys/stat.h>

#include "common/os_error.h"
#include "common/parent_path.h"
#include "common/sys_path.h"

namespace trelvo {

namespace {

bool is_directory(const char* path)
{
    struct stat info { };
    return ::stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace

Result<void> create_dir_all(const std::string& path)
{
    auto c = c_path(path);
    if (!c)
        return c.error();
    if (path.empty())
        return os_error(ENOENT);
    if (::mkdir(*c, 0777) == 0)
        return {};
    int error = errno;
    if (error == ENOENT) {
        // A name without a slash lies in ".", which stands unless the working
        // directory was removed; then nothing can be created below it.
        std::string parent = parent_path(path);
        if (parent != "." && parent != path) {
            TRY(create_dir_all(parent));
            if (::mkdir(*c, 0777) == 0)
                return {};
            error = errno;
        }
    }
    // Another creator may have won the race, or the directory was there already.
    if (is_directory(*c))
        return {};
    return os_error(error);
}

} // namespace trelvo
