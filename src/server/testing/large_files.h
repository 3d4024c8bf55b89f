// Served files that are large or change while they are sent, and the checks that the
// engine and the app server both pass with them over real TCP.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace trelvo::server::testing {

inline constexpr uint64_t kMebibyte = 1024 * 1024;

// A file of `size` bytes that takes no room on disk: a hole read as zeros.
void make_sparse_file(const std::string& path, uint64_t size);

// The byte at `offset` of a pattern file: never zero, and with a period (251) that no
// page or buffer size shares, so that padding or a misplaced piece shows.
char pattern_byte(uint64_t offset);
// The `size` pattern bytes from `offset` on.
std::string pattern(uint64_t offset, std::size_t size);
void write_pattern_file(const std::string& path, uint64_t size);

// The head of a 200 answer for a file with no known extension.
std::string octet_stream_head(uint64_t length);

// HEAD of `url_path` (a sparse file of `size` bytes) answers its head; then several
// GETs at once each receive the head and the first mebibyte of zeros, and go away.
void check_sparse_file_is_streamed(uint16_t port, const std::string& url_path, uint64_t size);

// GET of `url_path` (a pattern file of `size` bytes) answers the head and every byte
// of the file, nothing more.
void check_pattern_file_is_sent_whole(uint16_t port, const std::string& url_path, uint64_t size);

// `path` (a pattern file of `size` bytes, served as `url_path`) is truncated to a
// small part of itself while a slow client reads it: the answer keeps its head,
// ends early with the connection closed, and its body is a prefix of the file as it
// was: nothing made up in place of the missing bytes.
void check_shrinking_file_ends_early(
    uint16_t port, const std::string& url_path, const std::string& path, uint64_t size);

} // namespace trelvo::server::testing
