/*
 * Keeps the shown state in observable values, so a test's setter reaches whoever observes them.
 * The operations class is separate and never touches that state: a send or a queueing is only
 * noted, and the test moves the list or the sending flag itself. Its tasks carry a fixed answer,
 * except deletion, which a test can steer.
 */
#pragma once

// The recordings controller's list and operations as a dialog reads and drives them, held by hand: the list, the
// running capture and the sending a test sets (each set tells the followers), and operations that answer as the
// test says and keep what they were asked. For dialog models and pictures made without a controller.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "recordings/controller/RecordingOperations.h"
#include "recordings/controller/RecordingsShown.h"

namespace orvan::testing {

class FakeRecordingsShown final : public RecordingsShown {
public:
    void setRecordings(std::vector<RecordingManifest> list) { recordings_.publish(std::move(list)); }
    void setActive(std::optional<UUID> id) { activeID_.publish(id); }
    void setSending(bool sending) { sending_.publish(sending); }
    // How many ranges of each recording count as sent (none: none).
    std::map<UUID, std::int64_t> progress;

    // Puts the same callback on five sources, so a change to any of them calls it. It is copied
    // into the first four and moved only into the last; moving it earlier would leave the later
    // ones an empty function. The ShowsTime argument is ignored. Sending, the grant and the time
    // are not among the sources: a reader that needs them observes the value itself.
    std::vector<Observable::Subscription> follow(std::function<void()> changed, ShowsTime) override {
        std::vector<Observable::Subscription> watches;
        watches.push_back(recordings_.observe(changed));
        watches.push_back(activeID_.observe(changed));
        watches.push_back(importing_.observe(changed));
        watches.push_back(library_.observe(changed));
        watches.push_back(changed_.observe(std::move(changed)));
        return watches;
    }
    const ObservableValue<std::vector<RecordingManifest>>& recordings() const override { return recordings_; }
    const ObservableValue<std::optional<UUID>>& activeID() const override { return activeID_; }
    // Looks the active id up in the list at each call. With no active id the comparison is false
    // for every entry, so the answer is null, as it is for an id the list lacks. The pointer goes
    // into the published list: don't keep it across setRecordings.
    const RecordingManifest* activeManifest() const override {
        for (const RecordingManifest& m : recordings_.get())
            if (m.id == activeID_.get()) return &m;
        return nullptr;
    }
    const ObservableValue<std::optional<AccessGrant>>& grant() const override { return grant_; }
    const ObservableValue<std::optional<Identity>>& offlineIdentity() const override { return offlineIdentity_; }
    const ObservableValue<std::optional<ImportProgress>>& importing() const override { return importing_; }
    const ObservableValue<std::shared_ptr<ServerLibrary>>& library() const override { return library_; }
    const Observable& changed() const override { return changed_; }
    const ObservableValue<bool>& sending() const override { return sending_; }
    const ObservableValue<std::optional<UUID>>& sendingID() const override { return sendingID_; }
    const ObservableValue<TimePoint>& now() const override { return now_; }
    // Stays empty whatever setRecordings was given; the two are not linked here.
    std::vector<MeetingLibraryEntry> libraryEntries() const override { return {}; }
    MeetingLibraryEntry::State entryState(const MeetingLibraryEntry& entry) const override { return entry.state; }
    // Comes from the manifest's samples at 16000 a second, not from a clock: an end sample of
    // 40000 gives 2.5. The time stands still until a test publishes a manifest with a later end.
    double elapsedSeconds(const RecordingManifest& m) const override {
        return static_cast<double>(m.endSample()) / 16000.0;
    }
    bool audioWaitsHere(const RecordingManifest& m) const override { return audioWaitsOnThisMac(m); }
    // Reads a plain map, so changing `progress` tells nobody. Fill it before a setRecordings or
    // setActive whose notice should make the reader look again.
    std::int64_t uploadProgress(const RecordingManifest& m) const override {
        const auto found = progress.find(m.id);
        return found == progress.end() ? 0 : found->second;
    }
    std::optional<std::string> accountKey() const override { return std::nullopt; }
    const ObservableValue<std::optional<std::string>>& notice() const override { return notice_; }
    void clearNotice() override { notice_.set(std::nullopt); }

private:
    ObservableValue<std::vector<RecordingManifest>> recordings_;
    ObservableValue<std::optional<UUID>> activeID_;
    // No setter reaches the grant, the offline identity, the import, the library, the sending id
    // or the time, so these keep their initial values for the life of the object.
    ObservableValue<std::optional<AccessGrant>> grant_;
    ObservableValue<std::optional<Identity>> offlineIdentity_;
    ObservableValue<std::optional<ImportProgress>> importing_;
    ObservableValue<std::shared_ptr<ServerLibrary>> library_;
    Observable changed_;
    ObservableValue<bool> sending_{false};
    ObservableValue<std::optional<UUID>> sendingID_;
    ObservableValue<TimePoint> now_;
    ObservableValue<std::optional<std::string>> notice_;
};

class FakeRecordingOperations final : public RecordingOperations {
public:
    // The answer of a delete (true: deleted; none set: refused at once).
    std::function<Task<bool>(UUID id, bool alsoOnAccount)> onDelete;
    // What was asked: the sends (none: every waiting one) and the recordings queued for transcription.
    std::vector<std::optional<UUID>> sent;
    std::vector<UUID> queued;

    Task<bool> rename(UUID, std::string) override { return answer(false); }
    // Hands the test's own task through unchanged, so a test can keep a delete pending and look at
    // the dialog meanwhile. The check matters because calling an empty std::function throws.
    Task<bool> deleteRecording(UUID id, bool alsoOnAccount) override {
        return onDelete ? onDelete(id, alsoOnAccount) : answer(false);
    }
    // Not a coroutine itself, so the request is noted at the call, even if the returned task is
    // never awaited. Repeated requests are kept, in order.
    Task<void> sendAudio(std::optional<UUID> recordingID) override {
        sent.push_back(recordingID);
        return done();
    }
    Task<void> queueForTranscription(UUID id) override {
        queued.push_back(id);
        return done();
    }
    Task<void> removeFromQueue(UUID) override { return done(); }
    Task<ImportOutcome> importAudio(std::filesystem::path, std::optional<std::string>,
                                    std::optional<std::string>) override {
        return answer(ImportOutcome{});
    }
    void cancelImport() override {}
    const ObservableValue<std::shared_ptr<ActionTemplates>>& actions() const override { return actions_; }
    Task<TranslationDefaults> loadMeetingSettings() override { return answer(TranslationDefaults{false, "en"}); }
    Task<bool> saveTranslationDefaults(bool, std::string) override { return answer(false); }
    Task<bool> translate(UUID, std::string, bool) override { return answer(false); }
    Task<std::optional<MeetingPublicLink>> loadPublicLink(UUID) const override {
        // The type is spelled out because `answer` deduces its task from the argument; a bare
        // nullopt would give a task of the wrong type.
        return answer(std::optional<MeetingPublicLink>());
    }
    Task<MeetingPublicLink> createPublicLink(UUID) const override { return answer(MeetingPublicLink{}); }
    Task<void> turnOffPublicLink(UUID) const override { return done(); }
    std::optional<std::string> publicLinkURL(std::string_view) const override { return std::nullopt; }
    Task<std::optional<std::string>> chatAboutRecording(UUID) override {
        return answer(std::optional<std::string>());
    }

private:
    // Takes the value by value so that it lives in the coroutine's frame. A reference to a
    // temporary such as ImportOutcome{} could be gone by the time the body runs.
    template <class T>
    static Task<T> answer(T value) {
        co_return value;
    }
    // The co_return is what makes this a coroutine, and so what makes a Task to return.
    static Task<void> done() { co_return; }

    ObservableValue<std::shared_ptr<ActionTemplates>> actions_;
};

}  // namespace orvan::testing
