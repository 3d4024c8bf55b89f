// A piece of a test run in a forked child that answers with one text: as an
// unprivileged user, or over a small file system of its own that can be filled.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace trelvo::testing {

// Runs `body` in a forked child and answers the text it returned; "child failed: ..."
// when the child could not run it or did not end by itself.
std::string run_in_child(const std::function<std::string()>& body);

// Runs `body` in a forked child that has dropped to user and group 65534.
std::string run_as_nobody(const std::function<std::string()>& body);

// Runs `body` in a forked child with a tmpfs of `size` bytes mounted on `directory`,
// in a mount namespace of the child's own, so that a full disk is real and the
// mount goes away with the child.
std::string run_on_small_tmpfs(
    const std::string& directory, std::size_t size, const std::function<std::string()>& body);

} // namespace trelvo::testing
