/*
 * Pushing a call adds one idle source only when none is pending; each dispatch runs calls from the
 * front until a batch limit is hit, and the source stays installed until the deque is empty.
 */
#include "shell/call_queue.h"

namespace trelvo::shell {

CallQueue::~CallQueue()
{
    if (m_source)
        g_source_remove(m_source);
}

void CallQueue::push(std::unique_ptr<Invocation> call)
{
    m_calls.push_back(std::move(call));
    if (!m_source)
        m_source = g_idle_add_full(kPriority, run_batch, this, nullptr);
}

void CallQueue::clear()
{
    // Moved out first: destroying a call answers its page, which must not find the
    // queue half cleared.
    std::deque<std::unique_ptr<Invocation>> dropped;
    dropped.swap(m_calls);
}

gboolean CallQueue::run_batch(gpointer data)
{
    auto* queue = static_cast<CallQueue*>(data);
    auto deadline = std::chrono::steady_clock::now() + kBatchTime;
    for (std::size_t ran = 0; ran < kBatchCalls && !queue->m_calls.empty(); ++ran) {
        // Moved off the deque before it runs, so m_run can push new calls or clear the queue
        // without disturbing the call in hand.
        std::unique_ptr<Invocation> call = std::move(queue->m_calls.front());
        queue->m_calls.pop_front();
        queue->m_run(*call);
        if (std::chrono::steady_clock::now() >= deadline)
            break;
    }
    if (!queue->m_calls.empty())
        return G_SOURCE_CONTINUE;
    // Zeroed so that the destructor removes no source GLib has already dropped, and the next push
    // adds a new one.
    queue->m_source = 0;
    return G_SOURCE_REMOVE;
}

} // namespace trelvo::shell
