// A TCP listener on 127.0.0.1, the one way both servers open theirs: address reuse
// set before the bind, so a port that a closed connection still holds can be taken
// again at once; a backlog of 128; blocking and close-on-exec.
#pragma once

#include <cstdint>

#include "common/fd.h"
#include "common/result.h"

namespace trelvo {

// Listens on 127.0.0.1 at `port` (0: a port the system chooses); the first failure
// is the system's error text.
Result<Fd> listen_on_loopback(uint16_t port);

// The port `listener` is bound to, the one the system chose included.
Result<uint16_t> bound_port(const Fd& listener);

} // namespace trelvo
