// Writing every byte to a descriptor: write(2) may take fewer bytes than it is given
// and may be interrupted, so it is asked again until all are written.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "common/result.h"

namespace trelvo {

// Writes all of `bytes` to `fd`, again after a short write or an interruption; the
// first failure is the system's error text.
Result<void> write_all(int fd, std::string_view bytes);
Result<void> write_all(int fd, std::span<const std::uint8_t> bytes);

} // namespace trelvo
