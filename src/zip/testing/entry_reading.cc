/*
 * Reads archives through Archive and Entry and reports failures to GoogleTest. open_archive opens
 * a path read-only. read_all appends each piece of an entry until an empty piece or an error.
 * read_archive opens entries in index order and maps each stored name to its text.
 */
#include "zip/testing/entry_reading.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>

namespace trelvo::zip::testing {

Result<Archive> open_archive(const std::string& path)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // A failed open is reported with the path, but the negative descriptor still goes to
    // Archive::open.
    EXPECT_GE(fd, 0) << path;
    return Archive::open(Fd(fd));
}

std::string read_all(Entry& entry, std::string* error, std::size_t* largest_piece)
{
    std::string content;
    for (;;) {
        auto piece = entry.read();
        if (!piece) {
            if (error)
                *error = piece.error_text();
            else
                ADD_FAILURE() << piece.error_text();
            return content;
        }
        if (piece->empty())
            return content;
        if (largest_piece)
            *largest_piece = std::max(*largest_piece, piece->size());
        content.append(reinterpret_cast<const char*>(piece->data()), piece->size());
    }
}

std::map<std::string, std::string> read_archive(const std::string& path)
{
    std::map<std::string, std::string> contents;
    auto archive = open_archive(path);
    if (!archive) {
        ADD_FAILURE() << archive.error_text();
        return contents;
    }
    for (std::size_t i = 0; i < archive->entry_count(); ++i) {
        auto entry = archive->open_entry(i);
        if (!entry) {
            ADD_FAILURE() << entry.error_text();
            return contents;
        }
        // An entry with a stored name already seen replaces the earlier text in the map.
        contents[entry->stored_name()] = entry->is_directory() ? "<dir>" : read_all(*entry);
    }
    return contents;
}

} // namespace trelvo::zip::testing
