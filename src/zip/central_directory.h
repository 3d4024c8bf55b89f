// The archive's table of contents: the end-of-central-directory record (with its
// ZIP64 counterpart) and every central directory header, in the archive's order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/result.h"

namespace trelvo::zip {

// One central directory header, with ZIP64 sizes and offsets already applied.
struct EntryRecord {
    std::string name; // the stored bytes, unchanged
    std::uint16_t flags { 0 };
    std::uint16_t method { 0 };
    std::uint32_t crc32 { 0 };
    std::uint64_t compressed_size { 0 };
    std::uint64_t uncompressed_size { 0 };
    std::uint64_t local_header_offset { 0 }; // from the start of the file
    std::uint16_t central_extra_size { 0 };
};

struct CentralDirectory {
    std::vector<EntryRecord> entries;
    std::string comment;
    std::uint64_t file_size { 0 };
};

// Reads the central directory of the archive on `fd` with positioned reads.
Result<CentralDirectory> read_central_directory(int fd);

// Reads exactly `size` bytes at `offset`; a short file is damage, not an i/o error.
Result<void> read_exactly(int fd, std::uint64_t offset, std::uint8_t* out, std::size_t size);

} // namespace trelvo::zip
