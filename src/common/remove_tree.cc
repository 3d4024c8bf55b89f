#include "common/remove_tree.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string_view>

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

// `path` as the directory that holds its last name, and that name: trailing slashes
// dropped, so that a link named last is never read as the directory it leads to.
struct LastName {
    std::string parent;
    std::string name;
};

LastName split_last_name(std::string_view path)
{
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos)
        return { ".", std::string(path) };
    return { slash == 0 ? "/" : std::string(path.substr(0, slash)), std::string(path.substr(slash + 1)) };
}

} // namespace

Result<void> remove_tree_at(int parent, const std::string& name)
{
    if (has_nul(name))
        return Error(kNulInPathMessage);
    Fd top(::openat(parent, name.c_str(), kOpenDirectory));
    if (!top)
        return os_error(errno);
    TRY(empty_directory(top.get()));
    top.reset();
    if (::unlinkat(parent, name.c_str(), AT_REMOVEDIR) != 0)
        return os_error(errno);
    return {};
}

Result<void> remove_tree(const std::string& path)
{
    auto c = c_path(path);
    if (!c)
        return c.error();
    LastName last = split_last_name(path);
    // "/", "." and ".." name no entry that can be removed from the directory above.
    if (last.name.empty() || last.name == "." || last.name == "..")
        return os_error(last.name.empty() ? EBUSY : EINVAL);
    // O_PATH: the directory above needs only to be searchable, as for a path.
    Fd parent(::open(last.parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!parent)
        return os_error(errno);
    return remove_tree_at(parent.get(), last.name);
}

} // namespace trelvo
