// The end of a connection after its answer when the client may still be sending.
// Closed with request bytes unread, a connection is reset by the system, which drops
// what of the answer is still unsent; so the sending side is ended first and what
// the client still sends is read and dropped, for a limited time, before the close.
#pragma once

#include <chrono>

#include "common/fd.h"

namespace trelvo::server {

// Time, not bytes, bounds the wait: a client may send a body of any size while it
// reads a large answer, and it receives all of the answer.
struct DrainLimits {
    // The longest wait for the client's next bytes or its end of stream.
    std::chrono::milliseconds quiet { 5'000 };
    // The longest the whole drain may take, however the client sends.
    std::chrono::milliseconds time { 30'000 };
};

// Ends the sending side of `stream` (the client then sees the end of the answer),
// reads and drops what comes until the client ends its side or a limit is reached,
// and closes the connection.
void close_after_answer(Fd stream, const DrainLimits& limits);

} // namespace trelvo::server
