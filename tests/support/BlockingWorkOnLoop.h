#pragma once

// Stands for the blocking executor in tests that want its work to run as their loop is driven (in order,
// on the test's thread, without real threads): each piece runs on the loop with blocking allowed, since it
// is the work that the app runs off the main loop.
//
//   RunLoop loop;
//   BlockingWorkOnLoop files(loop);
//   PlatformRunStore store(folder, &files);   // its file work runs inside loop.runUntilIdle()

#include <functional>
#include <utility>

#include "base/async/BlockingGuard.h"
#include "base/async/Executor.h"

namespace orvan::testing {

class BlockingWorkOnLoop final : public Executor {
public:
    explicit BlockingWorkOnLoop(Executor& loop) : loop_(loop.ref()) {}
    ~BlockingWorkOnLoop() override { close(); }

    void post(std::function<void()> fn) override {
        loop_.post([fn = std::move(fn)]() mutable {
            AllowBlocking blockingWork;
            fn();
        });
    }
    bool isCurrent() const override { return false; }

private:
    ExecutorRef loop_;
};

}  // namespace orvan::testing
