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

// What the server does with the connection once the client has read the answer to
// its normal end of stream.
enum class AfterTheAnswer {
    // Either: only the normal end counts.
    any,
    // The server's socket is closed by then: a byte the client sends is refused.
    closed_at_once,
    // The server still takes what the client sends.
    lingering,
};

// A request sent in segments with a pause between them, and its whole answer. A case
// with bytes `sent_while_reading` sends them from another thread after the segments
// while it reads the answer slowly, through a small receive buffer.
struct HeadCase {
    const char* name;
    std::vector<std::string> segments;
    std::string answer;
    std::string sent_while_reading = {};
    AfterTheAnswer after = AfterTheAnswer::any;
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

// After the head, nothing, a body, or more requests: a large answer read slowly while
// the client still sends arrives whole, and the connection is closed at once only
// when nothing more can come.
const std::vector<HeadCase>& closing_cases();

// Sends the case's segments, pausing between them, and checks the answer byte for
// byte, that the connection then ends normally, not with a reset, and what the server
// does after it.
void check_head_case(uint16_t port, const HeadCase& head_case);

// GET of the large file with an 8200-byte Cookie field: the whole file arrives and
// the connection ends normally, for a reader that takes everything as it comes and
// for one with a small receive buffer that reads slowly.
void check_large_file_after_long_head(uint16_t port, bool slow_reader);

} // namespace trelvo::server::testing
