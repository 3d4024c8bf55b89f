/*
 * Opens zip entries for streaming. Archive::open reads the central directory once. open_entry
 * checks the entry's flags and method, finds or makes that method's decoder, and validates the
 * local header. It then primes the shared CompressedSource and decoder for the entry. Entry::read
 * pulls decoded pieces from that shared decoder, counting bytes and a running CRC-32, and reports
 * the end only once both match the central record. All entries share one Workspace, so opening
 * another entry restarts the source and decoder that an earlier Entry still points at.
 */
#include "zip/archive.h"

#include <libdeflate.h>

#include <algorithm>
#include <map>

#include "zip/decoder.h"
#include "zip/little_endian.h"
#include "zip/local_header.h"
#include "zip/safe_path.h"
#include "zip/zip_error.h"

namespace trelvo::zip {

namespace {

// General-purpose flag bits 0 (encrypted) and 6 (strong encryption). Either one makes an entry
// refused.
constexpr std::uint16_t kFlagEncrypted = 1 << 0;
constexpr std::uint16_t kFlagStrongEncryption = 1 << 6;

} // namespace

// What entries share: the compressed source and one decoder per method, made when
// first needed and reused.
struct Workspace {
    int fd { -1 };
    CompressedSource source;
    // Decoders keyed by compression method. Each is made at most once per archive and restarted
    // for each entry.
    std::map<std::uint16_t, std::unique_ptr<Decoder>> decoders;
    // The decoder of the most recently opened entry, which Entry::read uses.
    Decoder* decoder { nullptr };
};

Archive::Archive(Fd file, CentralDirectory directory)
    : m_file(std::move(file))
    , m_directory(std::move(directory))
    , m_workspace(std::make_unique<Workspace>())
{
    // The Workspace keeps the raw descriptor; ownership stays with m_file, which lives as long as
    // the Archive.
    m_workspace->fd = m_file.get();
}

// The Workspace lives on the heap, so a moved Archive keeps the address that open Entry objects
// hold.
Archive::Archive(Archive&&) noexcept = default;
Archive& Archive::operator=(Archive&&) noexcept = default;
Archive::~Archive() = default;

Result<Archive> Archive::open(Fd file)
{
    auto directory = read_central_directory(file.get());
    if (!directory)
        return directory.error();
    return Archive(std::move(file), std::move(*directory));
}

Result<Entry> Archive::open_entry(std::size_t index)
{
    // Indices run from 0 to entry_count() - 1; anything else is reported as damage, not as a
    // crash.
    if (index >= m_directory.entries.size())
        return invalid_archive("no entry with that number");
    const EntryRecord& record = m_directory.entries[index];
    if (record.flags & (kFlagEncrypted | kFlagStrongEncryption))
        return unsupported_archive(kPasswordRequired);

    Workspace& workspace = *m_workspace;
    auto found = workspace.decoders.find(record.method);
    if (found == workspace.decoders.end()) {
        auto decoder = make_decoder(record.method);
        if (!decoder)
            return unsupported_archive("compression method " + std::to_string(record.method) + " is not supported");
        // emplace returns the new map slot, so `found` points at the fresh decoder just as a cache
        // hit would.
        found = workspace.decoders.emplace(record.method, std::move(decoder)).first;
    }

    // One read takes the local header and, for a small entry, all of its data.
    std::uint64_t file_size = m_directory.file_size;
    std::uint64_t offset = record.local_header_offset;
    // Written as subtractions so that an offset near the 64-bit limit cannot wrap around and pass.
    if (offset > file_size || file_size - offset < kLocalHeaderSize)
        return invalid_archive("the local file header lies outside the file");
    // The guess uses the central extra size because the local one is not known yet. With a 5-byte
    // name, no extra field and 5 compressed bytes it is 30+5+0+5 = 40, so one 40-byte read fetches
    // header and data.
    std::uint64_t guess = kLocalHeaderSize + record.name.size() + record.central_extra_size + record.compressed_size;
    std::size_t first_read = static_cast<std::size_t>(
        std::min<std::uint64_t>({ guess, CompressedSource::kPieceSize, file_size - offset }));
    std::uint8_t* buffer = workspace.source.buffer();
    TRY(read_exactly(workspace.fd, offset, buffer, first_read));
    std::span<const std::uint8_t> header(buffer, first_read);
    if (load_u32(header, 0) != kLocalHeaderSignature)
        return invalid_archive("invalid local file header");
    // The real header size comes from the local header's own name and extra lengths, which may
    // differ from the central record's.
    std::uint64_t header_size
        = kLocalHeaderSize + std::uint64_t { load_u16(header, kLocalNameSizeAt) } + load_u16(header, kLocalExtraSizeAt);
    std::uint64_t data_offset = offset + header_size;
    if (data_offset > file_size || file_size - data_offset < record.compressed_size)
        return invalid_archive("the entry's data runs past the end of the file");
    // If the local header turned out larger than the first read, the data starts beyond the buffer
    // and no data bytes are handed over.
    std::size_t header_read = static_cast<std::size_t>(std::min<std::uint64_t>(header_size, first_read));
    // Passes where the data starts in the buffer and how many of its bytes the first read already
    // holds, after the header.
    workspace.source.start(workspace.fd, data_offset, record.compressed_size, header_read, first_read - header_read);

    workspace.decoder = found->second.get();
    // The decoder is restarted only after the source is primed, and it works from this entry's
    // record.
    TRY(workspace.decoder->start(record));
    return Entry(&record, m_workspace.get());
}

std::optional<std::string> Entry::safe_path() const
{
    return safe_relative_path(m_record->name);
}

bool Entry::is_directory() const
{
    return names_directory(m_record->name);
}

Result<std::span<const std::uint8_t>> Entry::read()
{
    // After the verified end, further calls keep answering an empty piece.
    if (m_ended)
        return std::span<const std::uint8_t>();
    auto piece = m_workspace->decoder->next(m_workspace->source);
    if (!piece)
        return piece.error();
    // m_produced never exceeds the recorded size, so the subtraction cannot wrap. A 5-byte piece
    // against a recorded size of 4 fails here.
    if (piece->size() > m_record->uncompressed_size - m_produced)
        return invalid_archive("the entry is longer than its recorded size");
    // An empty piece from the decoder means its stream ended, and only then are size and CRC
    // compared.
    if (piece->empty()) {
        if (m_produced != m_record->uncompressed_size)
            return invalid_archive("the entry is shorter than its recorded size");
        if (m_crc32 != m_record->crc32)
            return invalid_archive("CRC-32 mismatch");
        m_ended = true;
        return *piece;
    }
    m_produced += piece->size();
    // The CRC is chained over pieces, starting from 0, so it equals the CRC of the whole content
    // at the end.
    m_crc32 = libdeflate_crc32(m_crc32, piece->data(), piece->size());
    return *piece;
}

} // namespace trelvo::zip
