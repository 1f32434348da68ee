// The figures and texts of the offline cards and the retry-upload panel.

#include <gtest/gtest.h>

#include "recordings/dialogs/DialogTexts.h"
#include "recordings/dialogs/OfflineCards.h"
#include "recordings/dialogs/RecoverUploadsModel.h"

namespace orvan {
namespace {

// The random id lets a test mark one range as durable without touching the others.
AudioRange range(std::int64_t samples) { return AudioRange{UUID::random(), 0, samples, {}, {}}; }

// Makes one range per entry of `ranges`, each with that many samples; an empty list gives a
// recording without audio. Tests start from this stopped recording and set just the fields they
// are about.
RecordingManifest recording(std::vector<std::int64_t> ranges, std::string title = "Sync") {
    RecordingManifest m;
    m.id = UUID::random();
    m.title = std::move(title);
    m.capture = CaptureState::stopped;
    m.createdAt = TimePoint(std::chrono::hours(24 * 20441));  // 2025-12-19 00:00 UTC, a Friday
    for (auto n : ranges) m.ranges.push_back(range(n));
    return m;
}

TEST(OfflineFigures, MegabytesRoundHalvesUpAndSumEveryRange) {
    struct Case {
        std::vector<std::int64_t> ranges;
        std::int64_t mb;
    };
    // A sample is 2 bytes and a megabyte 1,048,576 bytes: 960,000 samples are 1.83 MB, shown as 2,
    // and 8,000,000 are 15.26, shown as 15. 8,126,464 samples are exactly 15.5 and go up to 16, as
    // do two ranges of half that length.
    for (const Case& c :
         std::vector<Case>{{{}, 0}, {{960000}, 2}, {{8000000}, 15}, {{8126464}, 16}, {{4063232, 4063232}, 16}}) {
        EXPECT_EQ(offlineMegabytes(recording(c.ranges)), c.mb) << c.ranges.size();
    }
    // Two recordings of 1.83 MB make 3.66, shown as 4.
    EXPECT_EQ(offlineMegabytes({recording({960000}), recording({960000})}), 4);
    EXPECT_EQ(offlineHomeHeader({recording({960000})}), "1 · 2 MB");
    // The length is in seconds: 59.6 is shown as a whole minute.
    EXPECT_EQ(offlineRowDetail(recording({960000}), 59.6, "en_US"), "Dec 19 · 1 min · 2 MB");
}

TEST(OfflineFigures, StatusTextsKeepTwoPartsAndFallBackToTheirKeys) {
    EXPECT_EQ(firstTwoParts("Saved · on this computer · nothing sent"), "Saved · on this computer");
    EXPECT_EQ(firstTwoParts("Saved"), "Saved");
    // Without a copy table the key itself is the text, which is why the tests below expect keys
    // such as "offline.queue".
    EXPECT_EQ(statusWords(nullptr, "offline.saved"), "offline.saved");
}

TEST(OfflineCards, TheHomeRowFollowsSendingQueueAndAttentionInThatOrder) {
    RecordingManifest m = recording({960000});
    // Captures `m` by reference, so each call sees the changes made to it since the last one.
    const auto row = [&](std::optional<UUID> sending) { return offlineHomeRow(m, sending, 60, nullptr, "en_US"); };

    auto plain = row(std::nullopt);
    EXPECT_EQ(plain.tag, "Not transcribed");
    EXPECT_EQ(plain.button, OfflineHomeRow::Button::queue);
    EXPECT_EQ(plain.buttonTitle, "offline.queue");

    m.processing = ProcessingState::needsAttention;
    EXPECT_EQ(row(std::nullopt).tag, "Needs attention · upload failed");
    EXPECT_EQ(row(std::nullopt).button, OfflineHomeRow::Button::retry);

    // needsAttention is still set here, so the queued tag shows that the queue outranks the
    // failure and takes the retry button away.
    m.queuedForTranscription = true;
    EXPECT_EQ(row(std::nullopt).tag, std::string(kQueuedTag));
    EXPECT_EQ(row(std::nullopt).button, OfflineHomeRow::Button::none);

    // The recording is still queued and still needs attention; being sent outranks both.
    const auto sending = row(m.id);
    EXPECT_EQ(sending.tag, "Sending");
    EXPECT_TRUE(sending.sendingDot);
    EXPECT_EQ(sending.button, OfflineHomeRow::Button::none);

    // Taken by the service: the row goes on as the recording's entry in the list, unless it is being sent.
    StateTagLook transcribing;
    transcribing.key = CopyRef("badge.working.transcribing");
    transcribing.tone = OrvanTone::saffron;
    transcribing.dot = OrvanColor::saffronText;
    transcribing.pulse = true;
    // The entry's look replaces the queued tag although `m` is still queued, and is handed on
    // unchanged in entryTag.
    const auto taken = offlineHomeRow(m, std::nullopt, 60, nullptr, "en_US", transcribing);
    EXPECT_EQ(taken.tag, "badge.working.transcribing");
    EXPECT_EQ(taken.entryTag, transcribing);
    EXPECT_EQ(taken.button, OfflineHomeRow::Button::none);
    // Sending outranks the entry's look too.
    EXPECT_EQ(offlineHomeRow(m, m.id, 60, nullptr, "en_US", transcribing).tag, "Sending");
}

TEST(OfflineCards, ThePageCardSwapsTagAndCommandWhenQueued) {
    RecordingManifest m = recording({960000});
    auto card = offlinePageCard(m, 60, nullptr, "en_US");
    EXPECT_FALSE(card.queued);
    EXPECT_EQ(card.tag, "offline.saved");
    EXPECT_EQ(card.firstCommand, "offline.queue");
    EXPECT_EQ(card.deleteCommand, "offline.delete_here");
    // Checks the two ends of the line; what stands between them is left open.
    EXPECT_TRUE(card.facts.starts_with("1 min · 2 MB on this computer · recorded offline "));
    EXPECT_TRUE(card.facts.ends_with(" · nothing has left this computer"));

    m.queuedForTranscription = false;  // present but false is not queued
    EXPECT_FALSE(offlinePageCard(m, 60, nullptr, "en_US").queued);
    m.queuedForTranscription = true;
    // The card is a value built from the manifest, so it has to be made again to show the change.
    card = offlinePageCard(m, 60, nullptr, "en_US");
    EXPECT_EQ(card.tag, std::string(kQueuedTag));
    EXPECT_EQ(card.firstCommand, "Remove from the queue");
    EXPECT_EQ(card.deleteCommand, "offline.delete_here");
}

TEST(RecoverUploads, OnlyRecordingsWithAudioNotDurableAreListed) {
    // One of two ranges is durable, which still leaves the recording waiting; `durable` below has
    // its single range covered and drops out.
    RecordingManifest waiting = recording({16000, 16000}, "waiting");
    waiting.durableRangeIDs.insert(waiting.ranges[0].id);
    RecordingManifest durable = recording({16000}, "durable");
    durable.durableRangeIDs.insert(durable.ranges[0].id);
    RecordingManifest empty = recording({}, "empty");
    RecordingManifest deleted = recording({16000}, "deleted");
    deleted.deletedLocally = true;
    RecordingManifest removed = recording({16000}, "removed");
    removed.localAudioRemoved = true;
    RecordingManifest importing = recording({16000}, "importing");
    importing.capture = CaptureState::importing;

    // The other five each miss for one reason: all audio durable, no ranges, deleted locally,
    // local audio removed, or still importing.
    const auto list = waitingList({durable, waiting, empty, deleted, removed, importing});
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].title, "waiting");
    // Only the range that is not durable counts: 16,000 samples of 2 bytes.
    EXPECT_EQ(waitingSizeText(list), "0.0");
    // 524,288 samples are exactly 1,048,576 bytes, while the 32,000 bytes above are 0.03 MB and
    // show as 0.0.
    EXPECT_EQ(waitingSizeText({recording({524288})}), "1.0");
}

TEST(RecoverUploads, RowsCountLineAndRetryAll) {
    // An input left at its defaults, with no uploadProgress set, must still give a view.
    RecoverUploadsInput input;
    RecoverUploadsView view = recoverUploadsView(input, nullptr, "en_US");
    EXPECT_TRUE(view.rows.empty());
    EXPECT_EQ(view.countLine, "0 recordings · 0.0 MB");
    EXPECT_FALSE(view.retryAllEnabled);

    // Four recordings, one per kind of row: being captured, finished offline, stopped by a live
    // error, and simply waiting.
    RecordingManifest live = recording({16000, 16000}, "live");
    RecordingManifest offline = recording({16000}, "offline");
    offline.recordedOffline = true;
    RecordingManifest broken = recording({16000}, "broken");
    broken.liveError = "lost";
    RecordingManifest plain = recording({16000, 16000}, "plain");
    input.recordings = {live, offline, broken, plain};
    input.activeID = live.id;
    // The controller counts the first range of "plain" as sent in this run.
    input.uploadProgress = [&](const RecordingManifest& r) -> std::int64_t { return r.id == plain.id ? 1 : 0; };

    view = recoverUploadsView(input, nullptr, "en_US");
    ASSERT_EQ(view.rows.size(), 4u);
    // Capturing now leaves no control on the row, though both of its parts are waiting.
    EXPECT_EQ(view.rows[0].state, WaitingRow::State::capturingNow);
    EXPECT_EQ(view.rows[0].subtitle, "Recording now · 2 of 2 parts waiting");
    EXPECT_EQ(view.rows[0].control, WaitingRow::Control::none);
    EXPECT_EQ(view.rows[1].tag, "Not uploaded");
    EXPECT_EQ(view.rows[1].control, WaitingRow::Control::upload);
    EXPECT_TRUE(view.rows[1].subtitle.ends_with("1 of 1 part waiting · finished offline"));
    EXPECT_EQ(view.rows[2].tag, "delivery.audio.upload_stopped");
    EXPECT_TRUE(view.rows[2].tagStopped);
    // No range of "plain" is marked durable; the one part counted as sent comes from
    // uploadProgress alone.
    EXPECT_EQ(view.rows[3].subtitle, "Fri, Dec 19 · 1 of 2 parts waiting");
    EXPECT_EQ(view.rows[3].control, WaitingRow::Control::retry);
    EXPECT_TRUE(view.retryAllEnabled);

    input.recordings = {plain};
    input.sending = true;
    view = recoverUploadsView(input, nullptr, "en_US");
    // The size still counts both ranges: 64,000 bytes are 0.06 MB, shown as 0.1, where one range
    // would show 0.0.
    EXPECT_EQ(view.countLine, "1 recording · 0.1 MB");
    // A send under way disables retrying all, even with a recording waiting.
    EXPECT_FALSE(view.retryAllEnabled);

    // The name comes first, then the address, then a general wording when neither is known.
    EXPECT_EQ(recoverAccountLine("Ada", "ada@x.test"), "This computer · Ada");
    EXPECT_EQ(recoverAccountLine(std::nullopt, "ada@x.test"), "This computer · ada@x.test");
    EXPECT_EQ(recoverAccountLine(std::nullopt, std::nullopt), "This computer · your account");
}

TEST(EntryServerID, LocalRecordingFirstThenTheMeetingList) {
    RecordingManifest local = recording({});
    const UUID server = UUID::random();
    MeetingLibraryEntry onlyServer;
    onlyServer.serverID = server;
    MeetingLibraryEntry linked;
    linked.localID = local.id;
    linked.serverID = UUID::random();

    // An id that matches no local recording is looked up among the entries' service ids and comes
    // back as it is.
    EXPECT_EQ(entryServerID(server, {local}, {onlyServer}), server);
    // The local recording has no service id yet, so the entry linked through localID supplies it.
    EXPECT_EQ(entryServerID(local.id, {local}, {linked}), linked.serverID);
    local.serverRecordingID = UUID::random();
    // Once the local recording has its own service id, that one wins over the linked entry's
    // different id.
    EXPECT_EQ(entryServerID(local.id, {local}, {linked}), local.serverRecordingID);
    EXPECT_EQ(entryServerID(UUID::random(), {local}, {linked}), std::nullopt);
}

}  // namespace
}  // namespace orvan
