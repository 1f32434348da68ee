/*
 * Turns the controller's recordings into the rows, count line and status line of the retry-upload
 * panel, and keeps them current. A change in the controller's state leads to refresh(), which
 * takes a snapshot, runs it through the pure functions and publishes the result. The buttons go
 * the other way: they start work on the main executor and do not wait for it, so its outcome
 * reaches the panel through the same observed state.
 */
#include "recordings/dialogs/RecoverUploadsModel.h"

#include <cstdio>

#include "base/CountText.h"
#include "base/LocaleTexts.h"
#include "base/async/Spawn.h"
#include "recordings/controller/RecordingOperations.h"
#include "recordings/controller/RecordingsShown.h"
#include "recordings/dialogs/DialogTexts.h"
#include "recordings/library/ServerLibrary.h"

namespace orvan {

namespace {
// An absent flag counts as false, so a manifest with recordedOffline set and no
// queuedForTranscription at all is still treated as not queued.
bool isSet(const std::optional<bool>& flag) { return flag.value_or(false); }

// The first match wins, so the order matters. The active recording is capturingNow whatever its
// other flags say, and one finished offline but not queued stays finishedOffline even with a live
// error. What is left is stopped by an error or needs attention.
WaitingRow::State rowState(const RecordingManifest& m, const std::optional<UUID>& activeID) {
    if (activeID && *activeID == m.id) return WaitingRow::State::capturingNow;
    if (isSet(m.recordedOffline) && !isSet(m.queuedForTranscription)) return WaitingRow::State::finishedOffline;
    if (!m.liveError && m.processing != ProcessingState::needsAttention) return WaitingRow::State::waiting;
    return WaitingRow::State::stopped;
}
}  // namespace

// Keeps the order of the input, which becomes the order of the panel's rows.
std::vector<RecordingManifest> waitingList(const std::vector<RecordingManifest>& recordings) {
    std::vector<RecordingManifest> out;
    for (const RecordingManifest& m : recordings) {
        if (m.capture == CaptureState::importing || !audioWaitsOnThisMac(m)) continue;
        out.push_back(m);
    }
    return out;
}

std::string waitingSizeText(const std::vector<RecordingManifest>& waiting) {
    std::int64_t samples = 0;
    for (const RecordingManifest& m : waiting) {
        for (const AudioRange& r : m.ranges) {
            // A range counts in full until it is durable. The rows' part count also treats ranges
            // sent in this run as done, so the two can differ: with 5 ranges, 3 durable and 1 more
            // sent, the row says 1 part is left while the size covers 2.
            if (!m.durableRangeIDs.contains(r.id)) samples += r.endSample - r.startSample;
        }
    }
    char text[32];
    // Two bytes a sample and 1,048,576 bytes a megabyte: 1,048,576 samples give "2.0". Rounding
    // comes after the sum, and 16,000 samples give "0.0", so a list with rows can still show no
    // size.
    std::snprintf(text, sizeof text, "%.1f", static_cast<double>(samples) * 2.0 / 1048576.0);
    return text;
}

RecoverUploadsView recoverUploadsView(const RecoverUploadsInput& input, const CopyTable* copy,
                                      std::string_view locale) {
    RecoverUploadsView view;
    const std::vector<RecordingManifest> waiting = waitingList(input.recordings);
    for (const RecordingManifest& m : waiting) {
        WaitingRow row;
        row.id = m.id;
        row.title = m.title;
        row.state = rowState(m, input.activeID);
        const bool capturing = row.state == WaitingRow::State::capturingNow;
        const std::size_t total = m.ranges.size();
        const std::int64_t sent = input.uploadProgress ? input.uploadProgress(m) : 0;
        // Clamped at both ends because the subtraction is unsigned and would wrap. Of 5 ranges, a
        // count of 7 leaves 0 and a count of -1 leaves 5.
        const std::size_t left = total - std::min(total, static_cast<std::size_t>(std::max<std::int64_t>(0, sent)));
        row.subtitle = (capturing ? std::string("Recording now") : weekdayDayMonthText(m.createdAt, locale)) + " · " +
                       std::to_string(left) + " of " + std::to_string(total) + " " +
                       countNoun(static_cast<std::int64_t>(total), "part") + " waiting";
        if (isSet(m.recordedOffline) && !isSet(m.queuedForTranscription)) row.subtitle += " · finished offline";
        switch (row.state) {
            // The control stays none, so the panel shows a note in place of a button while this
            // recording is being captured.
            case WaitingRow::State::capturingNow: row.tag = "Waiting"; break;
            case WaitingRow::State::finishedOffline:
                row.tag = "Not uploaded";
                row.control = WaitingRow::Control::upload;
                break;
            case WaitingRow::State::waiting:
                row.tag = "Waiting";
                row.control = WaitingRow::Control::retry;
                break;
            case WaitingRow::State::stopped:
                row.tag = statusWords(copy, "delivery.audio.upload_stopped");
                row.tagStopped = true;
                row.control = WaitingRow::Control::retry;
                break;
        }
        view.rows.push_back(std::move(row));
    }
    const std::size_t n = waiting.size();
    view.countLine = std::to_string(n) + " recording" + (n == 1 ? "" : "s") + " · " + waitingSizeText(waiting) + " MB";
    // Sending blocks only "Retry all"; the controls of single rows do not depend on it.
    view.retryAllEnabled = n > 0 && !input.sending;
    return view;
}

std::string recoverAccountLine(const std::optional<std::string>& displayName, const std::optional<std::string>& email) {
    // An empty string counts as missing, so an empty display name falls through to the e-mail.
    const std::string name = displayName && !displayName->empty() ? *displayName
                             : email && !email->empty()           ? *email
                                                                  : std::string("your account");
    return "This computer · " + name;
}

std::string recoverStatusLine(TimePoint checked, std::string_view locale) {
    // The interval is fixed wording, not read from the code that retries, so the two have to be
    // kept in step by hand.
    return "Last check " + shortTimeText(checked, locale) + " · retries every 30 s while online";
}

RecoverUploadsModel::RecoverUploadsModel(std::shared_ptr<RecordingsShown> shown,
                                         std::shared_ptr<RecordingOperations> operations, DialogPlace place,
                                         Executor& main, const Clock& clock, Options options)
    : shown_(std::move(shown)),
      operations_(std::move(operations)),
      place_(std::move(place)),
      main_(main.ref()),
      clock_(clock),
      options_(std::move(options)),
      status_(recoverStatusLine(clock_.wallNow(), options_.locale)) {
    // Fills the view before anyone can read it, as the panel draws from it on construction.
    refresh();
    // The assignment must come before the push_back, or it would discard the sending subscription.
    // The callbacks capture `this`; `watches_` is the last member, so it is destroyed before the
    // values they write.
    watches_ = shown_->follow([this] { refresh(); }, ShowsTime::no);
    watches_.push_back(shown_->sending().observe([this] { refresh(); }));
}

RecoverUploadsInput RecoverUploadsModel::input() const {
    const RecordingsShown& shown = *shown_;
    RecoverUploadsInput input;
    input.recordings = *shown.recordings();
    input.activeID = *shown.activeID();
    input.sending = *shown.sending();
    // Refers to the controller's state without owning it, so the input is for use at once, as
    // refresh() does, and not for keeping.
    input.uploadProgress = [&shown](const RecordingManifest& m) { return shown.uploadProgress(m); };
    return input;
}

void RecoverUploadsModel::refresh() { view_.set(recoverUploadsView(input(), options_.copy, options_.locale)); }

void RecoverUploadsModel::close() const {
    if (place_.closeOverlay) place_.closeOverlay();
}

void RecoverUploadsModel::checkAgain() {
    // The time is that of the press, set even when there is no library to refresh, and not that of
    // the answer.
    status_.set(recoverStatusLine(clock_.wallNow(), options_.locale));
    if (std::shared_ptr<ServerLibrary> library = *shown_->library()) spawn(main_, library->refresh(std::nullopt, false));
}

void RecoverUploadsModel::retryAll() {
    status_.set(recoverStatusLine(clock_.wallNow(), options_.locale));
    // Every waiting upload again, failed ones included.
    spawn(main_, operations_->sendAudio(std::nullopt));
}

void RecoverUploadsModel::retry(UUID id) const { spawn(main_, operations_->sendAudio(id)); }

// Queues the recording instead of calling sendAudio: the rows with this button are those finished
// offline and not yet queued.
void RecoverUploadsModel::upload(UUID id) const { spawn(main_, operations_->queueForTranscription(id)); }

}  // namespace orvan
