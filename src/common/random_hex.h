// Sixteen hex digits of randomness for names that must meet no other name (files
// written aside, staging entries). Not for secrets: where the kernel's random source
// cannot answer, the clock's nanoseconds mixed with the process id stand in.
#pragma once

#include <string>

namespace trelvo {

std::string random_hex64();

} // namespace trelvo
