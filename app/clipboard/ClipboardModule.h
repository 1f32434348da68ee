#pragma once

// The clipboard history of the running app: the local history over the desktop clipboard (captured on each
// change the clipboard reports, while signed in; nothing runs while it stays as it is), the account's cloud
// clipboard and the Clipboard tab's model, following the account's sign-in. The
// launcher hosts the tab (its model is the launcher's LauncherClipboardTab, its view ClipboardHistoryView); the launch
// sequence starts the history's first load.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/launch/LaunchServices.h"
#include "base/Observable.h"

namespace orvan {

class ClipboardHistoryModel;
class Clock;
class CloudClipboard;
class CloudClipboardAccount;
class HTTPTransport;
class LauncherClipboard;
class OrvanAccount;
class Pasteboard;
class RunLoop;
class UserDefaults;

class ClipboardModule final : public ClipboardHistory {
public:
    struct Options {
        Clock& clock;
        RunLoop& loop;
        UserDefaults& defaults;
        Pasteboard& pasteboard;
        std::shared_ptr<OrvanAccount> account;
        std::filesystem::path dataFolder;         // the app's data folder (the outbox lives there)
        std::shared_ptr<HTTPTransport> platform;  // default: the shared transport
        // The front app's name when a copy is taken; none: "Unknown app".
        std::function<std::optional<std::string>()> frontAppName;
        // Counts one paste from the history for time saved.
        std::function<void()> recordPaste;
    };

    explicit ClipboardModule(Options options);
    ~ClipboardModule() override;

    ClipboardHistoryModel& history() { return *history_; }
    CloudClipboard& cloud() { return *cloud_; }
    LauncherClipboard& tab() { return *tab_; }

    bool enabled() const override;
    bool loadStarted() const override;
    void startLoad() override;

private:
    void followAccount();

    Options options_;
    std::unique_ptr<CloudClipboardAccount> cloudAccount_;
    std::unique_ptr<ClipboardHistoryModel> history_;
    std::unique_ptr<CloudClipboard> cloud_;
    std::unique_ptr<LauncherClipboard> tab_;
    bool signedIn_ = false;
    bool capturePosted_ = false;
    // The clipboard's changes: the history captures each, from the main loop (never inside a write).
    Observable::Subscription pasteboardChanges_;
    std::shared_ptr<ClipboardModule*> self_;  // posted work reaches the module through it while it lives
    Observable::Subscription accountChanges_;
};

}  // namespace orvan
