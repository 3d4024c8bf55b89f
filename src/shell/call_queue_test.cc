// The call queue on a real GLib main context: calls run in order, in batches that
// leave the event loop to sources of higher priority between them, and calls whose
// page went away are dropped with a rejection.
#include "shell/call_queue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace trelvo::shell {
namespace {

class RecordedCall : public Invocation {
public:
    RecordedCall(int number, std::vector<std::string>& log)
        : m_number(number)
        , m_log(log)
    {
    }
    ~RecordedCall() override
    {
        if (!answered())
            reject("dropped");
    }

    std::string_view command() const override { return "demo"; }
    std::optional<std::string_view> args_json() const override { return "{}"; }
    std::vector<uint8_t>* byte_member(std::string_view) override { return nullptr; }
    WebView& webview() override { std::abort(); }

protected:
    void send_resolve(std::string) override { m_log.push_back("ran " + std::to_string(m_number)); }
    void send_bytes(std::vector<uint8_t>) override { m_log.push_back("bytes " + std::to_string(m_number)); }
    void send_reject(std::string text) override { m_log.push_back(text + " " + std::to_string(m_number)); }

private:
    int m_number;
    std::vector<std::string>& m_log;
};

class CallQueueTest : public ::testing::Test {
protected:
    // Each iteration of the default main context that dispatched something.
    void iterate() { g_main_context_iteration(nullptr, FALSE); }
    void push(CallQueue& queue, int number) { queue.push(std::make_unique<RecordedCall>(number, log)); }

    std::vector<std::string> log;
    CallQueue queue { [](Invocation& call) { call.resolve("null"); } };
};

TEST_F(CallQueueTest, RunsEveryCallInTheOrderItCame)
{
    for (int i = 0; i < 3; ++i)
        push(queue, i);
    EXPECT_TRUE(log.empty());
    while (queue.size() > 0)
        iterate();
    EXPECT_EQ(log, (std::vector<std::string> { "ran 0", "ran 1", "ran 2" }));
}

TEST_F(CallQueueTest, AnEventOfHigherPriorityRunsBetweenTwoBatches)
{
    const int calls = static_cast<int>(CallQueue::kBatchCalls) * 2;
    for (int i = 0; i < calls; ++i)
        push(queue, i);
    iterate();
    size_t first_batch = log.size();
    ASSERT_GT(first_batch, 0u);
    ASSERT_LT(first_batch, static_cast<size_t>(calls));
    // Input arriving while the calls wait.
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) {
            static_cast<std::vector<std::string>*>(data)->push_back("window event");
            return G_SOURCE_REMOVE;
        },
        &log, nullptr);
    while (queue.size() > 0)
        iterate();
    ASSERT_EQ(log.size(), static_cast<size_t>(calls) + 1);
    EXPECT_EQ(log[first_batch], "window event");
    EXPECT_EQ(log.back(), "ran " + std::to_string(calls - 1));
}

TEST_F(CallQueueTest, ABatchEndsAtItsNumberOfCalls)
{
    const int calls = static_cast<int>(CallQueue::kBatchCalls) * 2 + 1;
    for (int i = 0; i < calls; ++i)
        push(queue, i);
    iterate();
    EXPECT_LE(log.size(), CallQueue::kBatchCalls);
    EXPECT_GE(queue.size(), CallQueue::kBatchCalls + 1);
}

TEST_F(CallQueueTest, ClearedCallsAreRejectedAndNeverRun)
{
    push(queue, 1);
    push(queue, 2);
    queue.clear();
    EXPECT_EQ(log, (std::vector<std::string> { "dropped 1", "dropped 2" }));
    EXPECT_EQ(queue.size(), 0u);
    // The idle source finds nothing and stops; a later call still runs.
    iterate();
    push(queue, 3);
    while (queue.size() > 0)
        iterate();
    EXPECT_EQ(log.back(), "ran 3");
}

} // namespace
} // namespace trelvo::shell
