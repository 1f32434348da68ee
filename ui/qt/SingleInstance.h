#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orvan::ui {

// One running copy of the app per user session. The first copy holds an exclusive lock on a file in
// `folder` for its whole life and listens on a local socket beside it; a later copy finds the lock taken,
// hands its links to the running copy over the socket and exits. Two copies started together cannot both
// win: the lock decides.
class SingleInstance {
public:
    using LinksHandler = std::function<void(std::vector<std::string> links)>;

    explicit SingleInstance(std::filesystem::path folder);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Takes the lock. False when another copy holds it (or the folder is unusable, which is logged).
    bool acquire();
    // After acquire(): listens for later copies; each hands over its links (possibly none: it only asks
    // to be shown), delivered on the Qt main thread. Needs a Qt application object. False when the socket
    // cannot be opened (logged; the app runs on without it).
    bool listen(LinksHandler onLinks);

    // From a later copy: sends the links to the running copy, retrying while it is still starting up, for
    // up to `patience`. Needs a Qt application object. False when no copy answered.
    bool handOver(const std::vector<std::string>& links, std::chrono::milliseconds patience);

    // $XDG_RUNTIME_DIR/orvan when the runtime folder is set, else the app's temporary folder.
    static std::filesystem::path defaultFolder();

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace orvan::ui
