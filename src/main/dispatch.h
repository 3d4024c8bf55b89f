// The command dispatcher: picks one of the thirteen host commands by its exact name
// and lets that command's argument adapter answer the call.
#pragma once

#include "shell/face/invocation.h"

namespace trelvo::main {

// True when the name is a command's (the call has then been answered exactly once);
// false, with the call unanswered, when it is none (the shell rejects it itself).
bool dispatch_command(shell::Invocation& call);

} // namespace trelvo::main
