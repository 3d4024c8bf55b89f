// Test support for archives: running the real archivers (zip, 7z, python3, xz, zstd),
// deterministic test content, and a container builder for what no tool writes
// (hostile names, wrong checksums, the XZ and Zstandard methods).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace trelvo::zip::testing {

// Runs a program found on PATH in `directory` with its output discarded; true when
// it exits with status 0.
bool run_tool(const std::vector<std::string>& argv, const std::string& directory = ".");

// `size` bytes of text-like content from `seed`, with repeats near and far so that
// every compressor finds matches, some of them more than 32 KiB back.
std::string sample_content(std::size_t size, std::uint32_t seed);

std::uint32_t crc32_of(const std::string& bytes);

// One entry as the builder writes it: `data` goes into the archive as it is.
struct RawEntry {
    std::string name;
    std::string data;
    std::uint16_t method { 0 };
    std::uint32_t crc32 { 0 };
    std::uint64_t size { 0 };
    std::uint16_t flags { 0 };
    std::uint32_t external_attributes { 0 };
    bool zip64 { false };
    // When set, no local header or data is written for this entry: its central record
    // points at this offset instead (what no archiver writes, for hostile archives).
    std::optional<std::uint64_t> local_header_at;
};

// A stored entry with its true checksum and size.
RawEntry stored_entry(std::string name, std::string content);
// An entry whose `data` was compressed with `method` from `content`.
RawEntry compressed_entry(std::string name, std::uint16_t method, std::string data, const std::string& content);

// A whole archive: local headers with data, central directory, end record.
std::string build_zip(const std::vector<RawEntry>& entries, const std::string& comment = "");

// One way of writing an archive of `names` (files relative to `root`, directories
// recursed) to `out` with a real tool; false when the tool failed.
struct ArchiverCase {
    std::string name;
    std::function<bool(const std::string& root, const std::vector<std::string>& names, const std::string& out)> make;
};

// Info-ZIP (stored, deflate, bzip2, data descriptors, ZIP64), libarchive's bsdtar
// (data descriptors), 7-Zip (Deflate64, LZMA),
// Python's zipfile (LZMA, bzip2, deflate), xz and zstd output in our container, and
// an archive behind a self-extracting stub.
const std::vector<ArchiverCase>& archiver_cases();

// Python's zipfile with the given compression constant, with the comment
// "made by zipfile".
bool python_zipfile(
    const std::string& root, const std::vector<std::string>& names, const std::string& out, const std::string& method);

} // namespace trelvo::zip::testing
