#include "testing/exec_program.h"

#include <fcntl.h>
#include <unistd.h>

namespace trelvo::testing {

void exec_program(
    const std::string& program, char* const argv[], char* const envp[], const std::function<void()>& before_exec)
{
    // O_PATH needs search permission on the way only now, while the caller still has
    // it; close-on-exec, so the program starts without the descriptor.
    int opened = ::open(program.c_str(), O_PATH | O_CLOEXEC);
    if (before_exec)
        before_exec();
    if (opened >= 0)
        ::fexecve(opened, argv, envp);
    // An interpreter cannot read a script through a descriptor closed on exec: a
    // script runs by its path.
    ::execve(program.c_str(), argv, envp);
    ::_exit(127);
}

} // namespace trelvo::testing
