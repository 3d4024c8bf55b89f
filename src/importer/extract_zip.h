// Unpacks every entry of a zip archive into a directory, streaming each file in
// bounded pieces and skipping entries whose names would leave the directory.
#pragma once

#include <string>

#include "common/result.h"

namespace trelvo::importer {

// Fills `dest` (created with its parents) from the archive at `zip_path`. The first
// failure ends it with the system's or the reader's error text; what was written
// stays for the caller to remove.
Result<void> extract_zip(const std::string& zip_path, const std::string& dest);

} // namespace trelvo::importer
