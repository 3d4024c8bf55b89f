// A short path whose real form is longer than PATH_MAX: the kernel follows it, while
// realpath(3) answers "File name too long".
#pragma once

#include <string>

namespace trelvo::testing {

// Makes, inside `directory`, a chain of 17 nested directories with 230-byte names, a
// link "s" to the chain's end, and there a link with a 230-byte name to `target`.
// Answers the path, relative to `directory`, that reaches `target` that way (about 240
// bytes). Fails the test when it cannot be made.
std::string make_long_way(const std::string& directory, const std::string& target);

} // namespace trelvo::testing
