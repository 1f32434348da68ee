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
#include "windows/scene/MainNavigation.h"

class QWidget;

namespace orvan {

class CopyTable;
struct DeliveryFactsMemo;
class LocalPlayer;
class RecordingsModel;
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
    std::shared_ptr<RecordingsModel> model;
    Executor* main = nullptr;
    std::string locale = "en_US";
    const CopyTable* copy = nullptr;
    LocalPlayer* player = nullptr;  // none: no playback
    // The delivery facts last read of each recording, shared by every delivery card (none: each card starts with
    // none).
    std::shared_ptr<DeliveryFactsMemo> deliveryFacts;
    // The recordings in the account library's Recently deleted, and its changes.
    std::function<std::vector<UUID>()> deletedRecordings;
    std::function<Observable::Subscription(std::function<void()>)> onLibraryChange;
    // The library's banner of a recording in Recently deleted, with its Restore.
    std::function<QWidget*(UUID serverID, const std::string& rule, MainNavigation& navigation, QWidget* parent)>
        deletedBanner;
    // The library's delete confirmation of a recording on the account.
    std::function<void(UUID serverID, const std::string& title, MainNavigation& navigation)> confirmDelete;
    std::function<void(const std::string& text)> copyText;
    std::function<void(const std::string& words, bool failed)> confirmCopy;
    // Offers the window's link for Handoff (none: withdraws it).
    std::function<void(MainNavigation& navigation, std::optional<std::string> link)> offerLink;
    // Opens a chat session in the window's chat, after the sessions were reloaded.
    std::function<void(MainNavigation& navigation, const std::string& sessionID)> openChat;
    std::function<void()> signIn;
    // Opens the desktop's sound settings; unset where it has none.
    std::function<void()> openSoundSettings;
    std::function<void()> openActionsSettings;
    // The last other application in front, its name; none when none is known.
    std::function<std::optional<std::string>()> frontAppName;
    // Inserts the text into that application; false when none is known.
    std::function<bool(const std::string& text)> insertIntoFrontApp;
    std::function<void()> recordTimeSaved;  // one recording-action event
    // The desktop's share road for a result ("Share…"); none: the menu has no "Share…".
    std::function<void(const ResultShare& share)> shareText;
    // The plain text of a Markdown result; none: no "Copy as plain text".
    std::function<std::string(const std::string& markdown)> plainText;
    // The account's notice that its meeting actions changed.
    std::function<Observable::Subscription(std::function<void()>)> onActionsChanged;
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
