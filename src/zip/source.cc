/*
 * Hands out an entry's compressed bytes piece by piece. Any preloaded bytes come first as one
 * piece, then reads of up to kPieceSize at the running offset until remaining is zero. rewind
 * drops the preload and rereads from m_start.
 */
#include "zip/source.h"

#include <algorithm>

#include "zip/central_directory.h"

namespace trelvo::zip {

CompressedSource::CompressedSource()
    : m_buffer(new std::uint8_t[kPieceSize])
{
}

void CompressedSource::start(
    int fd, std::uint64_t offset, std::uint64_t size, std::size_t preloaded_at, std::size_t preloaded_size)
{
    m_fd = fd;
    m_start = offset;
    m_size = size;
    m_preloaded_at = preloaded_at;
    // The preload is capped at size: 100 preloaded bytes of a 60-byte entry hand out 60 and leave
    // nothing to read.
    m_preloaded_size = static_cast<std::size_t>(std::min<std::uint64_t>(preloaded_size, size));
    m_offset = offset + m_preloaded_size;
    m_remaining = size - m_preloaded_size;
}

void CompressedSource::rewind()
{
    m_preloaded_size = 0;
    m_offset = m_start;
    m_remaining = m_size;
}

Result<std::span<const std::uint8_t>> CompressedSource::next()
{
    if (m_preloaded_size > 0) {
        std::span<const std::uint8_t> piece(m_buffer.get() + m_preloaded_at, m_preloaded_size);
        m_preloaded_size = 0;
        return piece;
    }
    std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(m_remaining, kPieceSize));
    if (count == 0)
        return std::span<const std::uint8_t>();
    // Reads land at the buffer's start, over preloaded bytes that were already handed out.
    TRY(read_exactly(m_fd, m_offset, m_buffer.get(), count));
    m_offset += count;
    m_remaining -= count;
    return std::span<const std::uint8_t>(m_buffer.get(), count);
}

} // namespace trelvo::zip
