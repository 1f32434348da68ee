#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ui/qt/WindowActivation.h"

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
class SingleInstance {
public:
    using HandoverHandler = std::function<void(Handover handover)>;

    explicit SingleInstance(std::filesystem::path folder);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Takes the lock. False when another copy holds it (or the folder is unusable, which is logged).
    bool acquire();
    // After acquire(): listens for later copies; each hand-over is delivered on the Qt main thread. Needs a
    // Qt application object. False when the socket cannot be opened (logged; the app runs on without it).
    bool listen(HandoverHandler onHandover);
    // Stops listening: later copies are no longer served (the lock stays held).
    void stopListening();

    // From a later copy: sends the hand-over to the running copy, retrying while it is still starting up, for
    // up to `patience`. Needs a Qt application object. False when no copy answered.
    bool handOver(const Handover& handover, std::chrono::milliseconds patience);

    // The hand-over's wire form: one line per item, "link <link>", "token <token>", "startup <id>"; items
    // holding a line break are left out, unknown lines ignored when read.
    static std::string encode(const Handover& handover);
    static Handover decode(std::string_view message);

    // $XDG_RUNTIME_DIR/orvan when the runtime folder is set, else the app's temporary folder.
    static std::filesystem::path defaultFolder();

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace orvan::ui
