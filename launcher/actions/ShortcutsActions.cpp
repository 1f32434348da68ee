/*
 * Checks each scripted request, then drives the launcher through app_ or the recorder through
 * recordings_, and reports a refusal by throwing OrvanShortcutError. The quick-action run and the
 * queries read the launcher's list afresh on each call, so an id from an earlier query may be gone
 * by the time it is run. Starting a recording and finding minutes are coroutines, written as free
 * functions that take pointers to the two interfaces; the rest finish before they return.
 */
#include "launcher/actions/ShortcutsActions.h"

#include <algorithm>
#include <set>

#include "base/Text.h"
#include "os/log/Log.h"

namespace orvan {

namespace {

struct ErrorRow {
    OrvanShortcutError::Kind kind;
    std::string_view name;
    std::string_view text;
};

// Rows must stay in the order of Kind, because row() uses the enum value as the index. The text of
// cannotStart is empty since that case carries its own message.
constexpr std::array<ErrorRow, 6> kErrors{{
    {OrvanShortcutError::Kind::cannotStart, "CannotStart", ""},
    {OrvanShortcutError::Kind::signIn, "SignIn", "Open Orvan and sign in before using this shortcut."},
    {OrvanShortcutError::Kind::noAction, "NoAction", "That action isn’t in your launcher. Choose one from the list."},
    {OrvanShortcutError::Kind::noClipboard, "NoClipboard", "Nothing text is in your clipboard history yet."},
    {OrvanShortcutError::Kind::noRecording, "NoRecording", "No recording is running in Orvan."},
    {OrvanShortcutError::Kind::noOutput, "NoOutput",
     "No saved meeting minutes yet. Run Meeting minutes on a recording in Orvan first."},
}};

const ErrorRow& row(OrvanShortcutError::Kind kind) { return kErrors[static_cast<std::size_t>(kind)]; }

ShortcutsActions::Entity entity(const Action& action) { return {action.id, action.title}; }

// Searches recordings from newest to oldest and returns the first minutes found. The recordings
// object must outlive the task, which uses it again after each wait.
Task<std::string> latestMinutesTask(ShortcutsRecordings* recordings) {
    const std::optional<std::string> token = recordings->token();
    const std::optional<std::string> userID = recordings->userID();
    if (!token || !userID) throw OrvanShortcutError(OrvanShortcutError::Kind::signIn);
    std::vector<ShortcutsRecordings::Recording> list = recordings->recordings();
    // The service's list is not assumed to be sorted. Recordings with equal times keep their given
    // order.
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.createdAt > b.createdAt; });
    if (list.empty()) throw OrvanShortcutError(OrvanShortcutError::Kind::noOutput);
    const std::size_t searched = std::min(list.size(), ShortcutsActions::kRecordingsSearched);
    for (std::size_t i = 0; i < searched; ++i) {
        std::vector<nlohmann::json> results;
        std::optional<std::string> cursor;
        for (std::size_t page = 0;; ++page) {
            std::vector<nlohmann::json> items = co_await recordings->actionResults(list[i].id, cursor);
            // A page of exactly 200 may have more after it, while a shorter one is the last: 203
            // results arrive as 200 and then 3. The cursor must be read before the items are moved
            // into results, as a moved-from item no longer holds its id.
            const bool full = items.size() == ShortcutsActions::kResultsPage;
            std::optional<std::string> next;
            if (full && items.back().is_object() && items.back().contains("id") && items.back()["id"].is_string()) {
                next = items.back()["id"].get<std::string>();
            }
            results.insert(results.end(), std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
            if (!full) break;
            // A page that does not move the cursor would be asked for again and again.
            if (!next || next == cursor) break;
            // At most 50 pages, or 10,000 results, are read for one recording. What was gathered
            // up to then is still searched below.
            if (page + 1 >= ShortcutsActions::kPagesPerRecording) {
                log::app().info("latest minutes: stopped after %{public}d pages of one recording",
                                static_cast<int>(ShortcutsActions::kPagesPerRecording));
                break;
            }
            cursor = next;
        }
        // All pages of a recording are passed together, so the choice of the newest minutes spans
        // page borders. Older recordings are asked only when this one gives none.
        if (std::optional<std::string> text = recordings->minutesText(results, *userID)) co_return *text;
    }
    throw OrvanShortcutError(OrvanShortcutError::Kind::noOutput);
}

// The app comes forward before the other checks, so the person sees it even when the start is then
// refused. An active recording is a success here, not a failure.
Task<std::string> startRecordingTask(ShortcutsApp* app, ShortcutsRecordings* recordings) {
    if (!app->signedIn()) throw OrvanShortcutError(OrvanShortcutError::Kind::signIn);
    app->activate();
    if (recordings->startingRecording()) {
        throw OrvanShortcutError::cannotStart("Recording start is already in progress.");
    }
    if (recordings->hasActiveRecording()) co_return "Orvan already has an active recording.";
    co_await recordings->startRecording();
    // startRecording returns no result, so success is read from the state it leaves behind.
    if (recordings->hasActiveRecording()) {
        recordings->openRecorder();
        co_return "Recording started in Orvan.";
    }
    // Reading the offer also clears it, so it is taken on each failed start, whatever its value.
    // Only true selects the other-device message; false or none falls through to the notice.
    const std::optional<bool> elsewhere = recordings->takeRecordOfflineOffer();
    if (elsewhere == true) {
        throw OrvanShortcutError::cannotStart("Already recording on another device. Open Orvan to record here anyway.");
    }
    throw OrvanShortcutError::cannotStart(
        recordings->notice().value_or("Recording could not start. Open Orvan and try again."));
}

}  // namespace

OrvanShortcutError::OrvanShortcutError(Kind kind, std::string message)
    : Error(std::string(row(kind).name)), kind_(kind), message_(std::move(message)) {}

// A message given with a kind other than cannotStart is kept but not shown.
std::string OrvanShortcutError::errorDescription() const {
    if (kind_ == Kind::cannotStart) return message_;
    return std::string(row(kind_).text);
}

std::string_view OrvanShortcutError::caseName() const { return row(kind_).name; }

// Signing in is checked before anything is shown, so a refused call leaves the app as it was. The
// limit counts graphemes, not bytes: 20,000 two-byte letters are cut to 16,000 letters, or 32,000
// bytes.
void ShortcutsActions::ask(const std::string& text) {
    if (!app_.signedIn()) throw OrvanShortcutError(OrvanShortcutError::Kind::signIn);
    app_.activate();
    app_.askInNewChat(text::graphemePrefix(text, kAskLimit));
}

void ShortcutsActions::runQuickAction(const std::string& actionID, const std::optional<std::string>& text) {
    if (!app_.signedIn()) throw OrvanShortcutError(OrvanShortcutError::Kind::signIn);
    // The action is copied out because the list is a temporary that ends with the loop.
    std::optional<Action> found;
    for (const Action& action : app_.launcherActions()) {
        if (action.id == actionID) {
            found = action;
            break;
        }
    }
    if (!found) throw OrvanShortcutError(OrvanShortcutError::Kind::noAction);
    app_.activate();
    app_.showPanel();
    // Given text wins, then the pasteboard. With neither, the launcher's captured selection is
    // left alone and the action runs on that. The selection has to be set before run.
    std::optional<std::string> input;
    if (text && !text->empty()) {
        input = text;
    } else if (auto pasted = app_.pasteboardText(); pasted && !pasted->empty()) {
        input = pasted;
    }
    if (input) app_.setSelectedText(*input);
    app_.run(*found);
}

// Entries that aren't text are skipped, but the first text entry decides: if it is empty the call
// fails rather than return an older text.
std::string ShortcutsActions::clipboardItem() {
    for (const ShortcutsApp::ClipboardEntry& entry : app_.clipboardRecords()) {
        if (!entry.isText) continue;
        if (!entry.text || entry.text->empty()) break;
        return *entry.text;
    }
    throw OrvanShortcutError(OrvanShortcutError::Kind::noClipboard);
}

Task<std::string> ShortcutsActions::startRecording() { return startRecordingTask(&app_, &recordings_); }

std::string ShortcutsActions::stopAndTranscribe() {
    if (!recordings_.hasActiveRecording()) throw OrvanShortcutError(OrvanShortcutError::Kind::noRecording);
    if (recordings_.finishRecording()) return "Recording finished. Orvan is transcribing it.";
    throw OrvanShortcutError::cannotStart(recordings_.notice().value_or("The recording could not finish."));
}

Task<std::string> ShortcutsActions::latestMinutes() { return latestMinutesTask(&recordings_); }

std::vector<ShortcutsActions::Entity> ShortcutsActions::suggestedEntities() const {
    std::vector<Entity> out;
    for (const Action& action : app_.launcherActions()) out.push_back(entity(action));
    return out;
}

// A title matches on any folded part, so "GRAM" finds "Fix Grammar". An alias must equal the whole
// lowercased search, so one stored with capitals does not match.
std::vector<ShortcutsActions::Entity> ShortcutsActions::entitiesMatching(const std::string& search) const {
    if (search.empty()) return suggestedEntities();
    const std::string lowered = text::lowercased(search, "");
    std::vector<Entity> out;
    for (const Action& action : app_.launcherActions()) {
        const bool inTitle =
            text::fold(action.title, true, false).find(text::fold(search, true, false)) != std::string::npos;
        const bool byAlias = action.alias && *action.alias == lowered;
        if (inTitle || byAlias) out.push_back(entity(action));
    }
    return out;
}

// The result follows launcher order, not the order of ids. Unknown ids are left out, and a
// repeated id gives one entity.
std::vector<ShortcutsActions::Entity> ShortcutsActions::entitiesFor(const std::vector<std::string>& ids) const {
    const std::set<std::string> wanted(ids.begin(), ids.end());
    std::set<std::string> seen;
    std::vector<Entity> out;
    for (const Action& action : app_.launcherActions()) {
        if (wanted.contains(action.id) && seen.insert(action.id).second) out.push_back(entity(action));
    }
    return out;
}

}  // namespace orvan
