/*
 * Builds the three start-up pieces; each failure text names what was attempted and carries the
 * underlying error text.
 */
#include "engine/startup.h"

#include "common/loopback_listener.h"
#include "common/real_path.h"
#include "common/utf8.h"

namespace trelvo::engine {

Result<std::string> served_root(const std::string& directory)
{
    auto failure = [&](const std::string& error_text) {
        // The directory goes through utf8_lossy, so a path with invalid bytes still gives a text
        // message.
        return Error("engine: cannot access directory '" + utf8_lossy(directory) + "': " + error_text);
    };
    auto resolved = real_path(directory);
    if (!resolved)
        return failure(resolved.error_text());
    // Returned as resolved, with no check that it is a directory.
    return resolved;
}

Result<Fd> open_listener(uint16_t port)
{
    auto listener = listen_on_loopback(port);
    if (!listener)
        return Error("engine: failed to bind 127.0.0.1:" + std::to_string(port) + ": " + listener.error_text());
    return listener;
}

std::string announcement(std::string_view root, uint16_t port)
{
    return "engine: serving " + utf8_lossy(root) + " at http://localhost:" + std::to_string(port) + "\n";
}

} // namespace trelvo::engine
