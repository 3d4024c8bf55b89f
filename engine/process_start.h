// What the engine's process sets up before anything else: descriptors 0 to 2 open
// (on /dev/null when they were closed), and the broken-pipe signal ignored.
#pragma once

namespace trelvo::engine {

// Aborts without a message when a closed standard descriptor cannot be reopened.
void prepare_process();

} // namespace trelvo::engine
