#include "importer/extract_zip.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include "common/create_dirs.h"
#include "common/fd.h"
#include "common/os_error.h"
#include "common/parent_path.h"
#include "common/regular_file.h"
#include "common/sys_path.h"
#include "common/write_all.h"
#include "zip/archive.h"
#include "zip/zip_error.h"

namespace trelvo::importer {

namespace {

// Entries become regular files whatever the archive says they are (symbolic links
// included); no stored permission bits, owners or times are applied.
Result<void> extract_file(zip::Entry& entry, const std::string& out_path)
{
    TRY(create_dir_all(parent_path(out_path)));
    auto c = c_path(out_path);
    if (!c)
        return c.error();
    Fd file(::open(*c, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (!file)
        return os_error(errno);
    for (;;) {
        auto piece = entry.read();
        if (!piece)
            return piece.error();
        if (piece->empty())
            return {};
        TRY(write_all(file.get(), *piece));
    }
}

// Only a regular file is read, and opening never waits: a named pipe would block
// until a writer came. A pipe, socket or device answers "Invalid argument (os error
// 22)"; a directory keeps the answer the reader has always given it.
Result<Fd> open_bundle(const std::string& zip_path)
{
    auto file = open_regular_file(zip_path);
    if (!file && file.error() == os_error(EISDIR))
        return zip::io_error(EISDIR);
    return file;
}

} // namespace

Result<void> extract_zip(const std::string& zip_path, const std::string& dest)
{
    auto file = open_bundle(zip_path);
    if (!file)
        return file.error();
    auto archive = zip::Archive::open(std::move(*file));
    if (!archive)
        return archive.error();
    TRY(create_dir_all(dest));
    for (std::size_t i = 0; i < archive->entry_count(); ++i) {
        auto entry = archive->open_entry(i);
        if (!entry)
            return entry.error();
        auto relative = entry->safe_path();
        if (!relative)
            continue;
        std::string out_path = join_path(dest, *relative);
        if (entry->is_directory())
            TRY(create_dir_all(out_path));
        else
            TRY(extract_file(*entry, out_path));
    }
    return {};
}

} // namespace trelvo::importer
