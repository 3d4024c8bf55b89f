#include "zip/entry_extents.h"

#include <algorithm>
#include <limits>

#include "zip/little_endian.h"
#include "zip/local_header.h"
#include "zip/zip_error.h"

namespace trelvo::zip {

namespace {

// CRC-32 and both sizes in four bytes each, without the optional signature: the
// smallest descriptor there is.
constexpr std::uint64_t kSmallestDataDescriptor = 12;

// Where the entry's bytes end. An entry whose local header is missing or damaged is
// left for opening it to report; here it occupies only its first byte.
Result<std::uint64_t> end_of(int fd, const EntryRecord& record, std::uint64_t file_size)
{
    std::uint64_t offset = record.local_header_offset;
    if (file_size - offset < kLocalHeaderSize)
        return offset + 1;
    std::uint8_t header[kLocalHeaderSize];
    TRY(read_exactly(fd, offset, header, sizeof header));
    if (load_u32(header, 0) != kLocalHeaderSignature)
        return offset + 1;
    std::uint64_t end
        = offset + kLocalHeaderSize + load_u16(header, kLocalNameSizeAt) + load_u16(header, kLocalExtraSizeAt);
    if (load_u16(header, kLocalFlagsAt) & kFlagDataDescriptor)
        end += kSmallestDataDescriptor;
    if (record.compressed_size > std::numeric_limits<std::uint64_t>::max() - end)
        return std::numeric_limits<std::uint64_t>::max();
    return end + record.compressed_size;
}

} // namespace

Result<void> check_entries_apart(int fd, const std::vector<EntryRecord>& entries, std::uint64_t file_size)
{
    std::vector<const EntryRecord*> by_offset;
    by_offset.reserve(entries.size());
    for (const EntryRecord& entry : entries)
        by_offset.push_back(&entry);
    std::sort(by_offset.begin(), by_offset.end(),
        [](const EntryRecord* a, const EntryRecord* b) { return a->local_header_offset < b->local_header_offset; });
    for (std::size_t i = 0; i + 1 < by_offset.size(); ++i) {
        std::uint64_t next_start = by_offset[i + 1]->local_header_offset;
        if (by_offset[i]->local_header_offset == next_start)
            return invalid_archive("several entries share one local file header");
        auto end = end_of(fd, *by_offset[i], file_size);
        if (!end)
            return end.error();
        if (*end > next_start)
            return invalid_archive("an entry overlaps the entry that follows it in the file");
    }
    return {};
}

} // namespace trelvo::zip
