#pragma once

// RecordingPageModel: what a recording's page shows, worked out from the recordings controller by the rules of
// DetailModels.h: the header (title, state tag, subtitle, the tabs' words, which commands work), the cards of
// the recording's state (the Recently deleted banner, the stop, the offline card, the audio elsewhere, the
// delivery card's model, the attention row), the transcript pane, the line that says why "Chat about this" or a
// rename did not happen, and the facts the menus are made from. It follows the controller, the player, the
// account library and the recording's actions, and tells each part's observers only when that part changed, so
// a change of another recording leaves the page as it is. While the page is shown it loads the recording's
// transcript, the service's delivery facts and its actions, again when the recording on the service or its
// state moves on. It carries out the page's controls that reach the controller. No Qt. Main thread only.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Observable.h"
#include "base/Time.h"
#include "base/UUID.h"
#include "base/async/Task.h"
#include "base/async/TaskScope.h"
#include "core/jobs/DeliverySteps.h"
#include "recordings/detail/DeliveryCardModel.h"
#include "recordings/detail/DetailModels.h"
#include "recordings/detail/DetailScreenModels.h"
#include "recordings/store/RecordingManifest.h"
#include "windows/scene/MainNavigation.h"

namespace orvan {

class CopyTable;
class Executor;
class LocalPlayer;
class RecordingActionsModel;
class RecordingDelivery;
class RecordingOperations;
class RecordingsShown;

// The header bar.
struct PageHeader {
    std::string title;          // with the title menu's mark
    bool titleEnabled = false;  // the title menu (Rename…) can open
    // The state tag and the date line of the list's entry; none without an entry.
    std::optional<StateTag> tag;
    std::optional<std::string> subtitle;
    std::string actionsTab;  // "Actions", with the count of saved results
    bool chatEnabled = false;
    bool translateEnabled = false;
    bool shareEnabled = false;
    bool onAccount = false;  // Chat about this, Translate and Share show (where the header has room)
    bool operator==(const PageHeader&) const = default;
};

// The stop card of a recording whose capture stopped on its own: the stop's status-text key and parameters.
struct PageStop {
    std::string key;
    std::map<std::string, std::string> params;
    bool operator==(const PageStop&) const = default;
};

// The offline card of a recording recorded offline and not on the account yet.
struct PageOfflineCard {
    RecordingManifest recording;
    double elapsedSeconds = 0;
};

// The attention row under the cards: the transcript needs attention on the service.
struct PageAttention {
    bool shown = false;
    std::optional<std::string> signInText;  // the team's sign-in line, when the service asks for one
    std::optional<std::string> signInButton;
    bool retryEnabled = true;  // no retry of the transcription is under way
    bool operator==(const PageAttention&) const = default;
};

// The transcript tab's pane: the passages with the summary row over them, or the empty pane.
struct PageTranscript {
    const TranscriptWindow* window = nullptr;  // the server library's, read in place
    bool passages = false;                     // the window has segments
    std::optional<UUID> serverID;
    std::string summary;
    bool playback = false;  // the recording can be played here
    bool playbackEnabled = false;
    std::string playbackText;
    bool translations = false;  // some passage has a translation: the switch shows
    bool showTranslation = false;
    std::string translationText;
    // The empty pane.
    std::string emptyText;
    std::optional<std::string> readerError;
    bool inProgress = false;  // the audio or the transcript is on its way: the woven scene shows
};

class RecordingPageModel {
public:
    struct Options {
        std::shared_ptr<RecordingsShown> shown;
        std::shared_ptr<RecordingOperations> operations;
        std::shared_ptr<RecordingDelivery> facts;
        Executor* main = nullptr;
        UUID id;  // the page's: a local recording's or a recording on the account's
        MainNavigation::RecordingTab tab = MainNavigation::RecordingTab::transcript;
        std::string locale = "en_US";
        const CopyTable* copy = nullptr;
        LocalPlayer* player = nullptr;  // none: no playback
        std::shared_ptr<DeliveryFactsMemo> deliveryFacts;
        // The recordings in the account library's Recently deleted, and its changes (none: no such list).
        std::function<std::vector<UUID>()> deletedRecordings;
        std::function<Observable::Subscription(std::function<void()>)> onLibraryChange;
        // Opens a chat session in the window's chat.
        std::function<void(MainNavigation& navigation, const std::string& sessionID)> openChat;
    };

    explicit RecordingPageModel(Options options);
    ~RecordingPageModel();
    RecordingPageModel(const RecordingPageModel&) = delete;
    RecordingPageModel& operator=(const RecordingPageModel&) = delete;

    // The page's facts as they stand now (the menus are made from them).
    const PageFacts& facts() const { return facts_; }
    RecordingActionsModel& actions() { return *actions_; }
    const std::shared_ptr<RecordingActionsModel>& sharedActions() const { return actions_; }
    bool onTranscript() const { return options_.tab == MainNavigation::RecordingTab::transcript; }

    const ObservableValue<PageHeader>& header() const { return header_; }
    // The server id of a recording in Recently deleted: its banner shows.
    const ObservableValue<std::optional<UUID>>& deletedBanner() const { return deletedBanner_; }
    const ObservableValue<std::optional<PageStop>>& stop() const { return stop_; }
    // Told at every change while the card shows (the manifest is not compared; the card sets what changed).
    const ObservableValue<std::optional<PageOfflineCard>>& offline() const { return offline_; }
    // The title of the audio-elsewhere box while the audio waits on another device.
    const ObservableValue<std::optional<std::string>>& elsewhere() const { return elsewhere_; }
    // The delivery card's model while the card shows (none before it first shows).
    const ObservableValue<bool>& deliveryShown() const { return deliveryShown_; }
    DeliveryCardModel* delivery() { return delivery_.get(); }
    const ObservableValue<PageAttention>& attention() const { return attention_; }
    // The recording's id on the service (the actions tab runs on it).
    const ObservableValue<std::optional<UUID>>& serverID() const { return serverID_; }
    // The transcript tab's pane; told at every change (its list keeps what did not change).
    const ObservableValue<PageTranscript>& transcript() const { return transcript_; }
    const ObservableValue<std::optional<std::string>>& notice() const { return notice_.text(); }

    // Brings every part in line with the controller now.
    void refresh();
    // The page came on screen (its loads start) or went (they stop, and so does its playback).
    void setShown(bool shown);
    // What the menus are made from besides the facts, for a header that is compact or not (the menu's key
    // words and the delete on the account are the view's to say).
    PageMenuInputs menuInputs(bool compactHeader) const;

    // The controls.
    void chatAbout(MainNavigation& navigation);
    // What renames the recording `facts` were of (those the rename prompt was opened for) to the title typed; it
    // may be called after the page went, and a refusal is told in the notice while the page lives.
    std::function<void(std::string typed)> renamer(const PageFacts& facts);
    void clearNotice() { notice_.clear(); }
    void retryUpload(const PageFacts& facts);
    void retryTranscription();
    void togglePlayback();
    void toggleTranslation();
    void queueForTranscription(UUID id);
    void removeFromQueue(UUID id);

private:
    PageInputs inputs() const;
    // The page's recording as the controller lists it (its copy when no longer listed); facts_.local is set.
    const RecordingManifest& listedLocal() const;
    PageHeader headerNow() const;
    void refreshCards();
    void refreshTranscript();
    void startLoad();
    Task<void> loadTask(UUID serverID);

    Options options_;
    std::shared_ptr<RecordingActionsModel> actions_;
    bool shown_ = false;
    bool showTranslation_ = false;
    bool retrying_ = false;
    std::optional<DeliverySteps::Server> server_;
    std::optional<PageLoadKey> loadedFor_;
    std::optional<TimePoint> loadedUnder_;  // the access loadedFor_ was read under: a sign-in reads it again
    PageFacts facts_;
    ObservableValue<PageHeader> header_;
    ObservableValue<std::optional<UUID>> deletedBanner_;
    ObservableValue<std::optional<PageStop>> stop_;
    ObservableValue<std::optional<PageOfflineCard>> offline_;
    ObservableValue<std::optional<std::string>> elsewhere_;
    ObservableValue<bool> deliveryShown_;
    std::unique_ptr<DeliveryCardModel> delivery_;
    ObservableValue<PageAttention> attention_;
    ObservableValue<std::optional<UUID>> serverID_;
    ObservableValue<PageTranscript> transcript_;
    RefusalLine notice_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);  // what a retry outliving the page checks
    std::vector<Observable::Subscription> watch_;
    TaskScope loads_;  // last: the load task, cancelled when the server id changes
};

}  // namespace orvan
