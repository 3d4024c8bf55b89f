// Little-endian fields of the zip format, read from a byte span at an offset that the
// caller has checked to lie inside it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace trelvo::zip {

inline std::uint16_t load_u16(std::span<const std::uint8_t> bytes, std::size_t at)
{
    return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

inline std::uint32_t load_u32(std::span<const std::uint8_t> bytes, std::size_t at)
{
    return static_cast<std::uint32_t>(load_u16(bytes, at)) | static_cast<std::uint32_t>(load_u16(bytes, at + 2)) << 16;
}

inline std::uint64_t load_u64(std::span<const std::uint8_t> bytes, std::size_t at)
{
    return static_cast<std::uint64_t>(load_u32(bytes, at)) | static_cast<std::uint64_t>(load_u32(bytes, at + 4)) << 32;
}

} // namespace trelvo::zip
