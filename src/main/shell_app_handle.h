// The program's rooms ask the running application for its data directory through
// `AppHandle`; the shell's handle answers the same question under its own name.
#pragma once

#include "appdata/app_handle.h"
#include "shell/face/shell_handle.h"

namespace trelvo::main {

class ShellAppHandle final : public appdata::AppHandle {
public:
    explicit ShellAppHandle(const shell::ShellHandle& shell)
        : m_shell(shell)
    {
    }
    Result<std::string> data_dir() const override { return m_shell.data_dir(); }

private:
    const shell::ShellHandle& m_shell;
};

} // namespace trelvo::main
