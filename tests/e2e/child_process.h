// Programs the end-to-end tests start: the desktop program and its helpers run in
// the background, the X tools run to completion with their output captured.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/result.h"

namespace trelvo::e2e {

// A started program, stopped (SIGTERM, then SIGKILL) and reaped when its owner goes away.
class ChildProcess {
public:
    // Starts `argv` with `environment` added to this process's own; its standard
    // output and error go to `log_path`.
    static Result<ChildProcess> start(const std::vector<std::string>& argv,
        const std::vector<std::pair<std::string, std::string>>& environment,
        const std::string& log_path);

    ChildProcess(ChildProcess&& other) noexcept
        : m_pid(std::exchange(other.m_pid, -1))
        , m_status(std::exchange(other.m_status, std::nullopt))
    {
    }
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess();

    pid_t pid() const { return m_pid; }
    // The exit status once the program has ended by itself within `timeout`; -1 for
    // death by a signal; nothing while it still runs.
    std::optional<int> wait_for_exit(std::chrono::milliseconds timeout);
    bool running();

private:
    explicit ChildProcess(pid_t pid) : m_pid(pid) {}
    void stop();

    pid_t m_pid { -1 };
    std::optional<int> m_status;
};

// Runs `argv` to completion and answers its standard output; a failure to start or
// an exit status other than 0 is an error that carries the status and the output.
Result<std::string> run_program(const std::vector<std::string>& argv);

// Polls `condition` every 20 ms until it holds or `timeout` passes; answers whether it held.
template<typename Condition>
bool wait_until(Condition condition, std::chrono::milliseconds timeout);

} // namespace trelvo::e2e

#include <thread>

template<typename Condition>
bool trelvo::e2e::wait_until(Condition condition, std::chrono::milliseconds timeout)
{
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        if (condition())
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}
