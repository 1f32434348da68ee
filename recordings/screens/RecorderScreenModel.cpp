/*
 * Turns the state of the recordings controller into the parts a live recorder page shows, and the
 * page's controls into calls on that controller. Subscriptions made in the constructor lead to
 * refresh(), which finds the recording by its id in the current list, gathers the facts about its
 * lane and publishes the parts. Controls that need waiting go through start() into a task scope.
 * While the page is unseen, refresh() only sets a flag, and setSeen() catches up later.
 */
#include "recordings/screens/RecorderScreenModel.h"

#include <algorithm>

#include "base/LocaleTexts.h"
#include "core/jobs/ClockText.h"
#include "core/jobs/CopyTable.h"
#include "recordings/controller/CaptureControl.h"
#include "recordings/controller/RecordingOperations.h"
#include "recordings/controller/RecordingsShown.h"
#include "recordings/screens/RecorderTexts.h"
#include "recordings/screens/RecordingsColors.h"
#include "recordings/screens/RecordingsScreens.h"
#include "windows/scene/MainNavigation.h"

namespace orvan {

// The title and the subtitle's wording are left out, so a row can change them and keep its key. An
// upload row with symbol "x", no tag and some subtitle has the parts "upload", "x", an empty one
// and "subtitle", each on its own line.
std::string RecorderSourceRow::key() const {
    return kind + "\n" + symbol + "\n" + tag.value_or("") + "\n" + (subtitle ? "subtitle" : "");
}

namespace {

// Whether two rows of the sources card have one key (what key() is made of), without making it.
bool sameSourceKey(const RecorderSourceRow& a, const RecorderSourceRow& b) {
    // A part added to key() has to be compared here as well, or refresh() would update a row in
    // place although its key had changed.
    return a.kind == b.kind && a.symbol == b.symbol && a.tag == b.tag &&
           a.subtitle.has_value() == b.subtitle.has_value();
}

LiveTranscriptModel::Options transcriptOptions(const RecorderScreenModel::Options& options) {
    return {.shown = options.shown, .main = options.main, .copy = options.copy};
}

}  // namespace

// options is moved from in the first initializer, so everything after it reads options_. This
// relies on options_ being declared before transcript_, as members are initialized in the order of
// their declaration.
RecorderScreenModel::RecorderScreenModel(const RecordingManifest& recording, Options options)
    : options_(std::move(options)), id_(recording.id), transcript_(recording, transcriptOptions(options_)) {
    if (options_.main) tasks_ = std::make_unique<TaskScope>(*options_.main);
    const CaptureControl& capture = *options_.capture;
    // The new level goes into the history before the page is brought up to date for the same telemetry.
    watches_.push_back(capture.telemetry().observe([this] {
        // Empty telemetry adds no level to the history, but levelReported_ is notified all the
        // same.
        if (const auto& telemetry = options_.capture->telemetry().get()) appendLevel(history_, telemetry->level);
        levelReported_.notify();
    }));
    for (Observable::Subscription& watch : options_.shown->follow([this] { refresh(); }, ShowsTime::yes))
        watches_.push_back(std::move(watch));
    watches_.push_back(capture.laneViews().observe([this] { refresh(); }));
    watches_.push_back(capture.laneStatuses().observe([this] { refresh(); }));
    watches_.push_back(capture.liveHolds().observe([this] { refresh(); }));
    watches_.push_back(capture.switched().observe([this] { refresh(); }));
    watches_.push_back(capture.activeSources().observe([this] { refresh(); }));
    // Fills the parts at once when the recording is already in the list. If it is not, they stay
    // empty until a watch brings a refresh that finds it.
    refresh();
}

RecorderScreenModel::~RecorderScreenModel() = default;

// seen_ changes before the refresh, which would otherwise only mark the parts behind again. If
// nothing was held back in the meantime, there is nothing to redo.
void RecorderScreenModel::setSeen(bool seen) {
    if (seen == seen_) return;
    seen_ = seen;
    if (seen_ && behind_) refresh();
}

// The pointer leads into the controller's own list, so use it at once and do not keep it across a
// change of that list or a wait in a task.
const RecordingManifest* RecorderScreenModel::shown() const {
    for (const RecordingManifest& m : options_.shown->recordings().get()) {
        if (m.id == id_) return &m;
    }
    return nullptr;
}

// Without a run loop there is no scope, and the task is destroyed as this returns.
void RecorderScreenModel::start(Task<void> task) {
    if (tasks_) tasks_->spawn(std::move(task));
}

void RecorderScreenModel::refresh() {
    // Read in place: the live manifest's ranges grow all through a capture and are not copied on each tick.
    const RecordingManifest* found = shown();
    if (!found) return;
    // Set before the check of seen_, so listed() can be true while the parts are still empty
    // because the page has not been seen.
    listed_ = true;
    if (!seen_) {
        behind_ = true;
        return;
    }
    behind_ = false;
    const RecordingManifest& recording = *found;
    const RecordingsShown& list = *options_.shown;
    const CaptureControl& model = *options_.capture;
    RecorderFacts facts;
    facts.sleptAt = model.sleptAt().get();
    facts.wokeAt = model.wokeAt().get();
    facts.now = list.now().get();
    // A recording without an entry in one of these maps leaves that fact at its default.
    if (auto view = model.laneViews()->find(id_); view != model.laneViews()->end()) facts.laneView = view->second;
    if (auto lane = model.laneStatuses()->find(id_); lane != model.laneStatuses()->end())
        facts.laneState = lane->second.state;
    if (auto hold = model.liveHolds()->find(id_); hold != model.liveHolds()->end()) facts.holdStatus = hold->second.status;
    facts.table = options_.copy ? options_.copy() : nullptr;
    facts.locale = options_.locale;
    const bool offline = laneOffline(facts.laneState);

    // Each part is made anew only when it differs from what is shown: a tick changes the levels and the clock.
    banner_.set(recorderBanner(recording, facts));
    if (heading_.get().title != recording.title || heading_.get().renaming != renaming_)
        heading_.set({recording.title, renaming_});
    transcript_.setRecording(recording);

    RecorderStatusTag tag;
    tag.status = recorderStatus(recording, facts);
    for (const std::string& action : tag.status.actions) tag.actionTitles.push_back(recorderActionTitle(action));
    tag.pulse = recording.capture == CaptureState::recording;
    // Kept apart because tag is moved away on the next line; the levels below need the same
    // answer.
    const bool pulse = tag.pulse;
    status_.set(std::move(tag));

    const double elapsed = list.elapsedSeconds(recording);
    const bool paused = recording.capture == CaptureState::paused;
    std::string clock = formatClock(elapsed);
    const std::string_view pauseTitle = paused ? RecorderTexts::resume : RecorderTexts::pause;
    const std::string_view pauseSymbol = paused ? "play" : "pause";
    const std::string_view explanation = recorderExplanation(recording, offline);
    // Compared as views, so strings are made only for a real change. Ticks that give the same
    // clock text publish nothing.
    if (const RecorderControls& shown = controls_.get(); shown.clock != clock || shown.pauseTitle != pauseTitle ||
                                                         shown.pauseSymbol != pauseSymbol ||
                                                         shown.explanation != explanation) {
        controls_.set({std::move(clock), std::string(pauseTitle), std::string(pauseSymbol), std::string(explanation)});
    }
    if (levels_.get().levels != history_ || levels_.get().live != pulse) levels_.set({history_, pulse});

    // The sources card: the microphone, the meeting audio while it is recorded, and the upload.
    std::string micTitle = RecorderTexts::microphone;
    // The general title stays when there is no function, no name or an empty name.
    if (options_.inputName) {
        if (auto name = options_.inputName(); name && !name->empty()) micTitle = *name;
    }
    std::optional<std::string> switchNote;
    if (auto sw = model.switched()->find(id_); sw != model.switched()->end()) {
        // Without a table of texts the key itself is shown as the note.
        switchNote = facts.table ? facts.table->words(
                                       "source.input_switched",
                                       {{"input", CopyValue::text(sw->second.first)},
                                        {"time", CopyValue::text(shortTimeText(sw->second.second, options_.locale))}})
                                 : std::string("source.input_switched");
    }
    const bool meetingAudio = std::find(model.activeSources()->begin(), model.activeSources()->end(),
                                        SourceKind::meetingAudio) != model.activeSources()->end();
    UploadRow upload = recorderUploadRow(recording, offline, elapsed);
    std::vector<RecorderSourceRow> rows;
    rows.reserve(3);
    // The order is fixed: microphone, meeting audio if it is recorded, upload. There are thus two
    // or three rows, and the upload is always last.
    rows.push_back({.kind = "microphone",
                    .symbol = "mic",
                    .symbolColor = RecordingsColors::inkSecondary,
                    .title = std::move(micTitle),
                    .subtitle = std::move(switchNote)});
    if (meetingAudio) {
        rows.push_back({.kind = "meetingAudio",
                        .symbol = "speaker.wave.2",
                        .symbolColor = RecordingsColors::inkSecondary,
                        .title = RecorderTexts::meetingAudio,
                        .subtitle = RecorderTexts::meetingAudioNote});
    }
    rows.push_back({.kind = "upload",
                    .symbol = std::move(upload.symbol),
                    .symbolColor = upload.symbolColor,
                    .title = std::move(upload.title),
                    .subtitle = std::move(upload.subtitle),
                    .tag = std::move(upload.tag)});
    // Rows under the keys shown change in place (a part sent changes the upload row's count); other changes go
    // through the keyed diff.
    const std::vector<RecorderSourceRow>& shownRows = sources_.rows();
    bool sameKeys = shownRows.size() == rows.size();
    // sameKeys is tested before the index: with different row counts the loop never starts, so
    // shownRows is not read past its end. When meeting audio joins, two rows become three and the
    // new set goes through the diff.
    for (std::size_t i = 0; sameKeys && i < rows.size(); ++i) sameKeys = sameSourceKey(shownRows[i], rows[i]);
    if (!sameKeys) {
        sources_.set(std::move(rows));
        return;
    }
    // Both lists have the same length and keys here, so an index means the same row in each. If
    // only the upload's subtitle changes among three rows, the one change is index 2. A new
    // symbolColor comes this way too, being compared but not part of the key.
    std::vector<std::pair<std::size_t, RecorderSourceRow>> changes;
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (!(shownRows[i] == rows[i])) changes.emplace_back(i, std::move(rows[i]));
    if (!changes.empty()) sources_.update(std::move(changes));
}

void RecorderScreenModel::togglePause() { start(options_.capture->togglePause()); }

void RecorderScreenModel::finish() {
    struct Finish {
        // The arguments are passed by value so that they live in the coroutine's frame. The
        // controller is thereby kept alive across the wait; navigation is a plain pointer and must
        // outlive the task.
        static Task<void> run(std::shared_ptr<CaptureControl> model, MainNavigation* navigation, UUID id) {
            // The capture is finished even without navigation; only the change of page is skipped
            // then, as it is when finishing reports false.
            if (!co_await model->finishRecording() || !navigation) co_return;
            // A recording in which nothing was heard is being discarded: it gets no page, and the home says why.
            navigation->setPage(model->discarding(id) ? MainNavigation::Page::home()
                                                      : MainNavigation::Page::recordingPage(
                                                            id, MainNavigation::RecordingTab::transcript));
        }
    };
    start(Finish::run(options_.capture, options_.navigation, id_));
}

void RecorderScreenModel::act(const std::string& action) {
    if (action == "retry") {
        // Only "retry" is a task and needs the run loop; the other actions are passed on directly
        // and work without one.
        start(options_.capture->retryLiveRecording(id_));
    } else {
        options_.capture->performRecorderAction(id_, action);
    }
}

void RecorderScreenModel::tryAgain() { start(options_.capture->validateAccess()); }

void RecorderScreenModel::backToRecordings() {
    if (options_.navigation) options_.navigation->setPage(MainNavigation::Page::home());
}

std::vector<RecorderMenuItem> RecorderScreenModel::moreMenu() const {
    const RecordingManifest* recording = shown();
    if (!recording) return {};
    std::vector<RecorderMenuItem> items;
    if (recording->isLive()) {
        const auto& statuses = options_.capture->laneStatuses().get();
        const auto lane = statuses.find(id_);
        // A lane with no status counts as not off, so the menu then offers to continue offline.
        const bool off = lane != statuses.end() && lane->second.state == "off";
        items.push_back(off ? RecorderMenuItem{RecorderTexts::goLiveAgain, "go_live"}
                            : RecorderMenuItem{RecorderTexts::continueOffline, "continue_offline"});
    }
    items.push_back({RecorderTexts::backToRecordings, std::nullopt});
    return items;
}

// The item carries its own action, so the choice does what its title said even if the lane changed
// while the menu was open.
void RecorderScreenModel::choose(const RecorderMenuItem& item) {
    if (item.laneAction) {
        options_.capture->performRecorderAction(id_, *item.laneAction);
    } else {
        backToRecordings();
    }
}

void RecorderScreenModel::startRename() {
    if (!shown()) return;
    renaming_ = true;
    refresh();
}

// Renaming ends whatever was typed. The refresh at the end publishes that with the title the list
// holds at that moment.
void RecorderScreenModel::commitRename(const std::string& typed) {
    renaming_ = false;
    const RecordingManifest* recording = shown();
    if (recording) {
        if (std::optional<std::string> title = renameTo(recording->title, typed))
            start([](Task<bool> renamed) -> Task<void> {
                co_await std::move(renamed);
            }(options_.operations->rename(id_, std::move(*title))));
    }
    refresh();
}

}  // namespace orvan
