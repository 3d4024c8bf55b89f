// Detached threads that own what they work on. If the system refuses the thread,
// the work is destroyed unrun, so whatever it owned (a connection) is released.
#pragma once

#include <cstddef>
#include <memory>
#include <utility>

#include "common/result.h"

namespace trelvo::server {

class DetachedWork {
public:
    virtual ~DetachedWork() = default;
    // Must not throw: a thread boundary catches what its work may raise.
    virtual void run() noexcept = 0;
};

// Starts `work` on a new detached thread with `stack_size` bytes of stack (0: the C
// library's default). On failure the work is gone and the error is the system's.
Result<void> start_detached(std::unique_ptr<DetachedWork> work, std::size_t stack_size);

template<typename Body>
Result<void> start_detached_thread(Body body, std::size_t stack_size = 0)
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
