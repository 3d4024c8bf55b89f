// Test support for reading archives through the reader: open a file, stream an entry
// to its end, read every entry of an archive. Failures are reported to GoogleTest.
#pragma once

#include <cstddef>
#include <map>
#include <string>

#include "zip/archive.h"

namespace trelvo::zip::testing {

Result<Archive> open_archive(const std::string& path);

// Reads an entry to its end; the text of the first failure, if any, goes to `error`
// (without `error` a failure fails the test).
std::string read_all(Entry& entry, std::string* error = nullptr, std::size_t* largest_piece = nullptr);

// Every file entry's content by name; directories map to "<dir>".
std::map<std::string, std::string> read_archive(const std::string& path);

} // namespace trelvo::zip::testing
