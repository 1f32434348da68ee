/*
 * Holds the rules behind the new-recording sheet: it reads and stores the capture choices, runs
 * the microphone preview, and turns the controller's offer or notice into one outcome value.
 * Source and microphone are read from the user defaults at each use, while title, link and
 * translation live in the model and can pass to a successor through the router's dialog state. A
 * start copies all these choices into a coroutine that does not depend on the model, then reports
 * back only through a weak handle. The view must call appeared() and disappeared() in pairs, since
 * these start and stop the preview and the loading of translation defaults. Observers of the
 * controller feed changes back into the outcome and the changed signal.
 */
#include "recordings/screens/NewRecordingSheetModel.h"

#include <algorithm>
#include <any>

#include "base/Text.h"
#include "core/jobs/CopyTable.h"
#include "os/audio/AudioServer.h"
#include "os/defaults/UserDefaults.h"
#include "recordings/capture/MicrophoneSource.h"
#include "recordings/controller/CaptureControl.h"
#include "recordings/controller/RecordingOperations.h"
#include "recordings/controller/RecordingsShown.h"
#include "recordings/store/RecordingStartOptions.h"
#include "windows/scene/WindowScene.h"

namespace orvan {

// ---- Capture choices ----

namespace CaptureChoices {

// Compares against a filled optional, so an unset key is unequal and falls to "microphone" without
// a separate check.
std::string source(const UserDefaults& defaults) {
    return defaults.string(kSourceKey) == std::optional<std::string>("meeting_audio") ? "meeting_audio" : "microphone";
}

std::optional<AudioDeviceID> microphone(const UserDefaults& defaults) {
    std::optional<std::string> name = defaults.string(kMicrophoneKey);
    // Empty and unset both mean the system default, which matches how setMicrophone writes none.
    if (!name || name->empty()) return std::nullopt;
    return name;
}

void setMicrophone(UserDefaults& defaults, const std::optional<AudioDeviceID>& device) {
    // None is stored as an empty string, not by removing the key; microphone() turns it back into
    // none.
    defaults.set(kMicrophoneKey, device.value_or(""));
}

std::vector<SourceKind> sources(const std::string& source) {
    // Meeting audio is added to the microphone and never replaces it, so this choice yields two
    // sources and any other value yields one.
    if (source == "meeting_audio") return {SourceKind::microphone, SourceKind::meetingAudio};
    return {SourceKind::microphone};
}

// Each lookup falls through when it finds no name or an empty one. A chosen input that has gone
// therefore shows the default input's name, and "Microphone" is left for when neither has a name.
std::string microphoneTitle(const CoreAudioDevices* devices, const std::optional<AudioDeviceID>& chosen) {
    if (devices) {
        if (chosen) {
            if (auto name = devices->name(*chosen); name && !name->empty()) return *name;
        }
        if (auto input = devices->defaultInput()) {
            if (auto name = devices->name(*input); name && !name->empty()) return *name;
        }
    }
    return "Microphone";
}

void rememberMicrophone(UserDefaults& defaults, const std::optional<std::string>& account,
                        const CoreAudioDevices* devices, const std::optional<AudioDeviceID>& device) {
    // The start options are kept per account, so without one only the user-defaults value carries
    // the choice.
    if (!account) return;
    // Loads, changes one field and saves, so that the account's other start options, such as the
    // translation switch, survive.
    RecordingStartOptions options = RecordingStartOptions::load(defaults, *account);
    // Without a device or a device list this clears the saved UID, and restoreMicrophone() then
    // goes by the user-defaults value instead.
    options.microphone = device && devices ? devices->uid(*device) : std::nullopt;
    options.save(defaults, *account);
}

}  // namespace CaptureChoices

// ---- The offer ----

OfflineOfferCard OfflineOfferCard::of(const RecordOfflineOffer& offer) {
    using Kind = RecordOfflineOffer::Kind;
    static constexpr const char* later =
        "Record offline keeps the meeting on this computer and sends it when you queue it for transcription.";
    OfflineOfferCard card;
    card.symbol = "wifi.slash";
    // This explanation serves the three connection cases; only the "elsewhere" case below replaces
    // it, along with the symbol.
    card.explanation = later;
    const Button recordOffline{"Record offline", true, Action::recordHere};
    switch (offer.reason.kind) {
        case Kind::elsewhere: {
            card.symbol = "laptopcomputer";
            card.title = "Already recording on another device";
            card.explanation =
                "Open it to follow the live transcript, or record here without live text. The transcript comes once "
                "this recording is sent.";
            // A reason without a meeting gives no platform, and an empty optional matches none of
            // the comparisons below, so the general wording stays.
            const std::optional<std::string> platform =
                offer.reason.meeting ? offer.reason.meeting->captureDevicePlatform : std::nullopt;
            std::string where = "Recording on another device";
            // "macos" and "linux" are this app's own kinds of device: another computer with Orvan.
            if (platform == "macos" || platform == "linux") where = "Recording on another computer";
            if (platform == "ios") where = "Recording on your iPhone";
            if (platform == "web" || platform == "extension") where = "Recording in a browser";
            if (offer.reason.meeting && offer.reason.meeting->title) where += " \u00b7 " + *offer.reason.meeting->title;
            card.deviceLine = where;
            card.buttons = {{"Open", false, Action::open}, {"Record here anyway", true, Action::recordHere}};
            break;
        }
        case Kind::offline:
            card.title = "Orvan is offline.";
            card.buttons = {recordOffline};
            break;
        case Kind::noConnection:
            card.title = "No connection.";
            // This button and "Try again" below share the tryLive action; offerAction() tells them
            // apart by the offer's kind, not by the button.
            card.buttons = {{"Try live anyway", false, Action::tryLive}, recordOffline};
            break;
        case Kind::unreachable:
            card.title = "Couldn\u2019t reach Orvan.";
            card.buttons = {{"Try again", false, Action::tryLive}, recordOffline};
            break;
    }
    return card;
}

// ---- The sheet ----

namespace {

// Stands for the microphone when there is no sound server: it never starts.
class NoInputSource final : public AudioSource {
public:
    SourceKind kind() const override { return SourceKind::microphone; }
    std::string name() const override { return "Microphone"; }
    // Throwing here lets the preview be built and started the same way with or without a sound
    // server; the failure comes out as a missing input.
    void start(SourceDeliver, SourceEventHandler) override { throw CaptureError::noInput(); }
    void stop() override {}
};

// The window's router for a start that may end after the sheet (and its window) went.
struct NavigationRef {
    MainNavigation* raw = nullptr;
    std::weak_ptr<WindowScene> scene;
    // Tells a router that never had a scene, which get() returns as it is, from one whose scene
    // has since gone, for which get() returns null.
    bool scoped = false;

    explicit NavigationRef(MainNavigation* navigation) : raw(navigation) {
        if (auto s = navigation ? navigation->scene() : nullptr) {
            scene = s;
            scoped = true;
        }
    }
    MainNavigation* get() const {
        if (!scoped) return raw;
        // The lock ends on return, so the pointer is for immediate use: call get() again after
        // every suspension.
        auto s = scene.lock();
        return s ? &s->navigation() : nullptr;
    }
};

// Everything is taken by value or shared pointer because the coroutine frame may outlive the
// sheet; a reference parameter could dangle after the first co_await.
Task<void> startOn(std::shared_ptr<CaptureControl> capture, std::shared_ptr<RecordingsShown> shown,
                   NavigationRef navigation, std::optional<std::string> title, std::vector<SourceKind> sources,
                   bool offline, bool tryLiveAnyway, std::optional<std::string> chat,
                   std::optional<AudioDeviceID> device, LiveTranslation translation, std::function<void()> noCapture) {
    co_await capture->startRecording(std::move(title), std::move(sources), offline, tryLiveAnyway, std::move(chat),
                                     std::move(device));
    // The start's result is judged by the published active recording, not by a return value, so a
    // refusal, a failure and an offer all take this branch.
    if (!shown->activeID().get()) {  // refused, failed or turned into an offer: the sheet shows it
        noCapture();
        co_return;
    }
    // Translation settings are saved only once a recording is active, and an offline recording
    // skips them.
    if (!offline) co_await capture->saveTranslationSettings(translation.enabled, translation.target);
    // Resolved only after both awaits, since the window may have closed during either one. The
    // recording goes on in that case; just the page change is dropped.
    MainNavigation* nav = navigation.get();
    if (!nav) co_return;
    // Only the sheet closes: a dialog opened meanwhile stays.
    if (nav->overlay() && nav->overlay()->kind == MainNavigation::Overlay::Kind::newRecording)
        nav->setOverlay(std::nullopt);
    nav->setPage(MainNavigation::Page::recorder());
}

// What the person set on a sheet whose view goes while its overlay stays, for the view made next in its place.
struct SheetDraft {
    // The draft leaves out source and microphone because those are already in the user defaults.
    std::string title;
    std::optional<LiveTranslation> translation;  // none: not read from the defaults nor chosen yet
    std::optional<NewRecordingSheetModel::Link> link;
};

}  // namespace

NewRecordingSheetModel::NewRecordingSheetModel(Options options) : options_(std::move(options)) {
    if (options_.navigation) {
        scene_ = options_.navigation->scene();
        scoped_ = !scene_.expired();
        // Taking the state removes it from the router. The pointer form of any_cast gives null for
        // an empty state or one of another type, so such a state is ignored without an exception.
        std::any kept = options_.navigation->takeDialogState();
        if (const auto* draft = std::any_cast<SheetDraft>(&kept)) {
            title = draft->title;
            link_ = draft->link;
            // Keeps "not set yet" apart from "set to off": a draft without translation leaves the
            // flag false, so appeared() still loads the defaults.
            translationSet_ = draft->translation.has_value();
            if (draft->translation) translation_ = *draft->translation;
        }
    }
    if (options_.audio) devices_ = std::make_unique<CoreAudioDevices>(*options_.audio);
    MicrophonePreview::MakeSource make = options_.makeSource;
    if (!make) {
        // Copied into locals so that the factory holds the server and the loop themselves and does
        // not capture this.
        std::shared_ptr<AudioServer> audio = options_.audio;
        RunLoop* main = options_.main;
        make = [audio, main](const std::optional<AudioDeviceID>& device) -> std::unique_ptr<AudioSource> {
            // Must come before the dereference of the server below, which may be null.
            if (!audio) return std::make_unique<NoInputSource>();
            return std::make_unique<MicrophoneSource>(
                MicrophoneSource::Options{.server = *audio, .main = *main, .device = device});
        };
    }
    preview_ = std::make_unique<MicrophonePreview>(
        std::move(make), [] { return MicrophoneSource::request(); }, [] { return MicrophoneSource::authorized(); },
        *options_.main);
    const CaptureControl& capture = *options_.capture;
    // A start holds only a weak pointer to this cell. The model is its sole owner, so the weak
    // pointer expires when the model is destroyed.
    self_ = std::make_shared<NewRecordingSheetModel*>(this);
    watches_.push_back(capture.startingRecording().observe([this] { changed_.notify(); }));
    watches_.push_back(options_.shown->notice().observe([this] { refreshOutcome(); }));
    watches_.push_back(capture.noticeOffersSignIn().observe([this] { refreshOutcome(); }));
    watches_.push_back(capture.offerRecordOffline().observe([this] { refreshOutcome(); }));
    // An offer or a notice may have been published before this model existed, so the first outcome
    // is read here without waiting for a change.
    refreshOutcome();
    tasks_ = std::make_unique<TaskScope>(*options_.main);
}

bool NewRecordingSheetModel::canStart() const { return !options_.capture->startingRecording().get(); }

std::optional<std::string> NewRecordingSheetModel::accountKey() const { return options_.shown->accountKey(); }

void NewRecordingSheetModel::refreshOutcome() {
    SheetOutcome outcome;
    // An offer takes precedence: while one stands, notice stays none and signIn stays false, even
    // if the controller has published both.
    if (const std::optional<RecordOfflineOffer>& offer = options_.capture->offerRecordOffline().get()) {
        outcome.offer = OfflineOfferCard::of(*offer);
    } else {
        outcome.notice = options_.shown->notice().get();
        outcome.signIn = outcome.notice && options_.capture->noticeOffersSignIn().get();
    }
    outcome_.set(std::move(outcome));
}

NewRecordingSheetModel::~NewRecordingSheetModel() {
    // Ends the defaults load before the rest of the model is torn down, as that coroutine writes
    // to members when it resumes.
    tasks_.reset();
    preview_->stop();
}

MainNavigation* NewRecordingSheetModel::navigation() const {
    if (!scoped_) return options_.navigation;  // a router of no scene: its owner keeps it past the sheet
    // For a scoped router the raw pointer is handed out only while its scene can still be locked;
    // afterwards callers get null.
    return scene_.lock() ? options_.navigation : nullptr;
}

std::string NewRecordingSheetModel::heading() const { return options_.offline ? "Record offline" : "New recording"; }

std::string NewRecordingSheetModel::tipLabel() const {
    return options_.offline ? "About recording offline" : "About recording";
}

std::string NewRecordingSheetModel::tipText() const {
    if (!options_.offline)
        return "Audio is saved on this computer as you speak, then uploaded for transcription. You can keep using "
               "Orvan while it records.";
    const CopyTable* table = CopyTable::sharedIfLoaded();
    // Until the copy table is loaded, the key itself is shown as the text.
    return table ? table->words("offline.start", {}) : std::string("offline.start");
}

std::string NewRecordingSheetModel::source() const { return CaptureChoices::source(*options_.defaults); }

void NewRecordingSheetModel::chooseSource(const std::string& value) {
    // The value is stored unchecked; source() reads anything but "meeting_audio" as "microphone".
    options_.defaults->set(CaptureChoices::kSourceKey, value);
    changed_.notify();
}

std::optional<AudioDeviceID> NewRecordingSheetModel::microphone() const {
    return CaptureChoices::microphone(*options_.defaults);
}

std::string NewRecordingSheetModel::microphoneTitle() const {
    return CaptureChoices::microphoneTitle(devices_.get(), microphone());
}

// The checks run from the strongest obstacle down: access denied, then no sample rate yet, then
// the level. A level of exactly 0.05 still reads "No sound yet". The rate is cut to whole
// kilohertz, so 48000 gives "48 kHz" and 44100 gives "44 kHz".
std::string NewRecordingSheetModel::inputCheckLine() const {
    if (preview_->denied().get()) return "Microphone access is off \u00b7 check the sound settings";
    const std::optional<double>& rate = preview_->sampleRate().get();
    if (!rate) return "Checking the input\u2026";
    const std::string word = preview_->level().get() > 0.05 ? "Level ok" : "No sound yet";
    return word + " \u00b7 " + std::to_string(static_cast<long long>(*rate / 1000)) + " kHz";
}

std::vector<NewRecordingSheetModel::MicrophoneChoice> NewRecordingSheetModel::microphoneChoices() const {
    // The default entry comes first and is there even without a sound server, so the menu is never
    // empty.
    std::vector<MicrophoneChoice> choices = {{"System default", std::nullopt}};
    if (devices_)
        for (const CoreAudioDevices::Input& input : devices_->inputs()) choices.push_back({input.name, input.id});
    return choices;
}

void NewRecordingSheetModel::chooseMicrophone(const std::optional<AudioDeviceID>& device) {
    // The choice goes to two places: here under the input's name for this computer, and below
    // under its UID for the account, which is what restoreMicrophone() looks at first.
    CaptureChoices::setMicrophone(*options_.defaults, device);
    preview_->restart(device);
    CaptureChoices::rememberMicrophone(*options_.defaults, accountKey(), devices_.get(), device);
    changed_.notify();
}

void NewRecordingSheetModel::chooseLanguage(const std::string& code) {
    // The language is held in the model until a start passes it on, whereas
    // setTranslationEnabled() also stores its value for the account at once.
    translation_.target = code;
    translationSet_ = true;
    changed_.notify();
}

void NewRecordingSheetModel::setTranslationEnabled(bool enabled) {
    translation_.enabled = enabled;
    translationSet_ = true;
    if (const auto account = accountKey()) {
        RecordingStartOptions options = RecordingStartOptions::load(*options_.defaults, *account);
        // This saved value later overrides the account's general default in
        // loadTranslationDefaults().
        options.translation = enabled;
        options.save(*options_.defaults, *account);
    }
    changed_.notify();
}

std::string NewRecordingSheetModel::linkLabel() const { return link_ ? link_->title : "Nothing yet"; }

std::vector<std::optional<NewRecordingSheetModel::Link>> NewRecordingSheetModel::linkChoices() const {
    std::vector<std::optional<Link>> choices = {std::nullopt};
    if (!options_.recentChats) return choices;
    const std::vector<ChatSessionInfo> sessions = options_.recentChats();
    // Counting the leading none, 20 chats give 13 entries and 3 chats give 4. A chat without a
    // title is listed as "Chat".
    for (std::size_t i = 0; i < sessions.size() && i < 12; ++i)
        choices.push_back(Link{sessions[i].id, sessions[i].title.value_or("Chat")});
    return choices;
}

void NewRecordingSheetModel::chooseLink(std::optional<Link> link) {
    link_ = std::move(link);
    changed_.notify();
}

void NewRecordingSheetModel::appeared() {
    shown_ = true;
    // Drops a notice left from before the sheet came up; the notice observer then clears it from
    // the outcome row.
    options_.shown->clearNotice();
    // Must run before the preview starts, because it may change the stored microphone that the
    // next line reads.
    restoreMicrophone();
    preview_->start(microphone());
    // A sheet made again in place of one that went keeps the translation it had.
    if (!options_.offline && !translationSet_) tasks_->spawn(loadTranslationDefaults());
}

void NewRecordingSheetModel::disappeared() {
    shown_ = false;
    // The sheet left the screen while it stays set (its window's content is made again): the view made in its
    // place takes up what was set here.
    MainNavigation* nav = navigation();
    // The overlay is compared with its offline flag. After close() the overlay is already gone, so
    // nothing is kept and the next sheet starts afresh.
    if (nav && nav->overlay() == MainNavigation::Overlay::newRecording(options_.offline))
        nav->keepDialogState(SheetDraft{title, translationSet_ ? std::optional(translation_) : std::nullopt, link_});
    preview_->stop();
    options_.capture->dismissOfflineOffer();
    // A fresh scope, not just a reset, because appeared() may run again on this model and needs
    // one to spawn into.
    tasks_ = std::make_unique<TaskScope>(*options_.main);  // the old scope cancels the defaults load
}

void NewRecordingSheetModel::restoreMicrophone() {
    std::vector<std::pair<AudioDeviceID, std::optional<std::string>>> inputs;
    if (devices_)
        for (const CoreAudioDevices::Input& input : devices_->inputs())
            inputs.emplace_back(input.id, devices_->uid(input.id));
    if (const auto account = accountKey()) {
        const RecordingStartOptions saved = RecordingStartOptions::load(*options_.defaults, *account);
        if (saved.microphone) {
            // The account keeps a UID while the defaults keep the server name, so the saved choice
            // is resolved against the inputs present now. It wins over whatever the defaults held.
            CaptureChoices::setMicrophone(*options_.defaults, saved.connectedMicrophone(inputs));
            return;
        }
    }
    const std::optional<AudioDeviceID> stored = microphone();
    // With no saved choice, a stored name that matches no present input falls back to the system
    // default. An empty input list matches nothing, so it clears any stored name.
    if (stored && std::none_of(inputs.begin(), inputs.end(), [&](const auto& i) { return i.first == *stored; }))
        CaptureChoices::setMicrophone(*options_.defaults, std::nullopt);
}

Task<void> NewRecordingSheetModel::loadTranslationDefaults() {
    const RecordingOperations::TranslationDefaults defaults = co_await options_.operations->loadMeetingSettings();
    bool enabled = defaults.enabled;
    if (const auto account = accountKey()) {
        const RecordingStartOptions saved = RecordingStartOptions::load(*options_.defaults, *account);
        // Only the switch can be overridden: a default of on with a saved off gives off, while the
        // language comes from the loaded defaults, or "en" when that is empty.
        if (saved.translation) enabled = *saved.translation;
    }
    translation_ = LiveTranslation{enabled, defaults.targetLanguage.empty() ? "en" : defaults.targetLanguage};
    translationSet_ = true;
    changed_.notify();
}

void NewRecordingSheetModel::close() {
    if (options_.navigation) options_.navigation->setOverlay(std::nullopt);
}

void NewRecordingSheetModel::start(bool offline, bool tryLiveAnyway) {
    // "  Standup " is sent as "Standup", and a title of spaces only becomes none, so that no blank
    // title reaches the controller.
    std::optional<std::string> trimmed = text::trimWhitespace(title);
    if (trimmed->empty()) trimmed.reset();
    std::optional<std::string> chat = link_ ? std::optional(link_->id) : std::nullopt;
    const std::vector<SourceKind> sources = CaptureChoices::sources(source());
    const std::optional<AudioDeviceID> device = microphone();
    preview_->stop();  // the capture opens the microphone itself
    // No capture began: the sheet, while it still shows, checks its input again, so that its microphone row
    // tells what the next start would hear.
    auto noCapture = [sheet = std::weak_ptr<NewRecordingSheetModel*>(self_)] {
        // Both checks are needed: the lock shows that the model still exists, and shown_ that it
        // is on screen, so that a hidden sheet does not open the microphone again.
        if (auto alive = sheet.lock(); alive && (*alive)->shown_) (*alive)->preview_->start((*alive)->microphone());
    };
    // Spawned on the main loop and not in tasks_, which is replaced when the sheet disappears and
    // would cancel the start with it.
    spawn(*options_.main,
          startOn(options_.capture, options_.shown, NavigationRef(options_.navigation), std::move(trimmed), sources,
                  offline, tryLiveAnyway, std::move(chat), device, translation_, std::move(noCapture)));
}

void NewRecordingSheetModel::signIn() { options_.capture->signInAgain(); }

void NewRecordingSheetModel::offerAction(OfflineOfferCard::Action action) {
    // A copy, not a reference: dismissing the offer below changes the published value, while the
    // reason is still read afterwards.
    const std::optional<RecordOfflineOffer> offer = options_.capture->offerRecordOffline().get();
    if (!offer) return;
    switch (action) {
        case OfflineOfferCard::Action::open:
            if (offer->reason.meeting) openElsewhere(*offer->reason.meeting);
            return;
        case OfflineOfferCard::Action::recordHere:
            options_.capture->dismissOfflineOffer();
            // Starts offline whatever kind of sheet this is, so a sheet opened for a live
            // recording can still record here.
            start(true, false);
            return;
        case OfflineOfferCard::Action::tryLive:
            options_.capture->dismissOfflineOffer();
            // tryLiveAnyway is true only for noConnection; after unreachable, the retry is an
            // ordinary live start.
            start(false, offer->reason.kind == RecordOfflineOffer::Kind::noConnection);
            return;
    }
}

void NewRecordingSheetModel::openElsewhere(const CaptureActivityMeeting& meeting) {
    UUID id = meeting.id;
    // A meeting this computer also holds has its own local id, and the page must open with that
    // one. When no recording carries the server's id, that id is used itself.
    for (const RecordingManifest& m : options_.shown->recordings().get()) {
        if (m.serverRecordingID == meeting.id) {
            id = m.id;
            break;
        }
    }
    // The offer is withdrawn even without a router, in which case nothing is opened.
    options_.capture->dismissOfflineOffer();
    if (!options_.navigation) return;
    options_.navigation->setOverlay(std::nullopt);
    options_.navigation->open(MainNavigation::Page::recordingPage(id, MainNavigation::RecordingTab::transcript));
}

}  // namespace orvan
