// The hidden name record ".trelvo-desktop.json" inside an app directory: the compact
// JSON object {"name":...} that the import writes and the listing reads back.
#pragma once

#include <optional>
#include <string>

#include "common/result.h"

namespace trelvo::importer {

inline constexpr const char* kNameRecordFile = ".trelvo-desktop.json";

// The record's exact bytes for a display name.
std::string name_record_text(const std::string& name);

// Creates or replaces the record in `app_dir`; the system's error text when it
// cannot be written.
Result<void> write_name_record(const std::string& app_dir, const std::string& name);

// The "name" string of the record in `app_dir`, or none when the file is missing,
// not a regular file, not UTF-8, not one JSON value, or has no string "name".
std::optional<std::string> read_name_record(const std::string& app_dir);

} // namespace trelvo::importer
