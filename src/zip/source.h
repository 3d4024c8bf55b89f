// The compressed bytes of one entry, read from the archive file in bounded pieces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "common/result.h"

namespace trelvo::zip {

class CompressedSource {
public:
    static constexpr std::size_t kPieceSize = 256 * 1024;

    CompressedSource();

    // Starts on the `size` bytes at `offset` of `fd`. The first `preloaded_size` of
    // them already sit in buffer() at `preloaded_at` (one read for small entries).
    void start(
        int fd, std::uint64_t offset, std::uint64_t size, std::size_t preloaded_at = 0, std::size_t preloaded_size = 0);

    // The next piece, empty once every byte was handed out. A piece stays valid until
    // the next call.
    Result<std::span<const std::uint8_t>> next();

    // Starts over at the first byte, reading it from the file again.
    void rewind();

    bool exhausted() const { return m_remaining == 0 && m_preloaded_size == 0; }
    std::uint64_t size() const { return m_size; }

    // The buffer the first read of an entry goes to, kPieceSize bytes.
    std::uint8_t* buffer() { return m_buffer.get(); }

private:
    std::unique_ptr<std::uint8_t[]> m_buffer;
    int m_fd { -1 };
    std::uint64_t m_start { 0 };
    std::uint64_t m_offset { 0 };
    std::uint64_t m_remaining { 0 };
    std::uint64_t m_size { 0 };
    std::size_t m_preloaded_at { 0 };
    std::size_t m_preloaded_size { 0 };
};

} // namespace trelvo::zip
