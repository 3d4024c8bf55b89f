// The program's calls from one page wait here and run in bounded batches from a GLib
// idle source whose priority lies below input, window events and redrawing: a page
// that calls faster than the commands run never holds up the window, and each call
// still runs on the event-loop thread, one at a time, in the order it arrived.
#pragma once

#include <glib.h>

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>

#include "shell/face/invocation.h"

namespace trelvo::shell {

class CallQueue {
public:
    // Runs one call; the queue destroys the call afterwards.
    using Run = std::function<void(Invocation& call)>;

    // Below GTK's input and window events (G_PRIORITY_DEFAULT), its resizing and its
    // redrawing (G_PRIORITY_HIGH_IDLE + 10 and + 20).
    static constexpr int kPriority = G_PRIORITY_DEFAULT_IDLE;
    // A batch ends after this many calls or once this much time has passed, whichever
    // comes first; a call that runs longer is never cut short.
    static constexpr std::size_t kBatchCalls = 64;
    static constexpr std::chrono::milliseconds kBatchTime { 8 };

    explicit CallQueue(Run run)
        : m_run(std::move(run))
    {
    }
    ~CallQueue();
    CallQueue(const CallQueue&) = delete;
    CallQueue& operator=(const CallQueue&) = delete;

    void push(std::unique_ptr<Invocation> call);
    // Drops the calls that have not run (their page is gone); each is destroyed
    // unanswered, which rejects it.
    void clear();
    std::size_t size() const { return m_calls.size(); }

private:
    static gboolean run_batch(gpointer queue);

    Run m_run;
    std::deque<std::unique_ptr<Invocation>> m_calls;
    guint m_source { 0 };
};

} // namespace trelvo::shell
