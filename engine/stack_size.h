// The stack size of connection threads: 2 MiB, or the byte count that the environment
// variable ENGINE_THREAD_STACK_SIZE holds, but never less than the C library's minimum.
#pragma once

#include <cstddef>

namespace trelvo::engine {

inline constexpr const char* kStackSizeVariable = "ENGINE_THREAD_STACK_SIZE";
inline constexpr std::size_t kDefaultStackSize = 2 * 1024 * 1024;

// The configured size from the variable's value (null: unset). Only an optional "+"
// followed by decimal digits up to 18446744073709551615 counts; anything else gives
// the default, without a message.
std::size_t configured_stack_size(const char* value);

// The larger of `configured` and the C library's minimum thread stack.
std::size_t thread_stack_size(std::size_t configured);

} // namespace trelvo::engine
