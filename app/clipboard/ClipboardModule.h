#pragma once

// The clipboard history of the running app: the desktop clipboard (one for the whole app: the launcher's, the
// tools' and the history's), the local history over it (captured on each change the clipboard reports, while
// signed in; nothing runs while it stays as it is), the account's cloud clipboard (which the person stream
// tells of changes) and the Clipboard tab's model, following the account's sign-in. The launcher hosts the tab;
// the launch sequence starts the history's first load. The launcher plugs in the road that pastes an item into
// the app it was opened over, and the launcher chat the tab's "chat about it" hands an item to; until they
// do, an item is only copied and the chat key does nothing.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "account/streams/StreamNeighbours.h"
#include "app/launch/LaunchServices.h"
#include "app/launch/Socket.h"
#include "base/Observable.h"

namespace orvan {

class AccountModule;
class ClipboardChatTarget;
class ClipboardHistoryModel;
class ClipboardPasteRoad;
class Clock;
class CloudClipboard;
class CloudClipboardAccount;
class HTTPTransport;
class LauncherClipboard;
class Pasteboard;
class RunLoop;
class UserDefaults;

class ClipboardModule final : public ClipboardHistory, public CloudClipboardEvents {
public:
    struct Options {
        Clock& clock;
        RunLoop& loop;
        UserDefaults& defaults;
        std::unique_ptr<Pasteboard> pasteboard;   // the desktop clipboard
        std::filesystem::path dataFolder;         // the app's data folder (the outbox lives there)
        std::shared_ptr<HTTPTransport> platform;  // default: the shared transport
        // The front app's name when a copy is taken; none: "Unknown app".
        std::function<std::optional<std::string>()> frontAppName;
    };

    // The recordings copy to the desktop clipboard through `recordingsClipboard`, plugged in here.
    ClipboardModule(AccountModule& account, Socket<Pasteboard>& recordingsClipboard, Options options);
    ~ClipboardModule() override;
    ClipboardModule(const ClipboardModule&) = delete;
    ClipboardModule& operator=(const ClipboardModule&) = delete;

    Pasteboard& pasteboard() { return *pasteboard_; }
    ClipboardHistoryModel& history() { return *history_; }
    CloudClipboard& cloud() { return *cloud_; }
    LauncherClipboard& tab() { return *tab_; }
    // Told once per paste from the history (time saved counts it).
    const Observable& pastes() const { return pastes_; }
    // The Clipboard tab asks for the clipboard's settings; the settings window shows them.
    void askForSettings() { settingsAsked_.notify(); }
    const Observable& settingsAsked() const { return settingsAsked_; }
    // Where a history item is pasted (the launcher), and the chat an item is asked about (the launcher chat).
    Socket<ClipboardPasteRoad>& pasteRoad() { return pasteRoad_; }
    Socket<ClipboardChatTarget>& chat() { return chat_; }

    // ClipboardHistory
    bool enabled() const override;
    bool loadStarted() const override;
    void startLoad() override;
    // CloudClipboardEvents
    void refresh() override;
    void removeItem(std::string itemID) override;
    void clearItems(std::optional<std::string> deviceID) override;

    // Captures posted for later are dropped; the history stops following the account.
    void windDown();

private:
    void followAccount();

    AccountModule& account_;
    Options options_;
    std::unique_ptr<Pasteboard> pasteboard_;
    Observable pastes_;
    Observable settingsAsked_;
    std::unique_ptr<ClipboardPasteRoad> noPasteRoad_;
    std::unique_ptr<ClipboardChatTarget> noChat_;
    Socket<ClipboardPasteRoad> pasteRoad_;
    Socket<ClipboardChatTarget> chat_;
    // What the history and the tab are given: they reach the sockets' services through these.
    std::unique_ptr<ClipboardPasteRoad> pasteThrough_;
    std::unique_ptr<ClipboardChatTarget> chatThrough_;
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
    Plug plugged_;
    Plug recordingsPlugged_;
};

}  // namespace orvan
