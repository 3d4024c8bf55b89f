#include "fs/listing.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <memory>

#include "common/os_error.h"
#include "common/sys_path.h"
#include "common/text.h"
#include "common/utf8.h"

namespace trelvo::fs {

namespace {

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

// The kind as the listing records it, or the entry's own status where it records none.
Result<mode_t> kind_of(DIR* dir, const dirent& entry)
{
    static constexpr struct {
        unsigned char type;
        mode_t kind;
    } kKinds[] = {
        { DT_DIR, S_IFDIR }, { DT_REG, S_IFREG }, { DT_LNK, S_IFLNK }, { DT_FIFO, S_IFIFO },
        { DT_SOCK, S_IFSOCK }, { DT_CHR, S_IFCHR }, { DT_BLK, S_IFBLK },
    };
    for (const auto& known : kKinds) {
        if (entry.d_type == known.type)
            return known.kind;
    }
    struct stat info {};
    if (::fstatat(::dirfd(dir), entry.d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
        return os_error(errno);
    return static_cast<mode_t>(info.st_mode & S_IFMT);
}

} // namespace

Result<std::vector<FsDirEntry>> read_listing(const std::string& path)
{
    auto c = c_path(path);
    if (!c)
        return c.error();
    std::unique_ptr<DIR, DirCloser> dir(::opendir(*c));
    if (!dir)
        return os_error(errno);
    std::vector<FsDirEntry> entries;
    for (;;) {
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
        auto kind = kind_of(dir.get(), *entry);
        if (!kind)
            return kind.error();
        entries.push_back(FsDirEntry {
            .name = utf8_lossy(name),
            .is_directory = *kind == S_IFDIR,
            .is_file = *kind == S_IFREG,
        });
    }
}

void sort_listing(std::vector<FsDirEntry>& entries)
{
    stable_sort_by_name(entries, [](const FsDirEntry& entry) -> const std::string& { return entry.name; });
}

} // namespace trelvo::fs
