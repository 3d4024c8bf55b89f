/*
 * Removes a directory tree through directory descriptors. empty_directory lists a directory whole
 * through list_entries, recurses into each subdirectory opened relative to its parent, and unlinks
 * every entry. remove_tree then removes the emptied top by its path. Each directory is opened with
 * O_NOFOLLOW, so a link is unlinked as itself and never descended into.
 */
#include "fs/remove_tree.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <vector>

#include "common/fd.h"
#include "common/os_error.h"
#include "common/sys_path.h"

namespace trelvo::fs {

namespace {

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};
using DirPtr = std::unique_ptr<DIR, DirCloser>;

struct Entry {
    std::string name;
    bool is_directory;
};

constexpr int kOpenDirectory = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// The names in the directory, read whole before anything in it is removed.
Result<std::vector<Entry>> list_entries(int directory)
{
    // The directory is read through a duplicate because closedir closes the descriptor it holds,
    // while the caller still needs the original for openat and unlinkat.
    int copy = ::fcntl(directory, F_DUPFD_CLOEXEC, 0);
    if (copy < 0)
        return os_error(errno);
    DirPtr dir(::fdopendir(copy));
    if (!dir) {
        int error = errno;
        ::close(copy);
        return os_error(error);
    }
    std::vector<Entry> entries;
    for (;;) {
        // readdir returns null both at the end and on error, so errno is cleared first; only a set
        // errno marks an error.
        errno = 0;
        dirent* entry = ::readdir(dir.get());
        if (!entry) {
            if (errno != 0)
                return os_error(errno);
            return entries;
        }
        std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        bool is_directory = entry->d_type == DT_DIR;
        // When d_type is unknown, fstatat without following links gives the entry's own kind.
        if (entry->d_type == DT_UNKNOWN) {
            struct stat info {};
            if (::fstatat(directory, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
                return os_error(errno);
            is_directory = S_ISDIR(info.st_mode);
        }
        entries.push_back({ std::move(name), is_directory });
    }
}

Result<void> empty_directory(int directory)
{
    auto entries = list_entries(directory);
    if (!entries)
        return entries.error();
    for (const Entry& entry : *entries) {
        if (entry.is_directory) {
            Fd child(::openat(directory, entry.name.c_str(), kOpenDirectory));
            if (child) {
                TRY(empty_directory(child.get()));
                // The child descriptor is closed before its directory is removed.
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

} // namespace trelvo::fs
