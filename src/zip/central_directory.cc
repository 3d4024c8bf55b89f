/*
 * Finds the end-of-central-directory record in the last 65,557 bytes of the file. When a ZIP64
 * locator sits right before that record, it follows the locator to the ZIP64 end record. It then
 * reads the whole central directory in one block and parses each header in turn into an
 * EntryRecord. Sizes and offsets whose 32-bit fields hold 0xFFFFFFFF are filled from the ZIP64
 * extra field. Local header offsets are shifted when the directory lies later in the file than the
 * end record states. Every positioned read in the file goes through read_exactly.
 */
#include "zip/central_directory.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <span>

#include "zip/entry_extents.h"
#include "zip/little_endian.h"
#include "zip/zip_error.h"

namespace trelvo::zip {

namespace {

// Record signatures, each compared with the first four little-endian bytes of a record.
constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kZip64EndSignature = 0x06064b50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr std::uint32_t kCentralHeaderSignature = 0x02014b50;
// Fixed parts of the records: the end record is 22 bytes before its comment, and a central header
// is 46 bytes before its name, extra field and comment.
constexpr std::size_t kEndSize = 22;
constexpr std::size_t kZip64LocatorSize = 20;
constexpr std::size_t kZip64EndSize = 56;
constexpr std::size_t kCentralHeaderSize = 46;
// The comment length is a 16-bit field, so the end record starts at most 22 + 65535 bytes before
// the end of the file.
constexpr std::size_t kMaxCommentSize = 0xFFFF;
constexpr std::uint16_t kZip64ExtraId = 0x0001;

// The counts and places that the end record (or its ZIP64 form) gives.
struct EndRecord {
    // Every count and place is 64 bits wide so that the ZIP64 values can replace the 16- and
    // 32-bit ones.
    std::uint64_t entry_count { 0 };
    std::uint64_t directory_size { 0 };
    std::uint64_t directory_offset { 0 };
    std::uint64_t directory_end { 0 }; // where the directory must end: the next record's start
    std::string comment;
};

// The end record is searched for relative to this size, and entry offsets are checked against it.
Result<std::uint64_t> file_size_of(int fd)
{
    struct stat info { };
    if (::fstat(fd, &info) != 0)
        return io_error(errno);
    return static_cast<std::uint64_t>(info.st_size);
}

// Searches the file's tail backwards for the end record and reads its fields. It prefers the ZIP64
// end record when a locator lies right before it. directory_end is where the directory must stop:
// the end record itself, or the ZIP64 end record when there is one.
Result<EndRecord> read_end_record(int fd, std::uint64_t file_size)
{
    if (file_size < kEndSize)
        return invalid_archive("could not find the end of the central directory");
    // Example: a 100-byte file gives a 100-byte tail at offset 0, and a 1 MiB file gives its last
    // 65,557 bytes.
    std::size_t tail_size = static_cast<std::size_t>(std::min<std::uint64_t>(file_size, kEndSize + kMaxCommentSize));
    std::uint64_t tail_offset = file_size - tail_size;
    std::vector<std::uint8_t> tail(tail_size);
    TRY(read_exactly(fd, tail_offset, tail.data(), tail.size()));
    std::span<const std::uint8_t> bytes(tail);

    // The last signature whose comment fits inside the file is the record.
    for (std::size_t at = tail_size - kEndSize + 1; at-- > 0;) {
        // `at` starts at tail_size - 22, the last place a whole record fits, and counts down to 0.
        // With a 22-byte tail only at = 0 is tried.
        if (load_u32(bytes, at) != kEndSignature)
            continue;
        std::size_t comment_size = load_u16(bytes, at + 20);
        // A signature whose stated comment would run past the end of the file is skipped, and the
        // search goes on further back.
        if (at + kEndSize + comment_size > tail_size)
            continue;
        EndRecord end;
        // Offsets 4, 6 and 8 hold this disk's number, the directory's disk and the entry count on
        // this disk. They serve only to refuse spanning archives.
        std::uint16_t disk = load_u16(bytes, at + 4);
        std::uint16_t directory_disk = load_u16(bytes, at + 6);
        std::uint16_t entries_here = load_u16(bytes, at + 8);
        end.entry_count = load_u16(bytes, at + 10);
        end.directory_size = load_u32(bytes, at + 12);
        end.directory_offset = load_u32(bytes, at + 16);
        end.comment.assign(reinterpret_cast<const char*>(bytes.data() + at + kEndSize), comment_size);
        // The record's absolute position; without ZIP64 the directory must end exactly here.
        std::uint64_t end_position = tail_offset + at;
        end.directory_end = end_position;

        // The locator is the 20 bytes right before the end record, so an end record fewer than 20
        // bytes from the file start cannot have one.
        if (end_position >= kZip64LocatorSize) {
            std::uint8_t locator[kZip64LocatorSize];
            TRY(read_exactly(fd, end_position - kZip64LocatorSize, locator, sizeof locator));
            if (load_u32(locator, 0) == kZip64LocatorSignature) {
                // Offset 8 of the locator holds the ZIP64 end record's absolute offset, which is
                // bounds-checked before its 56 bytes are read.
                std::uint64_t record_offset = load_u64(locator, 8);
                std::uint8_t record[kZip64EndSize];
                if (record_offset > file_size || file_size - record_offset < kZip64EndSize)
                    return invalid_archive("the ZIP64 end of central directory lies outside the file");
                TRY(read_exactly(fd, record_offset, record, sizeof record));
                if (load_u32(record, 0) != kZip64EndSignature)
                    return invalid_archive("invalid ZIP64 end of central directory record");
                // Here disk and entries_here become flags. They are nonzero when the ZIP64 record
                // names a disk other than 0, or counts entries on this disk differently from the
                // total. Either case refuses the archive below.
                disk = load_u32(record, 16) == 0 && load_u32(record, 20) == 0 ? 0 : 1;
                directory_disk = 0;
                entries_here = load_u64(record, 24) == load_u64(record, 32) ? 0 : 1;
                end.entry_count = load_u64(record, 32);
                end.directory_size = load_u64(record, 40);
                end.directory_offset = load_u64(record, 48);
                // With ZIP64 the directory must end where the ZIP64 end record starts.
                end.directory_end = record_offset;
                if (disk != 0 || entries_here != 0)
                    return unsupported_archive("archives spanning several disks are not supported");
                return end;
            }
        }
        // A single-disk archive has both disk numbers 0 and the same entry count on this disk as
        // in total.
        if (disk != 0 || directory_disk != 0 || entries_here != end.entry_count)
            return unsupported_archive("archives spanning several disks are not supported");
        return end;
    }
    return invalid_archive("could not find the end of the central directory");
}

// Applies the ZIP64 extended information extra field to the fields that overflowed.
Result<void> apply_zip64_extra(std::span<const std::uint8_t> extra, EntryRecord& record, bool& needs_size,
    bool& needs_compressed, bool& needs_offset)
{
    // Walks the extra field's id/size blocks looking for the ZIP64 block. A block whose size runs
    // past the field ends the walk without an error.
    std::size_t at = 0;
    while (at + 4 <= extra.size()) {
        std::uint16_t id = load_u16(extra, at);
        std::size_t size = load_u16(extra, at + 2);
        at += 4;
        if (at + size > extra.size())
            break;
        if (id == kZip64ExtraId) {
            std::span<const std::uint8_t> field = extra.subspan(at, size);
            std::size_t position = 0;
            // take reads the next 8-byte value only for a field that overflowed. The block lists
            // present values in a fixed order (uncompressed size, compressed size, local header
            // offset), so the calls below keep that order. Example: with only the offset
            // overflowed, the offset comes from bytes 0-7.
            auto take = [&](bool& needed, std::uint64_t& value) -> bool {
                if (!needed)
                    return true;
                if (position + 8 > field.size())
                    return false;
                value = load_u64(field, position);
                position += 8;
                needed = false;
                return true;
            };
            if (!take(needs_size, record.uncompressed_size) || !take(needs_compressed, record.compressed_size)
                || !take(needs_offset, record.local_header_offset))
                return invalid_archive("ZIP64 extra field is too short");
            // Only the first ZIP64 block is used.
            return {};
        }
        at += size;
    }
    return {};
}

// Parses the header at `at` and advances `at` past its name, extra field and comment, so that
// successive calls walk the headers in order.
Result<EntryRecord> parse_central_header(std::span<const std::uint8_t> directory, std::size_t& at)
{
    // directory.size() - at cannot wrap, because `at` only ever moves to the end of a header that
    // was checked to fit.
    if (directory.size() - at < kCentralHeaderSize || load_u32(directory, at) != kCentralHeaderSignature)
        return invalid_archive("invalid central directory file header");
    std::span<const std::uint8_t> header = directory.subspan(at, kCentralHeaderSize);
    EntryRecord record;
    // Header offsets: 8 flags, 10 method, 16 CRC, 20 and 24 the sizes, 28-32 the three variable
    // lengths, 42 the local header offset.
    record.flags = load_u16(header, 8);
    record.method = load_u16(header, 10);
    record.crc32 = load_u32(header, 16);
    record.compressed_size = load_u32(header, 20);
    record.uncompressed_size = load_u32(header, 24);
    std::size_t name_size = load_u16(header, 28);
    std::size_t extra_size = load_u16(header, 30);
    std::size_t comment_size = load_u16(header, 32);
    record.local_header_offset = load_u32(header, 42);
    record.central_extra_size = static_cast<std::uint16_t>(extra_size);
    std::size_t variable = name_size + extra_size + comment_size;
    // Up to 3 × 65535 bytes of name, extra field and comment must fit in what is left, checked
    // before any of them is read.
    if (directory.size() - at - kCentralHeaderSize < variable)
        return invalid_archive("central directory file header runs past the directory");
    std::size_t name_at = at + kCentralHeaderSize;
    record.name.assign(reinterpret_cast<const char*>(directory.data() + name_at), name_size);

    // 0xFFFFFFFF in a 32-bit field means the real value is in the ZIP64 extra field.
    bool needs_size = record.uncompressed_size == 0xFFFFFFFF;
    bool needs_compressed = record.compressed_size == 0xFFFFFFFF;
    bool needs_offset = record.local_header_offset == 0xFFFFFFFF;
    if (needs_size || needs_compressed || needs_offset) {
        TRY(apply_zip64_extra(
            directory.subspan(name_at + name_size, extra_size), record, needs_size, needs_compressed, needs_offset));
    }
    at = name_at + variable;
    return record;
}

} // namespace

// Loops over pread until `size` bytes arrive. A short read continues from where it stopped, EINTR
// retries, and a zero-byte read means the file ended early, which is reported as a damaged
// archive. pread leaves the descriptor's file position unchanged.
Result<void> read_exactly(int fd, std::uint64_t offset, std::uint8_t* out, std::size_t size)
{
    while (size > 0) {
        ssize_t count = ::pread(fd, out, size, static_cast<off_t>(offset));
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return io_error(errno);
        }
        if (count == 0)
            return invalid_archive("unexpected end of file");
        out += count;
        offset += static_cast<std::uint64_t>(count);
        size -= static_cast<std::size_t>(count);
    }
    return {};
}

// Finds the end record and checks that the stated directory fits before directory_end. It then
// reads the directory in one block and parses entry_count headers from it, shifting each local
// header offset by the prefix length found. Finally it passes the list and the file size to
// check_entries_apart.
Result<CentralDirectory> read_central_directory(int fd)
{
    auto file_size = file_size_of(fd);
    if (!file_size)
        return file_size.error();
    auto end = read_end_record(fd, *file_size);
    if (!end)
        return end.error();

    // Both checks avoid overflow: first the size must not exceed directory_end, then the offset
    // must not exceed directory_end - size.
    if (end->directory_size > end->directory_end || end->directory_offset > end->directory_end - end->directory_size)
        return invalid_archive("the central directory lies outside the file");
    // Data placed before the archive (a self-extracting stub) moves every offset by
    // the same amount: the directory then ends later than it says.
    std::uint64_t directory_start = end->directory_end - end->directory_size;
    // Example: a 1000-byte stub before an archive whose directory states offset 5000 puts the
    // directory at 6000, so the shift is 1000.
    std::uint64_t shift = directory_start - end->directory_offset;
    // If the stated offset itself holds a central header signature, the directory is read at its
    // stated place and no shift applies.
    if (shift != 0 && end->directory_size >= 4) {
        std::uint8_t signature[4];
        TRY(read_exactly(fd, end->directory_offset, signature, sizeof signature));
        if (load_u32(signature, 0) == kCentralHeaderSignature) {
            shift = 0;
            directory_start = end->directory_offset;
        }
    }
    // Each header needs at least 46 bytes, so a count above size / 46 cannot hold; this also
    // bounds the reserve below. Example: a 460-byte directory allows at most 10 entries.
    if (end->entry_count > end->directory_size / kCentralHeaderSize)
        return invalid_archive("the entry count does not fit the central directory");

    std::vector<std::uint8_t> directory(static_cast<std::size_t>(end->directory_size));
    TRY(read_exactly(fd, directory_start, directory.data(), directory.size()));

    CentralDirectory result;
    result.file_size = *file_size;
    result.comment = std::move(end->comment);
    result.entries.reserve(static_cast<std::size_t>(end->entry_count));
    std::size_t at = 0;
    // Headers are parsed in directory order, and bytes after the last counted header are not
    // looked at.
    for (std::uint64_t i = 0; i < end->entry_count; ++i) {
        auto record = parse_central_header(directory, at);
        if (!record)
            return record.error();
        // Checking against the file size less the shift before adding the shift keeps offset +
        // shift within the file size.
        if (record->local_header_offset > *file_size - shift)
            return invalid_archive("a local file header lies outside the file");
        record->local_header_offset += shift;
        result.entries.push_back(std::move(*record));
    }
    TRY(check_entries_apart(fd, result.entries, *file_size));
    return result;
}

} // namespace trelvo::zip
