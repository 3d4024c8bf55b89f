// Replacing a forked test child with a program, even one the child's user cannot reach
// by its path.
#pragma once

#include <functional>
#include <string>

namespace trelvo::testing {

// Replaces the calling process (a forked child) with the ELF program `program`; leaves
// with _exit(127) when that fails. The program is opened before `before_exec` runs, so
// a `before_exec` that drops the user id still starts a program that user could not
// reach by its path (a build tree under a home directory of mode 0700).
[[noreturn]] void exec_program(
    const std::string& program, char* const argv[], char* const envp[], const std::function<void()>& before_exec = {});

} // namespace trelvo::testing
