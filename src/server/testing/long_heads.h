// Request heads longer than one read, Host fields that arrive in a later segment,
// heads over the bound, and large answers after a long head: the cases and checks
// that the engine and the app server both pass over real TCP. The served tree is a
// ServedTree with a pattern file of kLargeFileSize bytes at app/big.bin.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "server/testing/large_files.h"

namespace trelvo::server::testing {

inline constexpr uint64_t kLargeFileSize = 10 * kMebibyte;
inline constexpr const char* kLargeFilePath = "app/big.bin";

// A request sent in segments with a pause between them, and its whole answer.
struct HeadCase {
    const char* name;
    std::vector<std::string> segments;
    std::string answer;
};

// A failed case shows by its name, not by its bytes.
inline void PrintTo(const HeadCase& head_case, std::ostream* out)
{
    *out << head_case.name;
}

// Sent in one piece: long queries and fields, heads at and over the bound.
const std::vector<HeadCase>& long_head_cases();
// Sent in two pieces: Host fields and the end of the head in the second one.
const std::vector<HeadCase>& segmented_head_cases();

// Sends the case's segments, pausing between them, and checks the answer byte for
// byte and that the connection then ends normally, not with a reset.
void check_head_case(uint16_t port, const HeadCase& head_case);

// GET of the large file with an 8200-byte Cookie field: the whole file arrives and
// the connection ends normally, for a reader that takes everything as it comes and
// for one with a small receive buffer that reads slowly.
void check_large_file_after_long_head(uint16_t port, bool slow_reader);

} // namespace trelvo::server::testing
