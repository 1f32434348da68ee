#pragma once

// The recording page of a main window, its cards and its actions tab, and the preview beside the recordings
// home list, over the app's recordings controller. What they need of the rest of the app (the account
// library's Recently deleted list and its banner, the clipboard and the copy confirmation, the window's link
// offer and chat, the app in front, the transcript list) comes in through RecordingDetailDeps; a hook not
// given leaves its control out or does nothing.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Observable.h"
#include "base/UUID.h"
#include "base/async/Executor.h"
#include "recordings/meeting/MeetingLibraryEntry.h"
#include "ui/qt/Hook.h"
#include "windows/scene/MainNavigation.h"

class QWidget;

namespace orvan {

class CopyTable;
struct DeliveryFactsMemo;
class LocalPlayer;
class RecordingDelivery;
class RecordingOperations;
class RecordingsShown;
class RunLoop;
struct RecordingsScreens;
struct TranscriptWindow;

// An action's result shared from its footer's Share menu.
struct ResultShare {
    std::string text;           // the result's Markdown
    QWidget* anchor = nullptr;  // what the share road opens from
    // The footer's own copy (confirmed and counted for time saved) and insert of a text.
    std::function<void(const std::string& text)> copy;
    std::function<void(const std::string& text)> insert;
    std::optional<std::string> insertName;  // the app an insert writes into; none: no insert offered
};

struct RecordingDetailDeps {
    ui::HookSet hooks;  // before the hooks
    // The controller, each face as a recording's page and preview use it.
    std::shared_ptr<RecordingsShown> shown;
    std::shared_ptr<RecordingOperations> operations;
    std::shared_ptr<RecordingDelivery> facts;
    Executor* main = nullptr;
    std::string locale = "en_US";
    const CopyTable* copy = nullptr;
    LocalPlayer* player = nullptr;  // none: no playback
    // The delivery facts last read of each recording, shared by every delivery card (none: each card starts with
    // none).
    std::shared_ptr<DeliveryFactsMemo> deliveryFacts;
    // The recordings in the account library's Recently deleted, and its changes.
    ui::Hook<std::vector<UUID>()> deletedRecordings{hooks, "deletedRecordings"};
    ui::Hook<Observable::Subscription(std::function<void()>)> onLibraryChange{hooks, "onLibraryChange"};
    // The library's banner of a recording in Recently deleted, with its Restore.
    ui::Hook<QWidget*(UUID serverID, const std::string& rule, MainNavigation& navigation, QWidget* parent)>
        deletedBanner{hooks, "deletedBanner"};
    // The library's delete confirmation of a recording on the account.
    ui::Hook<void(UUID serverID, const std::string& title, MainNavigation& navigation)> confirmDelete{hooks,
                                                                                                      "confirmDelete"};
    ui::Hook<void(const std::string& text)> copyText{hooks, "copyText"};
    ui::Hook<void(const std::string& words, bool failed)> confirmCopy{hooks, "confirmCopy"};
    // Offers the window's link for Handoff (none: withdraws it).
    ui::Hook<void(MainNavigation& navigation, std::optional<std::string> link)> offerLink{hooks, "offerLink"};
    // Opens a chat session in the window's chat, after the sessions were reloaded.
    ui::Hook<void(MainNavigation& navigation, const std::string& sessionID)> openChat{hooks, "openChat"};
    ui::Hook<void()> signIn{hooks, "signIn"};
    // Opens the desktop's sound settings; unset where it has none.
    ui::Hook<void()> openSoundSettings{
        hooks, "openSoundSettings", ui::Optional{"a desktop without a sound settings page shows no settings button"}};
    ui::Hook<void()> openActionsSettings{hooks, "openActionsSettings"};
    // The last other application in front, its name; none when none is known.
    ui::Hook<std::optional<std::string>()> frontAppName{hooks, "frontAppName"};
    // Inserts the text into that application; false when none is known.
    ui::Hook<bool(const std::string& text)> insertIntoFrontApp{hooks, "insertIntoFrontApp"};
    ui::Hook<void()> recordTimeSaved{hooks, "recordTimeSaved"};  // one recording-action event
    // The desktop's share road for a result ("Share…"); none: the menu has no "Share…".
    ui::Hook<void(const ResultShare& share)> shareText{hooks, "shareText"};
    // The plain text of a Markdown result; none: no "Copy as plain text".
    ui::Hook<std::string(const std::string& markdown)> plainText{hooks, "plainText"};
    // The account's notice that its meeting actions changed.
    ui::Hook<Observable::Subscription(std::function<void()>)> onActionsChanged{hooks, "onActionsChanged"};
    // Where action results are parsed and shown as Markdown (the main loop and the thread pool when none).
    RunLoop* markdownLoop = nullptr;
    Executor* markdownParser = nullptr;
    // The recording screens, whose transcript list the page shows; none: the passages as plain text.
    RecordingsScreens* screens = nullptr;
};

QWidget* makeRecordingPage(const RecordingDetailDeps& deps, UUID id, MainNavigation::RecordingTab tab,
                           MainNavigation& navigation, QWidget* parent);
QWidget* makeRecordingPreview(const RecordingDetailDeps& deps, const MeetingLibraryEntry& entry,
                              MainNavigation& navigation, QWidget* parent);

}  // namespace orvan
