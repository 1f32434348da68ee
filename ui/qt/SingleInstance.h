#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ui/qt/WindowActivation.h"

namespace orvan {
class RunLoop;
}

namespace orvan::ui {

// What a later copy hands to the running one: its links (possibly none: it only asks to be shown) and the
// desktop's proof that the person started it, so that the running copy may come to the front.
struct Handover {
    std::vector<std::string> links;
    ActivationRequest activation;
    bool operator==(const Handover&) const = default;
};

// One running copy of the app per user session. The first copy holds an exclusive lock on a file in
// `folder` for its whole life and listens on a local socket beside it; a later copy finds the lock taken,
// hands its links to the running copy over the socket and exits. Two copies started together cannot both
// win: the lock decides.
//
// Any program of the user may connect to the socket, so what it reads is bounded: a hand-over longer than
// kMaxMessageBytes is dropped whole (never cut: a cut link could mean something else), a connection that has
// not handed over whole kConnectionTime after it was accepted is dropped (however much it sent: a client that
// drips a byte now and then cannot keep its place), and at most kMaxConnections are served at once: the
// connections past those wait unread in the socket's queue and are served in turn as places free up. 64 KiB
// holds every link the app's own sources make (a shared draft is at most 16,000 characters); a link on a
// command line can be longer (up to 128 KiB), but none of the app's links needs that.
//
// The running copy answers kTakenAnswer once it has delivered a hand-over; a later copy counts its hand-over
// done only on that answer, so a hand-over that was dropped is never reported as made; and one whose copy
// stopped waiting before its turn came is dropped, not delivered after that copy reported it failed.
class SingleInstance {
public:
    using HandoverHandler = std::function<void(Handover handover)>;

    static constexpr std::size_t kMaxMessageBytes = 64 * 1024;
    static constexpr std::chrono::seconds kConnectionTime{5};
    static constexpr std::size_t kMaxConnections = 16;
    static constexpr std::string_view kTakenAnswer = "taken\n";

    explicit SingleInstance(std::filesystem::path folder);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Makes the folder (0700; a link or another user's folder there is refused, never used) and takes the
    // lock. False when another copy holds it. Throws FileError when the folder or the lock file cannot be
    // used: then there is no safe place to meet another copy.
    bool acquire();
    // After acquire(): listens for later copies; each hand-over is delivered on the Qt main thread, then
    // answered. Connections are timed on `timers`, which runs on that thread. Needs a Qt application object.
    // False when the socket cannot be opened (logged; the app runs on without it).
    bool listen(HandoverHandler onHandover, RunLoop& timers);
    // The same, with the connections timed on the main run loop.
    bool listen(HandoverHandler onHandover);
    // Connections being read now (for tests and diagnostics).
    std::size_t openConnections() const;
    // Stops listening: later copies are no longer served (the lock stays held).
    void stopListening();

    // From a later copy: sends the hand-over to the running copy, retrying while it is still starting up, for
    // up to `patience`, then waits (up to kConnectionTime and a second more) for its answer. Needs a Qt
    // application object. True only when the running copy answered that it took the hand-over; false when no
    // copy took the connection, or the one that did closed it (or fell silent) without that answer.
    bool handOver(const Handover& handover, std::chrono::milliseconds patience);

    // The hand-over's wire form: one line per item, "link <link>", "token <token>", "startup <id>"; items
    // holding a line break are left out, and links that would take the message past kMaxMessageBytes;
    // unknown lines are ignored when read.
    static std::string encode(const Handover& handover);
    static Handover decode(std::string_view message);

    // $XDG_RUNTIME_DIR/orvan when the runtime folder is set, else the app's temporary folder.
    static std::filesystem::path defaultFolder();

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace orvan::ui
