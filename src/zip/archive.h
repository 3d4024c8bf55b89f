// Our zip archive reader: opens an archive on an open, seekable file, counts its
// entries, opens them by number and streams their decoded content in bounded pieces,
// checking each entry's CRC-32 and size at its end. The codecs are zlib, libbz2,
// liblzma and libzstd; Deflate64, which none of them offers, is our own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "common/fd.h"
#include "common/result.h"
#include "zip/central_directory.h"

namespace trelvo::zip {

class Archive;
struct Workspace;

// One opened entry. It borrows its archive's buffers: it must not outlive the
// archive, and opening another entry ends it.
class Entry {
public:
    const std::string& stored_name() const { return m_record->name; }
    // The stored name as a path inside the root, or none (NUL, absolute, climbing out).
    std::optional<std::string> safe_path() const;
    bool is_directory() const;
    std::uint64_t size() const { return m_record->uncompressed_size; }

    // The next piece of the content, empty at the end. The end is reached only when
    // the size and the CRC-32 match the recorded ones. A piece stays valid until the
    // next call.
    Result<std::span<const std::uint8_t>> read();

private:
    friend class Archive;
    Entry(const EntryRecord* record, Workspace* workspace)
        : m_record(record)
        , m_workspace(workspace)
    {
    }

    const EntryRecord* m_record;
    Workspace* m_workspace;
    std::uint64_t m_produced { 0 };
    std::uint32_t m_crc32 { 0 };
    bool m_ended { false };
};

class Archive {
public:
    // Reads the central directory of the archive on `file`, which the archive keeps.
    static Result<Archive> open(Fd file);

    Archive(Archive&&) noexcept;
    Archive& operator=(Archive&&) noexcept;
    ~Archive();

    std::size_t entry_count() const { return m_directory.entries.size(); }
    const CentralDirectory& directory() const { return m_directory; }

    // Opens entry `index` (from 0, in central directory order) without a password.
    Result<Entry> open_entry(std::size_t index);

private:
    Archive(Fd file, CentralDirectory directory);

    Fd m_file;
    CentralDirectory m_directory;
    std::unique_ptr<Workspace> m_workspace;
};

} // namespace trelvo::zip
