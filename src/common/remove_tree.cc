#include "common/remove_tree.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/dir_entries.h"
#include "common/fd.h"
#include "common/os_error.h"
#include "common/sys_path.h"

namespace trelvo {

namespace {

constexpr int kOpenDirectory = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

Result<void> empty_directory(int directory)
{
    // The names are read whole before anything in the directory is removed.
    auto entries = read_dir_entries(directory);
    if (!entries)
        return entries.error();
    for (const DirEntry& entry : *entries) {
        if (entry.kind == S_IFDIR) {
            Fd child(::openat(directory, entry.name.c_str(), kOpenDirectory));
            if (child) {
                TRY(empty_directory(child.get()));
                child.reset();
                if (::unlinkat(directory, entry.name.c_str(), AT_REMOVEDIR) != 0)
                    return os_error(errno);
                continue;
            }
            // Replaced by a link or a file since the listing: removed as what it now is.
            if (errno != ELOOP && errno != ENOTDIR)
                return os_error(errno);
        }
        if (::unlinkat(directory, entry.name.c_str(), 0) != 0)
            return os_error(errno);
    }
    return {};
}

} // namespace

Result<void> remove_tree(const std::string& path)
{
    auto c = c_path(path);
    if (!c)
        return c.error();
    Fd top(::open(*c, kOpenDirectory));
    if (!top)
        return os_error(errno);
    TRY(empty_directory(top.get()));
    top.reset();
    if (::rmdir(*c) != 0)
        return os_error(errno);
    return {};
}

} // namespace trelvo
