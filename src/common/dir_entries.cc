/*
 * Lists a directory through a stream on a duplicate of the caller's descriptor. Each name except
 * "." and ".." is paired with its kind, taken from d_type where the listing records a known one
 * and from fstatat without following links otherwise. Any failure ends the listing with the
 * system's error.
 */
#include "common/dir_entries.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string_view>

#include "common/dir.h"
#include "common/os_error.h"

namespace trelvo {

namespace {

// The kind as the listing records it, or the entry's own status where it records none.
Result<mode_t> kind_of(int directory, const dirent& entry)
{
    static constexpr struct {
        unsigned char type;
        mode_t kind;
    } kKinds[] = {
        { DT_DIR, S_IFDIR },
        { DT_REG, S_IFREG },
        { DT_LNK, S_IFLNK },
        { DT_FIFO, S_IFIFO },
        { DT_SOCK, S_IFSOCK },
        { DT_CHR, S_IFCHR },
        { DT_BLK, S_IFBLK },
    };
    for (const auto& known : kKinds) {
        if (entry.d_type == known.type)
            return known.kind;
    }
    struct stat info { };
    // An entry of unknown type ends up here; it is looked up relative to the caller's descriptor,
    // which names the same directory as the stream's copy.
    if (::fstatat(directory, entry.d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
        return os_error(errno);
    return static_cast<mode_t>(info.st_mode & S_IFMT);
}

} // namespace

Result<std::vector<DirEntry>> read_dir_entries(int directory)
{
    // The stream owns a copy, so the caller's descriptor stays open and its own.
    int copy = ::fcntl(directory, F_DUPFD_CLOEXEC, 0);
    if (copy < 0)
        return os_error(errno);
    Dir dir(::fdopendir(copy));
    // The stream never took the copy, so it is closed by hand, and errno is saved first because
    // close may change it.
    if (!dir) {
        int error = errno;
        ::close(copy);
        return os_error(error);
    }
    std::vector<DirEntry> entries;
    for (;;) {
        // readdir returns null both at the end and on an error, and only errno, cleared before the
        // call, tells them apart.
        errno = 0;
        dirent* entry = ::readdir(dir.get());
        if (!entry) {
            if (errno != 0)
                return os_error(errno);
            return entries;
        }
        std::string_view name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        auto kind = kind_of(directory, *entry);
        if (!kind)
            return kind.error();
        entries.push_back(DirEntry { .name = std::string(name), .kind = *kind });
    }
}

} // namespace trelvo
