/*
 * Drives an upload queue on a manual clock against a scripted service and checks what it sends, in
 * which order, and what state and outcome it leaves for a recording. The fixture answers the
 * queue's callbacks from plain members, so a test changes a member and the queue's next question
 * sees the new value. A typical test adds stopped recordings, scripts the create replies and runs
 * a pass, then moves the clock and settles so that a retry can run. The count of create requests
 * shows whether anything was sent.
 */
#include "recordings/capture/UploadQueue.h"

#include <gtest/gtest.h>

#include <fstream>

#include "base/async/Spawn.h"
#include "os/crypto/Crypto.h"
#include "recordings/capture/testdata/FakeRecordingsService.h"
#include "recordings/service/ServiceError.h"
#include "recordings/store/RecordingError.h"

namespace orvan {
namespace {

using namespace std::chrono_literals;
using Outcome = UploadDelivery::Outcome;
using QueueState = UploadQueue::State;
using testing::FakeRecordingsService;

class UploadQueueTests : public testing::UploadTest {
protected:
    UploadQueueTests() {
        clock.advance(100s);
        service.coverages = {FakeRecordingsService::coverage({}, "complete")};
        // The list is built anew at each call from the manifests in the store, so a recording
        // added during a pass can still be found and one no longer eligible drops out.
        queue.setWaiting([this] {
            std::vector<RecordingManifest> list;
            for (const UUID& id : order)
                if (RecordingManifest m = store->load(id); UploadDelivery::eligible(m)) list.push_back(m);
            return list;
        });
        queue.setContext([this]() -> std::optional<UploadQueue::ContextCheck> {
            if (!signedIn) return std::nullopt;
            return UploadQueue::ContextCheck{context, [] { return true; }};
        });
        // The limit goes in as a parameter because a coroutine copies its parameters into its
        // frame. A capture would live in the lambda object, which can be gone before the task
        // runs.
        queue.setUploadLimit([this]() -> Task<std::optional<UploadQueue::UploadLimitReached>> {
            return [](std::optional<UploadQueue::UploadLimitReached> l)
                       -> Task<std::optional<UploadQueue::UploadLimitReached>> { co_return l; }(limit);
        });
        queue.setOnChange([this] { ++changes; });
        queue.setOnOutcome([this](const UUID& id, const Outcome& o, bool requested) {
            outcomes.push_back({id, o.kind, requested});
        });
    }
    // Runs the loop while the queue and the members its callbacks read still exist; they are
    // destroyed right after this body.
    ~UploadQueueTests() override { loop.runUntilIdle(); }

    struct Seen {
        UUID recording;
        Outcome::Kind kind;
        bool requested;
        bool operator==(const Seen&) const = default;
    };

    // A stopped recording, last in the waiting list.
    RecordingManifest finished(int ranges = 1) {
        // Hides the base version to record the order, so recordings are offered to the queue in
        // the order a test makes them.
        RecordingManifest m = UploadTest::finished(ranges);
        order.push_back(m.id);
        return m;
    }
    // A pass to its end; a retry it leaves behind has started its sleep.
    void pass(bool retryingFailed = false) {
        // The second step matters before a test moves the clock: a sleep that began after the move
        // would count its delay from the later time.
        loop.runUntilDone(queue.resume(retryingFailed));
        loop.runUntilIdle();
    }
    // Runs what is due on the loop, and every delivery that starts, to its end.
    void settle() {
        // The first run lets a due retry start its delivery. Without it current() could still be
        // empty and the next line would return at once.
        loop.runUntilIdle();
        loop.driveWhile([&] { return queue.current().has_value(); });
        loop.runUntilIdle();
    }
    // Empty means the queue holds no entry for the recording, the same form stateAfter uses.
    std::optional<QueueState> stateOf(const UUID& id) const {
        auto it = queue.states().find(id);
        return it == queue.states().end() ? std::nullopt : std::optional<QueueState>(it->second);
    }
    // Reads the store again, since the manifest a test holds stays as it was when the recording
    // stopped. An unset confirmation counts as not complete.
    bool complete(const UUID& id) { return store->load(id).serverCompletionConfirmed.value_or(false); }
    // The service answers the create requests in turn with these statuses (200 for the rest).
    void creates(std::vector<int> statuses) {
        for (int s : statuses) service.createReplies.push_back({s, ""});
    }

    // Built over the base class's delivery, clock and loop, which exist before it and are
    // destroyed after it.
    UploadQueue queue{delivery, clock, loop};
    std::vector<UUID> order;
    bool signedIn = true;
    std::optional<UploadQueue::UploadLimitReached> limit;
    int changes = 0;
    std::vector<Seen> outcomes;
};

// Taking the concrete type by value keeps it in the exception pointer, so handlers can tell the
// error types apart.
std::exception_ptr error(auto e) { return std::make_exception_ptr(e); }

TEST(UploadQueueStates, EachOutcomeLeavesItsState) {
    using RK = RecordingError::Kind;
    // An empty state is expected after a delivery and after failures not held against the
    // recording, such as 408, 429 and 503. Lasting failures carry a code: a rejected 404 becomes
    // http_404. One exception type can fall on both sides: a FileError for "read" gives
    // unreadable_audio, one for "write" gives no state.
    const std::vector<std::pair<Outcome, std::optional<QueueState>>> rows = {
        {Outcome::delivered(false), std::nullopt},
        {Outcome::delivered(true), std::nullopt},
        {Outcome::failed(error(UploadQueue::UploadLimitReached(3, 3))), QueueState::waitingForSlot(3, 3)},
        {Outcome::failed(error(UploadQueue::UploadLimitReached(std::nullopt, 5))),
         QueueState::waitingForSlot(std::nullopt, 5)},
        {Outcome::failed(error(RecordingError(RK::conflictingReceipt))), QueueState::failed("conflicting_copy")},
        {Outcome::failed(error(RecordingError(RK::corruptAudio))), QueueState::failed("corrupt_audio")},
        {Outcome::failed(error(RecordingError(RK::audioNotKept))), QueueState::failed("audio_not_kept")},
        {Outcome::failed(error(RecordingError(RK::localDeleted))), QueueState::failed("deleted_locally")},
        {Outcome::failed(error(RecordingError(RK::invalidTransition))), QueueState::failed("invalid_transition")},
        {Outcome::failed(error(FileError("read", "/x/a.sealed", ENOENT))), QueueState::failed("unreadable_audio")},
        {Outcome::failed(error(crypto::CryptoError(crypto::CryptoError::Kind::authenticationFailed, "x"))),
         QueueState::failed("corrupt_audio")},
        {Outcome::failed(error(crypto::CryptoError(crypto::CryptoError::Kind::library, "x"))), std::nullopt},
        {Outcome::failed(error(FileError("write", "/x/journal.log", ENOSPC))), std::nullopt},
        {Outcome::failed(error(RecordingError(RK::lowStorage))), std::nullopt},
        {Outcome::failed(error(ServiceError::rejected(408))), std::nullopt},
        {Outcome::failed(error(ServiceError::rejected(429))), std::nullopt},
        {Outcome::failed(error(ServiceError::rejected(503))), std::nullopt},
        {Outcome::failed(error(ServiceError::rejected(404))), QueueState::failed("http_404")},
        {Outcome::failed(error(ServiceError::rejected(409))), QueueState::failed("http_409")},
        {Outcome::failed(error(ServiceError::rejected(-1))), QueueState::failed("http_-1")},
        {Outcome::failed(error(ServiceError::seatRequired())), QueueState::failed("seat_required")},
        {Outcome::failed(error(ServiceError::recordingUnavailable())), QueueState::failed("recording_deleted")},
        {Outcome::failed(error(ServiceError::unavailable())), std::nullopt},
        {Outcome::failed(error(Error("transport"))), std::nullopt},
        {Outcome::of(Outcome::Kind::insufficientCredit), QueueState::failed("insufficient_credit")},
        {Outcome::of(Outcome::Kind::seatRequired), QueueState::failed("seat_required")},
        {Outcome::of(Outcome::Kind::unauthorized), std::nullopt},
        {Outcome::of(Outcome::Kind::interrupted), std::nullopt},
    };
    for (std::size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(UploadQueue::stateAfter(rows[i].first), rows[i].second) << i;
}

TEST_F(UploadQueueTests, APassingFailureStopsThePassAndItTriesAgainAfterTheDelay) {
    const RecordingManifest a = finished();
    const RecordingManifest b = finished();
    // Only the first create gets 503; the retry of a and the create of b get 200.
    creates({503});
    pass();
    EXPECT_EQ(outcomes, (std::vector<Seen>{{a.id, Outcome::Kind::failed, false}}));
    EXPECT_EQ(stateOf(a.id), std::nullopt);
    EXPECT_EQ(service.counts["create"], 1);  // b was not tried
    // The retry delay is 10 s: after 9 s the count is still 1, and one second more sends a again
    // and then b.
    clock.advance(9s);
    settle();
    EXPECT_EQ(service.counts["create"], 1);
    clock.advance(1s);
    settle();
    EXPECT_TRUE(complete(a.id));
    EXPECT_TRUE(complete(b.id));
    // The three are a's failure, a's delivery and b's delivery.
    EXPECT_EQ(outcomes.size(), 3u);
    EXPECT_EQ(queue.current(), std::nullopt);
    EXPECT_TRUE(queue.states().empty());
}

TEST_F(UploadQueueTests, ALastingFailureIsSkippedUntilAskedFor) {
    const RecordingManifest a = finished();
    const RecordingManifest b = finished();
    // Unlike a 503, a 400 lets the pass go on to b, which makes two creates in all.
    creates({400});
    pass();
    EXPECT_EQ(stateOf(a.id), QueueState::failed("http_400"));
    EXPECT_TRUE(complete(b.id));
    pass();  // a stays failed: nothing is sent
    EXPECT_EQ(service.counts["create"], 2);

    // Asking for failed recordings sends a again, and its outcome carries the requested flag.
    pass(true);
    EXPECT_EQ(stateOf(a.id), std::nullopt);
    EXPECT_TRUE(complete(a.id));
    EXPECT_EQ(outcomes.back(), (Seen{a.id, Outcome::Kind::delivered, true}));
}

TEST_F(UploadQueueTests, ACorruptRangeFailsThatRecordingAndTheQueueGoesOn) {
    const RecordingManifest a = finished();
    const RecordingManifest b = finished();
    const auto file = store->recordingFolder(a.id) / a.ranges[0].filename();
    Bytes bytes = fileBytes(file);
    // Inverting one byte changes the content but not the file's size.
    bytes[bytes.size() / 2] ^= 0xFF;
    writeBytes(file, bytes);
    pass();
    EXPECT_EQ(stateOf(a.id), QueueState::failed("corrupt_audio"));
    EXPECT_TRUE(complete(b.id));
    clock.advance(60s);
    settle();
    // The two creates are one for a and one for b, so the damage comes to light after a's create
    // has gone out.
    EXPECT_EQ(service.counts["create"], 2);  // no retry of a every 10 s
}

TEST_F(UploadQueueTests, ACreateConflictIsTheUploadLimitWhenTheAccountHasNoneLeft) {
    const RecordingManifest a = finished();
    finished();
    // The limit callback decides what a 409 means. With a limit returned, a waits for a slot and
    // the pass stops; with none, the same 409 is a lasting failure and the pass goes on.
    limit = UploadQueue::UploadLimitReached(3, 3);
    creates({409});
    pass();
    EXPECT_EQ(stateOf(a.id), QueueState::waitingForSlot(3, 3));
    EXPECT_EQ(service.counts["create"], 1);  // the pass stopped
    limit.reset();
    creates({409});
    // A recording waiting for a slot is tried again after 10 s without being asked for. That makes
    // three creates: two for a, one for the second recording.
    clock.advance(10s);
    settle();
    EXPECT_EQ(stateOf(a.id), QueueState::failed("http_409"));
    EXPECT_EQ(service.counts["create"], 3);  // then the next one went
}

TEST_F(UploadQueueTests, RequestsWhileBusyFoldIntoOneFollowUpPass) {
    const RecordingManifest a = finished();
    const UUID lane = UUID::random();
    // A lane that is behind parks the delivery at the gate, which holds the pass open while
    // further requests come in.
    gate->update(lane, "behind");
    TaskHandle<void> running = spawn(loop, queue.resume(false));
    loop.driveWhile([&] { return gate->parked() == 0; });
    EXPECT_EQ(queue.current(), a.id);
    EXPECT_EQ(stateOf(a.id), QueueState::sending());
    const RecordingManifest b = finished();
    loop.runUntilDone(queue.resume(false));  // returns at once
    loop.runUntilDone(queue.send(b));
    EXPECT_EQ(service.counts["create"], 1);
    gate->update(lane, "live");
    loop.driveWhile([&] { return !running.isDone(); });
    EXPECT_TRUE(complete(a.id));
    EXPECT_TRUE(complete(b.id));  // the same pass took b, which appeared meanwhile
    // b was asked for by both resume and send, yet it was created once.
    EXPECT_EQ(service.counts["create"], 2);
}

TEST_F(UploadQueueTests, ConfirmationsArePacedAndAFailedDeliveryPublishesThemAll) {
    const RecordingManifest a = finished(4);
    const auto& r = a.ranges;
    std::vector<std::map<UUID, std::set<UUID>>> published;
    // Replaces the fixture's counter and keeps a copy of the confirmed ranges as they stood at
    // each change.
    queue.setOnChange([&] { published.push_back(queue.confirmed()); });
    transfer->onUpload = [&](const UUID& id) {
        // The clock moves only here during the pass, so r[0] is confirmed with no time gone since
        // the first publication and has to wait.
        if (id == r[1].id) clock.advance(600ms);
        if (id == r[3].id) transfer->failure = error(ServiceError::rejected(503));
    };
    pass();
    std::vector<std::set<UUID>> seen;
    // Repeated equal sets are folded, so a change that leaves a's confirmations alone does not
    // count.
    for (const auto& p : published)
        if (p.contains(a.id) && (seen.empty() || seen.back() != p.at(a.id))) seen.push_back(p.at(a.id));
    // The first coverage at once; r[1] after 0.6 s brings r[0] with it; r[2] waits; the failure brings it.
    EXPECT_EQ(seen, (std::vector<std::set<UUID>>{{}, {r[0].id, r[1].id}, {r[0].id, r[1].id, r[2].id}}));
    // Both must go: the hook would set the failure again when the retry uploads r[3].
    transfer->failure = nullptr;
    transfer->onUpload = nullptr;
    clock.advance(10s);
    settle();
    EXPECT_TRUE(complete(a.id));
    EXPECT_FALSE(queue.confirmed().contains(a.id));
}

TEST_F(UploadQueueTests, WithoutAContextNothingIsSentButFailuresAreForgotten) {
    const RecordingManifest a = finished();
    const RecordingManifest b = finished();
    creates({400, 400});
    pass();
    EXPECT_EQ(stateOf(a.id), QueueState::failed("http_400"));
    EXPECT_EQ(stateOf(b.id), QueueState::failed("http_400"));
    signedIn = false;
    // Counts from zero, so the single change expected below is the forgetting of both failures
    // together.
    changes = 0;
    pass(true);
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(queue.states().empty());
    loop.runUntilDone(queue.send(a));
    EXPECT_EQ(service.counts["create"], 2);
}

TEST_F(UploadQueueTests, RetryTimersReplaceEachOtherAndResetCancelsThem) {
    finished();
    queue.resumeAfter(5);
    queue.resumeAfter(-5);  // replaces the first: runs on the next turn
    // The clock has not moved, so only a retry that is already due can send this create.
    settle();
    EXPECT_EQ(service.counts["create"], 1);

    const RecordingManifest b = finished();
    queue.resumeAfter(1);
    queue.reset();
    clock.advance(2s);
    settle();
    EXPECT_EQ(service.counts["create"], 1);
    // The reset drops the pending retry but leaves the queue usable, so a direct send still
    // delivers.
    loop.runUntilDone(queue.send(b));
    EXPECT_TRUE(complete(b.id));
    EXPECT_EQ(outcomes.back(), (Seen{b.id, Outcome::Kind::delivered, true}));
}

TEST_F(UploadQueueTests, ARetryTaskOutlivingTheQueueEndsQuietly) {
    finished();
    auto owned = std::make_unique<UploadQueue>(delivery, clock, loop);
    owned->resumeAfter(1);
    // The queue goes while its 1 s retry is still asleep on the loop; moving the clock 2 s lets
    // that sleep end with no queue behind it.
    owned.reset();
    clock.advance(2s);
    settle();
    EXPECT_EQ(service.counts["create"], 0);
}

}  // namespace
}  // namespace orvan
