// The engine's steady state: accept a connection, give it a detached thread of its own
// with a copy of the served root, and go on for ever.
#pragma once

#include <string>

#include "common/fd.h"
#include "common/result.h"
#include "engine/console.h"

namespace trelvo::engine {

// Returns only when the engine must end: the system refused a connection thread
// ("failed to spawn thread: ..."), or an accept-error line could not be written. The
// connection just accepted is then closed unanswered.
Error accept_loop(const Fd& listener, const std::string& root, Console& console);

// A connection thread's whole work: the request handling, with its result dropped.
// An unexpected failure is reported and ends this thread only.
void serve_connection(Fd stream, const std::string& root) noexcept;

} // namespace trelvo::engine
