#pragma once

// The rules of a recording's page, its cards and the preview beside the home list, without Qt: status texts
// cleaned for display, the delivery steps as rows, the stop card's title, explanation and buttons, the
// page's derived values and the texts of the transcript pane, the actions tab and the preview. Pure functions
// of what they are given; the screen models (RecordingPageModel, DeliveryCardModel, RecordingPreviewModel) gather
// the inputs from the controller at each of its changes.

#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/Time.h"
#include "base/UUID.h"
#include "core/jobs/CopyRef.h"
#include "core/jobs/DeliverySteps.h"
#include "recordings/assistant/AssistantTemplateRecords.h"
#include "recordings/library/TranscriptWindow.h"
#include "recordings/meeting/MeetingLibraryEntry.h"
#include "recordings/store/RecordingManifest.h"

namespace orvan {

class CopyTable;

// ---- Status texts ----

// A status text for display: every unfilled placeholder ("{" lower-case letters or "_" "}") removed, a
// separator doubled by that removal (" ·  · ") made one, spaces and middle dots trimmed at both ends.
std::string cleanStatusText(std::string_view text);
// The key's text with its parameters (the key itself without a table), cleaned.
std::string statusText(const CopyTable* copy, const CopyRef& ref);

// ---- Delivery card ----

struct DeliveryInputs {
    const RecordingManifest* local = nullptr;  // the entry's recording on this computer
    std::string thisDevice;                  // the controller's device id, "" without one
    DeliverySteps::Local facts = DeliverySteps::Local::elsewhere();
    // The controller's audio line of the local recording.
    std::optional<DeliverySteps::Step> lineStep;
    std::optional<std::string> lineText;
    bool capturingThis = false;  // the local recording is the one being captured
    bool waitsHere = false;      // audioWaitsOnThisMac of the local recording
    std::optional<DeliverySteps::Server> server;
    // The service's facts are being read and none are known yet: the boxes they decide say so rather than
    // "not yet".
    bool serverPending = false;
    // `server` is the report an earlier read found: the latest read found none (the service was not reached), so the
    // boxes it decides say they may be out of date.
    bool serverStale = false;
};

// The detail line of a box whose facts are still being read.
inline constexpr const char* kDeliveryChecking = "Checking\u2026";
// Said after the detail of a box whose facts are those of an earlier read of the service.
inline constexpr const char* kDeliveryMaybeOutOfDate = "may be out of date";

// What each recording's delivery facts were when last read, by its id on the service: the cards share it, so a
// card made again for a recording (the preview follows the home list's selection) starts from what was read.
struct DeliveryFactsMemo {
    std::map<UUID, DeliverySteps::Server> byServerID;
};

struct DeliveryRow {
    std::string label;
    std::optional<DeliverySteps::Step> step;
    std::optional<std::string> text;  // a finished text in place of the step's own
    bool retry = false;               // the audio box offers "Retry upload"
    bool stale = false;               // the box's facts are an earlier read's (DeliveryInputs::serverStale)
    bool operator==(const DeliveryRow&) const = default;
};

std::vector<DeliveryRow> deliveryRows(const DeliveryInputs& in);
// The narrowest a step box may be before the card gives it more room by stacking its boxes.
inline constexpr int kStepBoxMinWidth = 150;
// The columns of the card `width` points wide: one per row when each box gets kStepBoxMinWidth, else 2 (also
// when compact), else 1. Without a width yet (0) the card is laid out as though wide enough.
int deliveryColumns(bool compact, std::size_t rows, int width = 0);
// The box whose "Retry upload" sends the recording's audio again: the audio box, after the recording's own box
// on a card of four, else the first.
std::size_t deliveryRetryBox(std::size_t rows);

// How a step box looks in each state.
enum class StepIcon { faintDot, pulsingDot, stillDot, attention, check };
enum class StepTone { muted, amber, error };
StepIcon stepIcon(const std::optional<DeliverySteps::Step>& step);
std::string stepWord(const std::optional<DeliverySteps::Step>& step);
StepTone stepTone(const std::optional<DeliverySteps::Step>& step);
bool stepLabelInked(const std::optional<DeliverySteps::Step>& step);
// The box's detail line: `text` unchanged, else the step's cleaned status text, else none; empty is none.
std::optional<std::string> stepDetail(const DeliveryRow& row, const CopyTable* copy);

// ---- Stop card and the audio-elsewhere box ----

struct StopButton {
    enum class Action { newRecording, retryUpload, signIn, openSoundSettings };
    std::string label;
    enum class Kind { primary, secondary, quiet } kind = Kind::secondary;
    Action action = Action::newRecording;
    bool operator==(const StopButton&) const = default;
};

std::string stopTitle(const std::string& key, const std::map<std::string, std::string>& params, const CopyTable* copy);
std::string stopExplanation(const std::string& key, const std::map<std::string, std::string>& params,
                            const CopyTable* copy);
// The buttons of a stop. `soundSettings`: the desktop has a sound settings page to open (where the microphone
// and the audio devices are chosen); without one, no button leads there.
std::vector<StopButton> stopButtons(const std::string& key, bool soundSettings);

std::string audioElsewhereTitle(const std::optional<RecordingManifest>& recording);
inline constexpr const char* kAudioElsewhereText =
    "The audio is still on another device. It uploads when that device is online; the transcript follows. "
    "Nothing to do on this computer.";
inline constexpr const char* kAudioElsewhereButton = "Retry upload \u00b7 this computer";

// ---- The recording page ----

struct PageInputs {
    UUID entryID;
    std::span<const RecordingManifest> recordings;  // the controller's published list, read in place
    std::vector<MeetingLibraryEntry> entries;
    std::vector<UUID> deletedRecordings;                        // the recordings in Recently deleted
    const std::map<UUID, TranscriptWindow>* windows = nullptr;  // the server library's, none without one
    std::optional<std::string> deviceID;
    std::optional<DeliverySteps::Server> server;
    bool entryNeedsAttention = false;  // the service's list says the entry's recording needs attention
    // The state the list shows for the entry (RecordingsShown::entryState), none without an entry.
    std::optional<MeetingLibraryEntry::State> entryState;
};

struct PageFacts {
    std::optional<RecordingManifest> local;
    std::optional<MeetingLibraryEntry> entry;
    std::optional<UUID> serverID;
    bool deleted = false;
    std::string title;
    const TranscriptWindow* window = nullptr;
    bool offlineOnly = false;
    std::optional<std::string> audioElsewhereDevice;
    bool transcriptNeedsAttention = false;
    std::optional<std::string> teamSignInCode;
    std::optional<MeetingLibraryEntry::State> entryState;
};

// What the page's load (its transcript, the service's delivery facts, its actions) is made for: the recording on
// the service and the state the list shows for it. The page loads again when either moves on, so that a
// transcript finished while the page is open shows there as its list row turns "Ready".
struct PageLoadKey {
    std::optional<UUID> serverID;
    std::optional<MeetingLibraryEntry::State> entryState;
    bool operator==(const PageLoadKey&) const = default;
};
PageLoadKey pageLoadKey(const PageFacts& facts);

// The list entry the page shows: the one named by the page's id, else, for a recording kept here whose audio has
// left this computer (listed by its row on the service), the one of its server recording.
const MeetingLibraryEntry* pageEntry(const PageInputs& in);
PageFacts pageFacts(const PageInputs& in);
// "orvan://recording/" and the server id in lower case.
std::string recordingLink(const UUID& serverID);
// A recording's length beside its delivery card: the audio kept on this computer, labelled as such, else the
// length the service gives (once this computer's copy is released); none when neither is above 0.
std::optional<std::string> lengthText(const MeetingLibraryEntry& entry, std::optional<double> serviceSeconds);
// The header's subtitle: day and abbreviated month, then " · " and the length when there is one (the service's
// from the transcript window's glance when none is kept here).
std::string pageSubtitle(const MeetingLibraryEntry& entry, std::string_view locale,
                         const TranscriptWindow* window = nullptr);
// The status-text key of the attention row's sign-in line.
std::string teamSignInKey(const std::string& code);
inline constexpr const char* kDeletedRule =
    "Chat about this, Translate, Share, Rename or pin and Rename speaker are off; Play, Copy, Export and Find work.";

// The delete item of the More menu.
enum class DeleteItem { none, deleteHere, deleteOnAccount };
DeleteItem deleteItem(const PageFacts& facts);
// "Retry upload" in the More menu.
bool offersRetryUpload(const PageFacts& facts, bool waitsHere, bool capturingThis);
// The attention row's sign-in button for the service's code.
std::string teamSignInButton(const std::string& code);

// ---- The page's commands and menus ----

// What the header's buttons, its two menus and the page's keys do.
enum class PageCommand { rename, copyLink, chatAbout, translate, share, retryUpload, deleteHere, deleteOnAccount };

// What the menus are made from besides the page's facts.
struct PageMenuInputs {
    bool transcriptTab = true;
    // The header is too narrow for its commands: Chat about this, Translate and Share are items of More.
    bool compactHeader = false;
    bool waitsHere = false;           // audioWaitsOnThisMac of the page's recording on this computer
    bool capturingThis = false;       // that recording is the one being captured
    bool canDeleteOnAccount = false;  // the library's delete confirmation is there to ask
    std::string chatKeys;             // the key of Chat about this, as a menu names it
};

// One item of a menu, or a separator (no command).
struct PageMenuItem {
    std::optional<PageCommand> command;
    std::string text;
    bool enabled = true;
    bool operator==(const PageMenuItem&) const = default;
};

// Whether the page's command can be given now, from its button, its menu item or its key: what works on the
// account needs the recording there and out of Recently deleted; Share is of the transcript tab.
bool pageCommandEnabled(PageCommand command, const PageFacts& facts, bool transcriptTab);
// The title menu: Rename…, and Copy link for a recording on the account, on the transcript tab.
std::vector<PageMenuItem> titleMenuItems(const PageFacts& facts, const PageMenuInputs& in);
// The More menu: the header's commands when they do not fit it, then Retry upload and the delete that fits
// where the recording is. No separator ends it.
std::vector<PageMenuItem> moreMenuItems(const PageFacts& facts, const PageMenuInputs& in);

// ---- The transcript pane ----

std::string transcriptSummary(const std::vector<ServerSegment>& segments, bool showTranslation);
bool hasTranslations(const std::vector<ServerSegment>& segments);
std::string emptyTranscriptText(const PageFacts& facts);
// Whether the empty pane shows the woven scene: the audio or the transcript is on its way.
bool transcriptInProgress(const PageFacts& facts, bool readerError, DeliverySteps::State audio,
                          DeliverySteps::State transcript);
bool offersPlayback(const PageFacts& facts);
// "Pause · 0:12" while this recording plays, else "Play from 0:12".
std::string playbackLabel(bool playingThis, double position);

// ---- The actions tab ----

std::string actionsCount(std::size_t templates);
// "Running…", "Not run yet" (" · team action"), or "Ready" with the result's time.
std::string actionStatusLine(bool runningThis, const AssistantResult* result, bool team, std::string_view locale);
// The result as Markdown: its body, else its document's lines, else "".
std::string resultText(const AssistantResult* result);
// The detail pane's subtitle: the model, or "Automatic", and " · from the original transcript".
std::string actionSubtitle(const AssistantTemplate& templ);
// The template the pane shows: the selected one, else the first with a result, else the first.
const AssistantTemplate* currentTemplate(const std::vector<AssistantTemplate>& templates,
                                         const std::optional<UUID>& selected,
                                         const std::vector<AssistantResult>& results);

// ---- The preview ----

std::string previewMeta(const MeetingLibraryEntry& entry, std::string_view locale);
// `sentParts`: how many of the recording's parts the service holds (durable or confirmed as sent), so that a
// recording whose upload is under way is not called "not uploaded yet" beside the step that shows it sending.
std::string previewStorage(const RecordingManifest* local, bool waitsHere, std::int64_t sentParts = 0);
// The spoken languages and, after " · ", the translations; none without a spoken language.
std::optional<std::string> previewLanguages(const std::vector<ServerSegment>& segments);

}  // namespace orvan
