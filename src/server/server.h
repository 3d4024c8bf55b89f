// The local app server: HTTP/1.1 on 127.0.0.1 at a port the system chooses, serving
// the files below one root, one detached thread per connection.
#pragma once

#include <cstdint>
#include <string>

#include "common/fd.h"
#include "server/percent_decode.h"
#include "server/request.h"
#include "server/resolve.h"
#include "server/response.h"

namespace trelvo::server {

// Canonicalises `root` (kept as given when that fails), listens on 127.0.0.1 at a
// port the system chooses, starts the accept loop on its own detached thread and
// answers the port. Connections wait in the backlog until the loop takes them.
// Failures are fatal: "<message>: <error text>" on standard error, then _exit(101),
// which leaves other threads (the window's) no chance to run on.
uint16_t start(std::string root);

// Accepts connections for ever; each gets a detached thread with its own copy of
// `root`. A failed accept is skipped, after a short pause when descriptors or memory
// ran out; a connection whose thread the system refuses is closed unanswered.
[[noreturn]] void accept_loop(Fd listener, std::string root);

} // namespace trelvo::server
