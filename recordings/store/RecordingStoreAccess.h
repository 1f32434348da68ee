#pragma once

// How capture and live delivery reach the RecordingStore of the recording they work on: the serving side runs
// each body with the store, one at a time, and hands back the body's result or error. The capture engine serves
// it on its storage queue; SerialRecordingStoreAccess is a plain server over a queue of its own.

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/Bytes.h"
#include "base/UUID.h"
#include "base/async/Spawn.h"
#include "base/async/Task.h"
#include "recordings/store/RecordingManifest.h"

namespace orvan {

class RecordingStore;

class RecordingStoreAccess {
public:
    virtual ~RecordingStoreAccess() = default;

    // Runs `body` with the store, after every body handed over before it, and gives back what it returned or
    // threw. The awaiting task resumes on its own executor; the main loop never blocks.
    template <class T>
    Task<T> perform(std::function<T(RecordingStore&)> body) {
        if constexpr (std::is_void_v<T>) {
            return run(std::move(body));
        } else {
            auto result = std::make_shared<std::optional<T>>();
            Task<void> ran =
                run([body = std::move(body), result](RecordingStore& store) { result->emplace(body(store)); });
            return finish<T>(std::move(ran), std::move(result));
        }
    }

    // The recording's manifest as the store last stored or read it, when every body handed over so far has run: a
    // load handed over now would give just that (short of changes made outside the store object), without the
    // hand-off and the wait behind the bodies queued meanwhile. None when bodies are still to run, the store has a
    // change of the recording it has not read back, or the serving side cannot tell. No file work and no wait:
    // for the thread that hands bodies over.
    virtual std::shared_ptr<const RecordingManifest> settledManifest(const UUID& recording) const {
        (void)recording;
        return nullptr;
    }

protected:
    // Runs the body on the serving side, in order; the task ends when the body has run (or throws its error).
    virtual Task<void> run(std::function<void(RecordingStore&)> body) = 0;

private:
    template <class T>
    static Task<T> finish(Task<void> ran, std::shared_ptr<std::optional<T>> result) {
        co_await std::move(ran);
        co_return std::move(**result);
    }
};

// Counts the work handed to a serving side that has not run yet. take() as the work is handed over; the work
// gives its ticket back with done() once it has run (or failed), and a ticket dropped without it gives it back then.
class PendingWork {
public:
    class Ticket {
    public:
        Ticket() = default;
        void done() { hold_.reset(); }

    private:
        friend class PendingWork;
        explicit Ticket(std::shared_ptr<void> hold) : hold_(std::move(hold)) {}
        std::shared_ptr<void> hold_;  // shared by the copies of the work that carries it
    };

    Ticket take() {
        count_->fetch_add(1, std::memory_order_relaxed);
        std::shared_ptr<std::atomic<int>> count = count_;
        return Ticket(std::shared_ptr<void>(static_cast<void*>(count.get()),
                                            [count](void*) { count->fetch_sub(1, std::memory_order_release); }));
    }
    // Everything taken has been given back: what that work did is seen by the caller.
    bool none() const { return count_->load(std::memory_order_acquire) == 0; }

private:
    std::shared_ptr<std::atomic<int>> count_ = std::make_shared<std::atomic<int>>(0);
};

// A range's bytes read ahead of their use: what the store gave, or the error its read ended with, kept until the
// range's turn comes (take() then gives the bytes or throws that error). Cancelling the read still cancels it.
struct RangeRead {
    Bytes audio;
    std::exception_ptr error;

    Bytes take();
};

// Ranges read from the store ahead of their uploads, several in one store step (each step is a hand-off to the
// serving side and back): a sender takes them in order with take(). While the sender works through one batch,
// the next is read on the serving side, so that a step's reads run beside several uploads rather than holding
// up one. Each range keeps its own outcome until its turn; dropping the reader drops the batch being read.
class RangeReadAhead {
public:
    static constexpr std::size_t kBatch = 8;

    RangeReadAhead(std::shared_ptr<RecordingStoreAccess> access, std::vector<AudioRange> ranges, UUID recording)
        : access_(std::move(access)), ranges_(std::move(ranges)), recording_(recording) {}
    ~RangeReadAhead();
    RangeReadAhead(const RangeReadAhead&) = delete;
    RangeReadAhead& operator=(const RangeReadAhead&) = delete;

    std::size_t size() const { return ranges_.size(); }
    const AudioRange& operator[](std::size_t i) const { return ranges_[i]; }

    // The read of range `i` (taken in order, each once): what was read ahead, else read now with the ranges after
    // it. Taking the first range of a batch starts reading the batch after it (on the calling task's executor).
    Task<RangeRead> take(std::size_t i);

    // A batch of reads (moved, never copied, out of the task that made it).
    struct Batch {
        std::size_t first = 0;
        std::vector<RangeRead> reads;
        Batch() = default;
        Batch(Batch&&) = default;
        Batch& operator=(Batch&&) = default;
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;
    };

private:
    void dropAhead();

    std::shared_ptr<RecordingStoreAccess> access_;
    std::vector<AudioRange> ranges_;
    UUID recording_;
    Batch held_;                              // held_.reads.front() is for range held_.first
    std::size_t taken_ = 0;                   // of held_.reads
    std::optional<TaskHandle<Batch>> ahead_;  // the batch after held_, being read
};

}  // namespace orvan
