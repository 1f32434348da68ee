#pragma once

// The new-recording sheet's state and rules, without Qt: what to capture (microphone only, or this computer's
// meeting audio with it), which microphone with its live input check, live translation and a chat to link, the
// title, the start, and the offer to record offline when a live start is not possible. Every decision is the
// controller's: the sheet starts, then shows what the controller published (a recording, a notice, an offer).
//
// The source and the microphone are the user-defaults values "orvan.recordings.source" and
// "orvan.recordings.microphone" (the input's server name; empty: the system default), shared with the section
// and the settings pane. Main loop only.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Observable.h"
#include "base/async/RunLoop.h"
#include "base/async/TaskScope.h"
#include "core/platform/ChatSessionInfo.h"
#include "recordings/capture/AudioSource.h"
#include "recordings/capture/CoreAudioDevices.h"
#include "recordings/capture/MicrophonePreview.h"
#include "recordings/screens/LiveTranslation.h"
#include "windows/scene/MainNavigation.h"

namespace orvan {

class AudioServer;
class CaptureControl;
class RecordingOperations;
class RecordingsShown;
class UserDefaults;
class WindowScene;
struct CaptureActivityMeeting;
struct RecordOfflineOffer;

// The user-defaults keys of the capture choices.
namespace CaptureChoices {
inline constexpr const char* kSourceKey = "orvan.recordings.source";
inline constexpr const char* kMicrophoneKey = "orvan.recordings.microphone";
// "meeting_audio" or "microphone": any other stored value (another text, another type) reads "microphone".
std::string source(const UserDefaults& defaults);
// The chosen input's name; none for the system default (also for an empty or mistyped value).
std::optional<AudioDeviceID> microphone(const UserDefaults& defaults);
void setMicrophone(UserDefaults& defaults, const std::optional<AudioDeviceID>& device);
// The sources a start records.
std::vector<SourceKind> sources(const std::string& source);
// The name of the chosen input when it is there, else of the default input, else "Microphone".
std::string microphoneTitle(const CoreAudioDevices* devices, const std::optional<AudioDeviceID>& chosen);
// Remembers the choice in the account's start options (its UID, none for the default), when there is an account.
void rememberMicrophone(UserDefaults& defaults, const std::optional<std::string>& account,
                        const CoreAudioDevices* devices, const std::optional<AudioDeviceID>& device);
}  // namespace CaptureChoices

// The offer card's content for an offer.
struct OfflineOfferCard {
    enum class Action { open, recordHere, tryLive };
    struct Button {
        std::string title;
        bool record = false;  // the record look, else secondary
        Action action = Action::recordHere;
        bool operator==(const Button&) const = default;
    };
    std::string symbol;
    std::string title;
    std::optional<std::string> deviceLine;
    std::string explanation;
    std::vector<Button> buttons;

    static OfflineOfferCard of(const RecordOfflineOffer& offer);
    bool operator==(const OfflineOfferCard&) const = default;
};

// What the sheet's outcome row shows: the controller's offer to record offline, else its notice, else nothing.
struct SheetOutcome {
    std::optional<OfflineOfferCard> offer;
    std::optional<std::string> notice;  // none while an offer shows
    bool signIn = false;                // the notice offers "Sign in again"
    bool operator==(const SheetOutcome&) const = default;
};

class NewRecordingSheetModel {
public:
    struct Options {
        std::shared_ptr<RecordingsShown> shown;
        std::shared_ptr<CaptureControl> capture;
        std::shared_ptr<RecordingOperations> operations;  // the account's translation defaults
        MainNavigation* navigation = nullptr;
        UserDefaults* defaults = nullptr;
        std::shared_ptr<AudioServer> audio;  // none: no inputs, the preview reports nothing
        RunLoop* main = nullptr;
        bool offline = false;
        // The recent chats the app already holds, in list order.
        std::function<std::vector<ChatSessionInfo>()> recentChats;
        // The preview's source (a microphone source over `audio` when unset).
        MicrophonePreview::MakeSource makeSource;
    };
    struct Link {
        std::string id;
        std::string title;
        bool operator==(const Link&) const = default;
    };
    struct MicrophoneChoice {
        std::string title;
        std::optional<AudioDeviceID> device;  // none: "System default"
        bool operator==(const MicrophoneChoice&) const = default;
    };

    explicit NewRecordingSheetModel(Options options);
    ~NewRecordingSheetModel();

    bool offline() const { return options_.offline; }
    std::string heading() const;
    std::string tipLabel() const;
    std::string tipText() const;

    // ---- Source and microphone ----
    std::string source() const;
    void chooseSource(const std::string& value);
    std::optional<AudioDeviceID> microphone() const;
    std::string microphoneTitle() const;
    // What the input check says now.
    std::string inputCheckLine() const;
    std::vector<MicrophoneChoice> microphoneChoices() const;
    void chooseMicrophone(const std::optional<AudioDeviceID>& device);
    MicrophonePreview& preview() { return *preview_; }

    // ---- Live translation and the chat link ----
    const LiveTranslation& translation() const { return translation_; }
    void chooseLanguage(const std::string& code);
    void setTranslationEnabled(bool enabled);
    const std::optional<Link>& link() const { return link_; }
    std::string linkLabel() const;
    // "Nothing yet" (none), then the first twelve recent chats.
    std::vector<std::optional<Link>> linkChoices() const;
    void chooseLink(std::optional<Link> link);

    // ---- The title and the start ----
    std::string title;
    // No start while one runs (told through `changed`).
    bool canStart() const;
    // The sheet came on screen / left it.
    void appeared();
    void disappeared();
    void close();
    // Takes the choices now and starts; the start outlives the sheet. A start that begins no capture gives the
    // sheet back as it was before it: the input check runs again while the sheet shows.
    void start(bool offline, bool tryLiveAnyway);
    void startFromSheet() { start(options_.offline, false); }
    // What the outcome row shows; tells its observers when that changes.
    const ObservableValue<SheetOutcome>& outcome() const { return outcome_; }
    void offerAction(OfflineOfferCard::Action action);
    // The notice's "Sign in again": the account's sign-in, the sheet staying open for the next start.
    void signIn();
    void openElsewhere(const CaptureActivityMeeting& meeting);

    // Told when a value of the sheet's own changes (choices, translation, link) and when a start begins or
    // ends; the preview's values are observed where they live.
    const Observable& changed() const { return changed_; }

private:
    Observable changed_;
    void restoreMicrophone();
    void refreshOutcome();
    Task<void> loadTranslationDefaults();
    std::optional<std::string> accountKey() const;

    // The window's router while it is still there (the sheet may outlive its window's scene as it goes).
    MainNavigation* navigation() const;

    Options options_;
    std::weak_ptr<WindowScene> scene_;  // the router's owner, when it has one
    bool scoped_ = false;
    std::unique_ptr<CoreAudioDevices> devices_;
    std::unique_ptr<MicrophonePreview> preview_;
    LiveTranslation translation_;
    bool translationSet_ = false;  // read from the account's defaults, or chosen: a sheet made again keeps it
    std::optional<Link> link_;
    ObservableValue<SheetOutcome> outcome_;
    std::vector<Observable::Subscription> watches_;
    bool shown_ = false;
    std::shared_ptr<NewRecordingSheetModel*> self_;  // what a start that outlives the sheet finds it through
    std::unique_ptr<TaskScope> tasks_;  // last: the defaults load ends with the sheet
};

}  // namespace orvan
