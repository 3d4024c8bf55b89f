// The engine's start-up: the served root from the directory text, the listener on
// 127.0.0.1 at the configured port, and the announcement line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/fd.h"
#include "common/result.h"

namespace trelvo::engine {

// The canonical form of `directory`, or the root failure message
// "engine: cannot access directory '<directory>': <error text>". Nothing else is
// tested: a regular file passes.
Result<std::string> served_root(const std::string& directory);

// A blocking, close-on-exec IPv4 listener on 127.0.0.1 at `port` with address reuse
// and a backlog of 128, or the bind-failure message
// "engine: failed to bind 127.0.0.1:<port>: <error text>". The bound port is never
// read back: with port 0 nobody learns the one the system chose.
Result<Fd> open_listener(uint16_t port);

// "engine: serving <root> at http://localhost:<port>" and a line feed; bytes of the
// root that are not valid UTF-8 are shown as U+FFFD.
std::string announcement(std::string_view root, uint16_t port);

} // namespace trelvo::engine
