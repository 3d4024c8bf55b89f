// The pause of an accept loop after a failed accept. While the process or the system
// has run out of descriptors or memory, accept fails again at once for as long as
// that lasts; without a pause the loop would spin on a whole core (and the engine
// would write its accept-error line hundreds of thousands of times a second).
#pragma once

#include <chrono>

namespace trelvo::server {

inline constexpr std::chrono::milliseconds kAcceptPause { 100 };

// Whether a failed accept's error number means exhaustion: EMFILE, ENFILE, ENOBUFS
// or ENOMEM.
bool is_exhaustion(int error_number);

// Sleeps kAcceptPause after an exhaustion error; returns at once after any other.
void pause_after_accept_error(int error_number);

} // namespace trelvo::server
