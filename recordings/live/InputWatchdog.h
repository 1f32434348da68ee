#pragma once

// Notices an audio input that has gone silent: after `restartAfter` seconds without a buffer it asks for a
// restart, and when the restarted input still stays silent for `giveUpAfter` seconds, it gives up on it. An
// input just started is given `firstBufferAfter` seconds (at least `restartAfter`) for its first buffer: a sound
// server may take a while to hand over the first one (PulseAudio, from a source that ran at a long latency before
// the stream asked for a short one, about two seconds), and restarting it then loses what it had already heard.
// A pure value: the caller feeds it times on one clock of its choice and carries out the actions.

#include <optional>

namespace orvan {

struct InputWatchdog {
    enum class Action { none, restart, giveUp };

    double restartAfter = 0;
    double giveUpAfter = 0;
    double firstBufferAfter = 0;
    std::optional<double> since;       // when the input was started; none while it does not run
    std::optional<double> lastBuffer;  // none until the first buffer after a start
    bool restarted = false;            // a restart was asked for and no buffer came since

    InputWatchdog(double restartAfter, double giveUpAfter, double firstBufferAfter = 0)
        : restartAfter(restartAfter), giveUpAfter(giveUpAfter), firstBufferAfter(firstBufferAfter) {}

    // A start after a restart keeps the watchdog in its second stage.
    void started(double at) {
        since = at;
        lastBuffer.reset();
    }
    void buffer(double at) {
        lastBuffer = at;
        restarted = false;
    }
    void stopped() { since.reset(); }
    Action check(double at);

    bool operator==(const InputWatchdog&) const = default;
};

}  // namespace orvan
