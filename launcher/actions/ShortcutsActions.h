#pragma once

// The actions Orvan offers to scripts: ask in a new launcher chat, run a quick action of the launcher, the
// newest text of the clipboard history, start and stop a meeting recording, and the newest saved meeting
// minutes; plus the query over the launcher's actions that pickers show. Each is a thin adapter over objects
// the app already has; a failure is an OrvanShortcutError with a fixed text. Main thread only. The session
// bus service (ShortcutsBus) serves them.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/Error.h"
#include "base/Time.h"
#include "base/async/Task.h"
#include "launcher/foundation/LauncherAction.h"

namespace orvan {

class OrvanShortcutError : public Error {
public:
    enum class Kind { cannotStart, signIn, noAction, noClipboard, noRecording, noOutput };
    explicit OrvanShortcutError(Kind kind, std::string message = {});
    static OrvanShortcutError cannotStart(std::string message) {
        return OrvanShortcutError(Kind::cannotStart, message);
    }

    Kind kind() const { return kind_; }
    // The text shown for the failure.
    std::string errorDescription() const;
    // The short name of the case ("SignIn", "NoAction", ...).
    std::string_view caseName() const;

private:
    Kind kind_;
    std::string message_;
};

// What the actions drive of the launcher, its chat, the pasteboard and the clipboard history.
class ShortcutsApp {
public:
    struct ClipboardEntry {
        bool isText = false;
        std::optional<std::string> text;
    };
    virtual ~ShortcutsApp() = default;
    virtual bool signedIn() const = 0;
    // The launcher's action list, in launcher order.
    virtual std::vector<Action> launcherActions() const = 0;
    // Brings the app forward, as an app link does.
    virtual void activate() = 0;
    // Opens "orvan://chat/new" through the link entry (a new, empty launcher chat), then shows `draft` in its
    // composer without sending it.
    virtual void askInNewChat(const std::string& draft) = 0;
    virtual void showPanel() = 0;
    virtual std::optional<std::string> pasteboardText() = 0;
    // Replaces the captured selection of the launcher's snapshot.
    virtual void setSelectedText(const std::string& text) = 0;
    virtual void run(const Action& action) = 0;
    // The clipboard history, newest first (empty while it is off).
    virtual std::vector<ClipboardEntry> clipboardRecords() const = 0;
};

// What the actions use of the recordings controller and its service.
class ShortcutsRecordings {
public:
    struct Recording {
        std::string id;  // lower case
        TimePoint createdAt;
    };
    virtual ~ShortcutsRecordings() = default;
    virtual bool startingRecording() const = 0;
    virtual bool hasActiveRecording() const = 0;
    virtual std::optional<std::string> notice() const = 0;
    // The record-here-instead offer left by a failed start, cleared by reading it; true when the reason is
    // a meeting captured on another device.
    virtual std::optional<bool> takeRecordOfflineOffer() = 0;
    // Starts a recording from the microphone alone, no title, every further choice off.
    virtual Task<void> startRecording() = 0;
    // Shows the live recorder in the main window.
    virtual void openRecorder() = 0;
    // False only when no recording is active.
    virtual bool finishRecording() = 0;

    virtual std::optional<std::string> token() const = 0;
    // The signed-in user's id on the recordings service (from the access grant); none without a grant.
    virtual std::optional<std::string> userID() const = 0;
    // The loaded server recordings (none refreshed first).
    virtual std::vector<Recording> recordings() const = 0;
    // One page of a recording's saved action results ("recordings/<id>/actions", "after" = the cursor).
    virtual Task<std::vector<nlohmann::json>> actionResults(std::string recordingID,
                                                            std::optional<std::string> after) = 0;
    // The user's newest saved minutes among `results`, as text; none when the user has none.
    virtual std::optional<std::string> minutesText(const std::vector<nlohmann::json>& results,
                                                   const std::string& userID) = 0;
};

class ShortcutsActions {
public:
    struct Entity {
        std::string id;
        std::string title;
        bool operator==(const Entity&) const = default;
    };

    static constexpr std::size_t kAskLimit = 16000;
    static constexpr std::size_t kRecordingsSearched = 5;
    static constexpr std::size_t kResultsPage = 200;
    static constexpr std::size_t kPagesPerRecording = 50;

    ShortcutsActions(ShortcutsApp& app, ShortcutsRecordings& recordings) : app_(app), recordings_(recordings) {}

    void ask(const std::string& text);
    void runQuickAction(const std::string& actionID, const std::optional<std::string>& text);
    std::string clipboardItem();
    // The dialog text on success.
    Task<std::string> startRecording();
    std::string stopAndTranscribe();
    Task<std::string> latestMinutes();

    std::vector<Entity> suggestedEntities() const;
    std::vector<Entity> entitiesMatching(const std::string& search) const;
    std::vector<Entity> entitiesFor(const std::vector<std::string>& ids) const;

private:
    ShortcutsApp& app_;
    ShortcutsRecordings& recordings_;
};

}  // namespace orvan
