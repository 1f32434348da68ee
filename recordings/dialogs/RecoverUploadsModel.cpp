#include "recordings/dialogs/RecoverUploadsModel.h"

#include <cstdio>

#include "base/CountText.h"
#include "base/LocaleTexts.h"
#include "recordings/controller/RecordingsShown.h"
#include "recordings/dialogs/DialogTexts.h"

namespace orvan {

namespace {
bool isSet(const std::optional<bool>& flag) { return flag.value_or(false); }

WaitingRow::State rowState(const RecordingManifest& m, const std::optional<UUID>& activeID) {
    if (activeID && *activeID == m.id) return WaitingRow::State::capturingNow;
    if (isSet(m.recordedOffline) && !isSet(m.queuedForTranscription)) return WaitingRow::State::finishedOffline;
    if (!m.liveError && m.processing != ProcessingState::needsAttention) return WaitingRow::State::waiting;
    return WaitingRow::State::stopped;
}
}  // namespace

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
            if (!m.durableRangeIDs.contains(r.id)) samples += r.endSample - r.startSample;
        }
    }
    char text[32];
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
        const std::size_t left = total - std::min(total, static_cast<std::size_t>(std::max<std::int64_t>(0, sent)));
        row.subtitle = (capturing ? std::string("Recording now") : weekdayDayMonthText(m.createdAt, locale)) + " · " +
                       std::to_string(left) + " of " + std::to_string(total) + " " +
                       countNoun(static_cast<std::int64_t>(total), "part") + " waiting";
        if (isSet(m.recordedOffline) && !isSet(m.queuedForTranscription)) row.subtitle += " · finished offline";
        switch (row.state) {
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
    view.retryAllEnabled = n > 0 && !input.sending;
    return view;
}

std::string recoverAccountLine(const std::optional<std::string>& displayName, const std::optional<std::string>& email) {
    const std::string name = displayName && !displayName->empty() ? *displayName
                             : email && !email->empty()           ? *email
                                                                  : std::string("your account");
    return "This computer · " + name;
}

std::string recoverStatusLine(TimePoint checked, std::string_view locale) {
    return "Last check " + shortTimeText(checked, locale) + " · retries every 30 s while online";
}

RecoverUploadsModel::RecoverUploadsModel(Hooks hooks, const Clock& clock, Options options)
    : hooks_(std::move(hooks)),
      clock_(clock),
      options_(std::move(options)),
      status_(recoverStatusLine(clock_.wallNow(), options_.locale)) {
    refresh();
    if (hooks_.follow) watches_ = hooks_.follow([this] { refresh(); });
}

void RecoverUploadsModel::refresh() {
    view_.set(
        recoverUploadsView(hooks_.input ? hooks_.input() : RecoverUploadsInput{}, options_.copy, options_.locale));
}

void RecoverUploadsModel::close() const {
    if (hooks_.close) hooks_.close();
}

void RecoverUploadsModel::checkAgain() {
    status_.set(recoverStatusLine(clock_.wallNow(), options_.locale));
    if (hooks_.checkAgain) hooks_.checkAgain();
}

void RecoverUploadsModel::retryAll() {
    status_.set(recoverStatusLine(clock_.wallNow(), options_.locale));
    if (hooks_.retryAll) hooks_.retryAll();
}

void RecoverUploadsModel::retry(UUID id) const {
    if (hooks_.retry) hooks_.retry(id);
}

void RecoverUploadsModel::upload(UUID id) const {
    if (hooks_.upload) hooks_.upload(id);
}

}  // namespace orvan
