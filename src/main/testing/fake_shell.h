// Test support: a shell made of plain objects, so the shell core runs without a
// display. The handle records emitted events; the invocation records its answers.
#pragma once

#include "common/create_dirs.h"
#include "shell/face/invocation.h"
#include "shell/face/shell_handle.h"
#include "shell/face/webview.h"
#include "testing/child_process.h"
#include "testing/scoped_temp_dir.h"

#include <errno.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace trelvo::main::testing {

struct EmittedEvent {
    std::string name;
    std::string payload_json;
    bool operator==(const EmittedEvent&) const = default;
};

inline void PrintTo(const EmittedEvent& event, std::ostream* out)
{
    *out << event.name << " " << event.payload_json;
}

class FakeShellHandle : public shell::ShellHandle {
public:
    // The data directory, or the shell's error when there is none.
    explicit FakeShellHandle(Result<std::string> data_dir)
        : m_data_dir(std::move(data_dir))
    {
    }

    Result<std::string> data_dir() const override { return m_data_dir; }

    Result<void> emit(const std::string& name, const std::string& payload_json) override
    {
        events.push_back({ name, payload_json });
        if (fail_emits)
            return Error("the page is gone");
        return {};
    }

    shell::StateRegistry& states() override { return m_states; }
    const shell::StateRegistry& states() const override { return m_states; }

    std::vector<EmittedEvent> events;
    bool fail_emits { false };

private:
    Result<std::string> m_data_dir;
    shell::StateRegistry m_states;
};

class FakeWebView : public shell::WebView {
public:
    explicit FakeWebView(FakeShellHandle& handle)
        : m_handle(handle)
    {
    }
    shell::ShellHandle& handle() override { return m_handle; }

private:
    FakeShellHandle& m_handle;
};

// An answer: JSON text, an error text, or (`bytes`) the bytes themselves in `text`.
struct Answer {
    bool resolved { false };
    std::string text;
    bool bytes { false };
    bool operator==(const Answer&) const = default;
};

inline Answer resolved(std::string json)
{
    return { true, std::move(json) };
}
inline Answer resolved_bytes(std::string bytes)
{
    return { true, std::move(bytes), true };
}
inline Answer rejected(std::string text)
{
    return { false, std::move(text) };
}

inline void PrintTo(const Answer& answer, std::ostream* out)
{
    *out << (answer.resolved ? (answer.bytes ? "resolved bytes " : "resolved ") : "rejected ") << answer.text;
}

// A call with JSON arguments, or raw bytes when `args_json` is absent, and members
// that crossed as bytes beside the JSON text.
class FakeInvocation : public shell::Invocation {
public:
    FakeInvocation(shell::WebView& webview, std::string command, std::optional<std::string> args_json,
        std::map<std::string, std::vector<uint8_t>, std::less<>> byte_members = {})
        : m_webview(webview)
        , m_command(std::move(command))
        , m_args_json(std::move(args_json))
        , m_byte_members(std::move(byte_members))
    {
    }

    std::string_view command() const override { return m_command; }
    std::optional<std::string_view> args_json() const override { return m_args_json; }
    std::vector<uint8_t>* byte_member(std::string_view key) override
    {
        auto found = m_byte_members.find(key);
        return found == m_byte_members.end() ? nullptr : &found->second;
    }
    shell::WebView& webview() override { return m_webview; }

    // Every answer the call received; a call is answered exactly once.
    std::vector<Answer> answers;

protected:
    void send_resolve(std::string json_text) override { answers.push_back(resolved(std::move(json_text))); }
    void send_bytes(std::vector<uint8_t> bytes) override
    {
        answers.push_back(resolved_bytes(std::string(bytes.begin(), bytes.end())));
    }
    void send_reject(std::string error_text) override { answers.push_back(rejected(std::move(error_text))); }

private:
    shell::WebView& m_webview;
    std::string m_command;
    std::optional<std::string> m_args_json;
    std::map<std::string, std::vector<uint8_t>, std::less<>> m_byte_members;
};

// A real zip bundle made by the zip tool: index.html at its root.
inline void make_zip_bundle(const std::string& zip_path, const std::string& work_dir)
{
    std::string source = work_dir + "/bundle-source";
    auto made = create_dir_all(source);
    ASSERT_TRUE(made) << made.error_text();
    trelvo::testing::write_file(source + "/index.html", "<!doctype html><title>App</title>");
    ASSERT_TRUE(::unlink(zip_path.c_str()) == 0 || errno == ENOENT) << zip_path;
    trelvo::testing::Command zip { "zip", { "zip", "-q", "-X", zip_path, "index.html" }, {}, source };
    auto zipped = trelvo::testing::run_program(zip);
    ASSERT_TRUE(zipped) << zipped.error_text();
}

} // namespace trelvo::main::testing
