/*
 * Opens the directory, reads all its entries through read_dir_entries, and turns each into an
 * FsDirEntry. The name is decoded from UTF-8 lossily, and the kind becomes two flags. sort_listing
 * then orders such a vector by name through stable_sort_by_name.
 */
#include "fs/listing.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>

#include "common/dir_entries.h"
#include "common/fd.h"
#include "common/os_error.h"
#include "common/sys_path.h"
#include "common/text.h"
#include "common/utf8.h"

namespace trelvo::fs {

Result<std::vector<FsDirEntry>> read_listing(const std::string& path)
{
    auto c = c_path(path);
    if (!c)
        return c.error();
    Fd directory(::open(*c, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!directory)
        return os_error(errno);
    auto entries = read_dir_entries(directory.get());
    if (!entries)
        return entries.error();
    std::vector<FsDirEntry> listing;
    listing.reserve(entries->size());
    for (const DirEntry& entry : *entries) {
        // Any kind other than S_IFDIR or S_IFREG leaves both flags false.
        listing.push_back(FsDirEntry {
            .name = utf8_lossy(entry.name),
            .is_directory = entry.kind == S_IFDIR,
            .is_file = entry.kind == S_IFREG,
        });
    }
    return listing;
}

void sort_listing(std::vector<FsDirEntry>& entries)
{
    stable_sort_by_name(entries, [](const FsDirEntry& entry) -> const std::string& { return entry.name; });
}

} // namespace trelvo::fs
