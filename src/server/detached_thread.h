// Detached threads that own what they work on. If the system refuses the thread,
// the work is destroyed unrun, so whatever it owned (a connection) is released.
#pragma once

#include <cstddef>
#include <memory>
#include <utility>

namespace trelvo::server {

class DetachedWork {
public:
    virtual ~DetachedWork() = default;
    // Must not throw: a thread boundary catches what its work may raise.
    virtual void run() noexcept = 0;
};

// Starts `work` on a new detached thread with `stack_size` bytes of stack (0: the C
// library's default). Answers 0, or the system's error number when it refuses the
// thread; the work is then gone.
int start_detached(std::unique_ptr<DetachedWork> work, std::size_t stack_size);

template <typename Body> int start_detached_thread(Body body, std::size_t stack_size = 0)
{
    struct Work final : DetachedWork {
        explicit Work(Body body)
            : body(std::move(body))
        {
        }
        void run() noexcept override { body(); }
        Body body;
    };
    return start_detached(std::make_unique<Work>(std::move(body)), stack_size);
}

} // namespace trelvo::server
