/*
 * Checks three shell contracts: the state registry keeps only the first value of each type, an
 * invocation forwards only its first answer to the send_ hooks, and the shell's error texts name
 * the command, key and reason in a fixed wording. RecordingInvocation stands in for the shell's
 * side of a call, turning each answer into a line of text so a test can compare exactly what
 * reached the page.
 */
#include "shell/face/invocation.h"
#include "shell/face/shell_errors.h"
#include "shell/face/state_registry.h"

#include <gtest/gtest.h>

namespace trelvo::shell {
namespace {

// A plain type of its own, so its slot in the registry is separate from the std::string slot.
struct Counter {
    int value { 0 };
};

TEST(StateRegistryTest, KeepsTheFirstValueOfEachType)
{
    StateRegistry registry;
    EXPECT_EQ(registry.try_get<Counter>(), nullptr);
    EXPECT_TRUE(registry.manage(Counter { 1 }));
    // Counter { 2 } is dropped, which the value of 1 read back below confirms.
    EXPECT_FALSE(registry.manage(Counter { 2 }));
    EXPECT_TRUE(registry.manage(std::string("text")));
    ASSERT_NE(registry.try_get<Counter>(), nullptr);
    EXPECT_EQ(registry.try_get<Counter>()->value, 1);
    EXPECT_EQ(*registry.try_get<std::string>(), "text");
}

class RecordingInvocation : public Invocation {
public:
    std::string_view command() const override { return "demo"; }
    std::optional<std::string_view> args_json() const override { return "{}"; }
    std::vector<uint8_t>* byte_member(std::string_view) override { return nullptr; }
    // No test asks for the web view, so reaching it aborts rather than returning a reference to
    // nothing.
    WebView& webview() override { std::abort(); }

    std::vector<std::string> answers;

protected:
    // Each hook appends one line, so the answers vector holds exactly what the shell would have
    // sent.
    void send_resolve(std::string json_text) override { answers.push_back("resolve " + json_text); }
    void send_bytes(std::vector<uint8_t> bytes) override { answers.push_back("bytes " + std::to_string(bytes.size())); }
    void send_reject(std::string error_text) override { answers.push_back("reject " + error_text); }
};

TEST(InvocationTest, OnlyTheFirstAnswerCounts)
{
    RecordingInvocation call;
    EXPECT_FALSE(call.answered());
    EXPECT_TRUE(call.resolve("42"));
    EXPECT_FALSE(call.reject("late"));
    EXPECT_FALSE(call.resolve("43"));
    EXPECT_TRUE(call.answered());
    EXPECT_EQ(call.answers, std::vector<std::string> { "resolve 42" });

    // A bytes answer closes the call as well: the later text answer and the later bytes answer are
    // both refused.
    RecordingInvocation bytes_first;
    EXPECT_TRUE(bytes_first.resolve_bytes({ 1, 2, 3 }));
    EXPECT_FALSE(bytes_first.resolve("[]"));
    EXPECT_FALSE(bytes_first.resolve_bytes({}));
    EXPECT_EQ(bytes_first.answers, std::vector<std::string> { "bytes 3" });
}

TEST(ShellErrorsTest, NameWhatFailed)
{
    EXPECT_EQ(command_not_found_error("fs_nope"), "command fs_nope not found");
    EXPECT_EQ(argument_error("fs_remove", "recursive", "missing required key"),
        "invalid argument `recursive` for command `fs_remove`: missing required key");
    EXPECT_EQ(missing_state_error("get_server_port", "state"),
        "no state registered for parameter `state` of command `get_server_port`");
}

} // namespace
} // namespace trelvo::shell
