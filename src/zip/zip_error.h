// The three forms of the zip reader's failures: damage ("invalid Zip archive: ..."),
// something the reader does not offer ("unsupported Zip archive: ..."), and a file
// that cannot be read ("i/o error: ...").
#pragma once

#include <string_view>

#include "common/result.h"

namespace trelvo::zip {

inline constexpr std::string_view kPasswordRequired = "Password required to decrypt file";

Error invalid_archive(std::string_view reason);
Error unsupported_archive(std::string_view reason);
Error io_error(int error_number);

} // namespace trelvo::zip
