#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "base/async/Executor.h"

namespace orvan {

// A fixed set of worker threads sharing one FIFO queue. For blocking work use offload() (Offload.h);
// for serial work on top of the pool use a Strand.
class ThreadPool final : public Executor {
public:
    // threads == 0 picks hardware_concurrency clamped to 2..8.
    explicit ThreadPool(unsigned threads = 0);
    // Runs the work still queued, then joins the threads.
    ~ThreadPool() override;
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    void post(std::function<void()> fn) override;
    // True on work this pool runs directly (not inside a Strand running on it).
    bool isCurrent() const override;
    unsigned size() const noexcept { return static_cast<unsigned>(threads_.size()); }

private:
    void worker();

    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> queue_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

// The process-wide pool (never destroyed).
ThreadPool& threadPool();

}  // namespace orvan
