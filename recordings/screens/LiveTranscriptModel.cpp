/*
 * Turns a recording and the library's transcript window for it into the look of a live transcript
 * pane, and runs the task that follows that transcript. Library changes, a changed recording and
 * the pane's toggles lead to refresh, which recomputes the look and then notifies. Following is
 * tied to visibility: shown starts it, hidden and the destructor cancel it, and a changed server
 * ID restarts it while the pane is on screen.
 */
#include "recordings/screens/LiveTranscriptModel.h"

#include "base/async/Attempt.h"
#include "recordings/controller/RecordingsShown.h"
#include "recordings/library/ServerLibrary.h"
#include "recordings/screens/TranscriptModel.h"

namespace orvan {

LiveTranscriptModel::LiveTranscriptModel(const RecordingManifest& recording, Options options)
    : options_(std::move(options)), recording_(recording) {
    // The pane follows the library only (not the clock or the levels): a window's change redraws it.
    watches_.push_back(options_.shown->library().observe([this] { refresh(); }));
    watches_.push_back(options_.shown->changed().observe([this] { refresh(); }));
    refresh();
}

LiveTranscriptModel::~LiveTranscriptModel() { stopFollowing(); }

// Points into the library's own map, so the result is for immediate use and not for keeping. Null
// means no server ID, no library or no window yet.
const TranscriptWindow* LiveTranscriptModel::window() const {
    const std::shared_ptr<ServerLibrary>& library = options_.shown->library().get();
    if (!recording_.serverRecordingID || !library) return nullptr;
    const auto& windows = library->windows();
    const auto found = windows.find(*recording_.serverRecordingID);
    return found == windows.end() ? nullptr : &found->second;
}

std::optional<std::string> LiveTranscriptModel::readerError() const {
    const std::shared_ptr<ServerLibrary>& library = options_.shown->library().get();
    if (!recording_.serverRecordingID || !library) return std::nullopt;
    const auto& errors = library->readerErrors();
    const auto found = errors.find(*recording_.serverRecordingID);
    return found == errors.end() ? std::nullopt : std::optional(found->second);
}

LiveTranscriptLook LiveTranscriptModel::lookNow(const TranscriptWindow* w) const {
    namespace T = TranscriptModel;
    LiveTranscriptLook look;
    const bool hasPassages = w && !w->segments.empty();
    if (hasPassages) look.speakersSoFar = T::speakersSoFarText(T::speakersSoFar(w));
    look.translate = T::hasTranslations(w);
    // The user's choice stays in showTranslation_ even without translations, so it takes effect
    // once some arrive.
    look.translationOn = look.translate && showTranslation_;
    // Set when following is off on a live recording, so it runs opposite to followLive_.
    look.followLive = !followLive_ && recording_.isLive();
    look.offline = recording_.recordedOffline.value_or(false);
    look.showTranslation = showTranslation_;
    if (!hasPassages) look.waiting = T::waitingNote(recording_, options_.copy ? options_.copy() : nullptr);
    return look;
}

void LiveTranscriptModel::refresh() {
    namespace T = TranscriptModel;
    const TranscriptWindow* w = window();
    const long count = T::passageCount(w);
    // The first count is taken as the starting point and not logged as a change.
    if (countSeen_ && count != count_) T::PaneLog::countChanged(count, count_, w);
    count_ = count;
    countSeen_ = true;
    const std::optional<std::string> error = readerError();
    // Logged when a new error appears; refreshes that find the same error, or find it gone, stay
    // silent.
    if (error != error_ && error) T::PaneLog::readerFailed();
    error_ = error;
    look_.set(lookNow(w));
    // Comes after look_ is set, so whoever is notified reads the new look.
    windowChanged_.notify();
}

void LiveTranscriptModel::setRecording(const RecordingManifest& recording) {
    const bool newID = recording.serverRecordingID != recording_.serverRecordingID;
    // Only these are read; the ranges, which grow all through a capture, are not copied on each tick.
    if (newID || recording.id != recording_.id || recording.recordedOffline != recording_.recordedOffline ||
        recording.liveCapture != recording_.liveCapture) {
        recording_ = recording;
        // recording_ must be replaced first, since startFollowing reads the ID from it. Off screen
        // nothing starts here; shown does it later.
        if (newID && onScreen_ && onScreen_()) startFollowing();
        refresh();
        return;
    }
    // Nothing the list or the look reads changed (the window's changes come through the library) but the status
    // texts, which may have been read since: the waiting note takes them as they stand now.
    if (!look_.get().waiting) return;
    std::string waiting = TranscriptModel::waitingNote(recording_, options_.copy ? options_.copy() : nullptr);
    if (waiting == *look_.get().waiting) return;
    LiveTranscriptLook look = look_.get();
    look.waiting = std::move(waiting);
    look_.set(std::move(look));
}

void LiveTranscriptModel::shown() {
    // Repeated calls leave a task for the same ID in place.
    if (!follow_ || followed_ != recording_.serverRecordingID) startFollowing();
}

void LiveTranscriptModel::hidden() { stopFollowing(); }

void LiveTranscriptModel::toggleTranslation() {
    showTranslation_ = !showTranslation_;
    refresh();
}

void LiveTranscriptModel::setFollowsLive(bool following) {
    followLive_ = following;
    refresh();
}

void LiveTranscriptModel::startFollowing() {
    // Clears followed_ as well, so it has to run before the new ID is noted.
    stopFollowing();
    followed_ = recording_.serverRecordingID;
    if (!recording_.serverRecordingID || !options_.main) return;
    follow_ = spawn(*options_.main, followOn(options_.shown, *recording_.serverRecordingID));
}

void LiveTranscriptModel::stopFollowing() {
    if (follow_) follow_->cancel();
    follow_.reset();
    followed_.reset();
}

// Takes its model and ID by value and uses no member, so the coroutine does not depend on this
// object's lifetime while it waits.
Task<void> LiveTranscriptModel::followOn(std::shared_ptr<RecordingsShown> model, UUID serverID) {
    namespace T = TranscriptModel;
    T::PaneLog::following(serverID);
    if (std::shared_ptr<ServerLibrary> library = model->library().get()) {
        // Following ends when the pane goes; failures land in the library's reader errors.
        (void)co_await attempt(library->follow(serverID));
    }
    long passages = 0;
    // The library is fetched again, as it may have been replaced or dropped during the wait.
    if (const std::shared_ptr<ServerLibrary>& library = model->library().get()) {
        const auto found = library->windows().find(serverID);
        if (found != library->windows().end()) passages = static_cast<long>(found->second.segments.size());
    }
    T::PaneLog::stopped(passages);
}

}  // namespace orvan
