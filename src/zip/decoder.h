// One compression method's decoder. It pulls compressed pieces from the entry's
// source and hands out decoded pieces from a buffer of its own with a fixed bound.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "common/result.h"
#include "zip/central_directory.h"
#include "zip/source.h"

namespace trelvo::zip {

class Decoder {
public:
    virtual ~Decoder() = default;
    // Prepares for a new entry's stream; a decoder is reused entry after entry.
    virtual Result<void> start(const EntryRecord& record) = 0;
    // The next decoded piece, empty once the stream has ended. A piece stays valid
    // until the next call.
    virtual Result<std::span<const std::uint8_t>> next(CompressedSource& source) = 0;
};

// The decoder for a compression method, or null when the method is not decoded.
std::unique_ptr<Decoder> make_decoder(std::uint16_t method);

namespace method {
inline constexpr std::uint16_t kStored = 0;
inline constexpr std::uint16_t kDeflate = 8;
inline constexpr std::uint16_t kDeflate64 = 9;
inline constexpr std::uint16_t kBzip2 = 12;
inline constexpr std::uint16_t kLzma = 14;
inline constexpr std::uint16_t kZstandard = 93;
inline constexpr std::uint16_t kXz = 95;
} // namespace method

} // namespace trelvo::zip
