#include "shell/window_tests/window_harness.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "testing/exec_program.h"
#include "testing/test_hook_client.h"

extern char** environ;

namespace trelvo::testing {

Program::Program(const std::string& path, const std::map<std::string, std::optional<std::string>>& environment,
    const std::string& output_path, std::optional<uid_t> user_id)
{
    std::vector<std::string> variables;
    for (char** entry = environ; *entry; ++entry) {
        std::string variable(*entry);
        std::string name = variable.substr(0, variable.find('='));
        if (!environment.contains(name))
            variables.push_back(variable);
    }
    for (const auto& [name, value] : environment) {
        if (value)
            variables.push_back(name + "=" + *value);
    }
    std::vector<char*> envp;
    for (std::string& variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    int output = open(output_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    m_pid = fork();
    if (m_pid == 0) {
        dup2(output, 1);
        dup2(output, 2);
        char* argv[] = { const_cast<char*>(path.c_str()), nullptr };
        exec_program(path, argv, envp.data(), [&] {
            if (user_id && (setgroups(0, nullptr) != 0 || setgid(*user_id) != 0 || setuid(*user_id) != 0))
                _exit(126);
        });
    }
    close(output);
}

Program::~Program()
{
    if (!m_status && m_pid > 0) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
}

std::optional<int> Program::wait_exit(double seconds)
{
    wait_until([&] {
        int status = 0;
        if (m_status || waitpid(m_pid, &status, WNOHANG) != m_pid)
            return m_status.has_value();
        m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return true;
    }, seconds);
    return m_status;
}

bool wait_until(const std::function<bool()>& condition, double seconds)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (true) {
        if (condition())
            return true;
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

std::string evaluate(const std::string& socket_path, const std::string& script)
{
    auto answer = ask_test_hook(socket_path, script, std::chrono::seconds(15));
    return answer ? *answer : "";
}

std::string run(const std::string& command)
{
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t got;
        while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0)
            out.append(buffer, got);
        pclose(pipe);
    }
    return out;
}

unsigned long find_window(pid_t pid, const std::string& title)
{
    std::string ids = run("xdotool search --all --onlyvisible --pid " + std::to_string(pid) + " --name '^" + title + "$' 2>/dev/null");
    return ids.empty() ? 0 : std::stoul(ids);
}

Geometry window_geometry(unsigned long window)
{
    std::string info = run("xwininfo -id " + std::to_string(window));
    auto number = [&](const char* label) {
        size_t at = info.find(label);
        return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + std::strlen(label));
    };
    return Geometry { number("Absolute upper-left X:"), number("Absolute upper-left Y:"), number("Width:"),
        number("Height:") };
}

} // namespace trelvo::testing
