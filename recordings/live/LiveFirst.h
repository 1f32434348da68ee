#pragma once

// The live-first gate: while any live lane is connecting or has fallen behind, uploads of stored audio wait.
// Live streaming reports each lane's state; live delivery reads isOpen and observes the openings; upload
// delivery awaits turn() before each range. One gate serves the whole process, on the main loop only.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/UUID.h"
#include "base/async/Continuation.h"
#include "base/async/Executor.h"
#include "base/async/Task.h"

namespace orvan {

class LiveFirst {
public:
    // The gate lives on `loop` (the main loop in the app); every call but turn() is made there.
    explicit LiveFirst(Executor& loop);
    LiveFirst(const LiveFirst&) = delete;
    LiveFirst& operator=(const LiveFirst&) = delete;

    // The lane states that close the gate: "connecting" and "behind". Any other text leaves it open.
    static bool holds(std::string_view state);

    bool isOpen() const;
    // Records the lane's state for the recording; none forgets the recording. When this opens the gate,
    // every parked turn() is woken, then every observer is called in registration order.
    void update(const UUID& recording, std::optional<std::string> state);
    // Returns once the gate is open, or at once when the calling task is cancelled (before or while it
    // waits). Never fails. May be awaited from any executor: it waits on the gate's loop.
    Task<void> turn();
    // Called each time the gate opens; observers stay as long as the gate.
    void observe(std::function<void()> observer);

    // Callers parked in turn() (for tests).
    std::size_t parked() const;

private:
    struct State {
        explicit State(Executor& loop) : loop(loop.ref()) {}
        bool isOpen() const;

        ExecutorRef loop;
        std::map<UUID, std::string> lanes;
        std::map<std::uint64_t, Continuation<void>> waiters;
        std::uint64_t lastToken = 0;
        std::vector<std::function<void()>> observers;
    };

    static Task<void> waitForTurn(std::shared_ptr<State> state);

    std::shared_ptr<State> state_;
};

}  // namespace orvan
