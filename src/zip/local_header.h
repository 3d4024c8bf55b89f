// The fixed part of the local file header that stands before each entry's data: its
// signature, its size and where its fields lie.
#pragma once

#include <cstddef>
#include <cstdint>

namespace trelvo::zip {

inline constexpr std::uint32_t kLocalHeaderSignature = 0x04034b50;
inline constexpr std::size_t kLocalHeaderSize = 30;
inline constexpr std::size_t kLocalFlagsAt = 6;
inline constexpr std::size_t kLocalNameSizeAt = 26;
inline constexpr std::size_t kLocalExtraSizeAt = 28;

// General purpose flag: a data descriptor follows the entry's data.
inline constexpr std::uint16_t kFlagDataDescriptor = 1 << 3;

} // namespace trelvo::zip
