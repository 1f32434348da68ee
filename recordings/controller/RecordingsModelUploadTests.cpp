// The upload queue's callbacks and the requests to send waiting audio.

#include <gtest/gtest.h>

#include "recordings/controller/testdata/ControllerTestFixture.h"
#include "recordings/service/ServiceError.h"

namespace orvan {
namespace {

using namespace std::chrono_literals;
using testing::ControllerTest;
using Outcome = UploadDelivery::Outcome;

class UploadControllerTest : public ControllerTest {
protected:
    // A finished recording with audio that waits, made `age` ago, in the open store and the list.
    RecordingManifest waitingFor(std::chrono::seconds age) {
        const auto s = model->store();
        RecordingManifest m = saved(s, CaptureState::stopped, true, [&](RecordingManifest& x) {
            x.createdAt = clock.wallNow() - age;
            x.liveCapture = false;
        });
        model->applyManifest(m);
        return m;
    }
    void setActivity(nlohmann::json reply) {
        service.activity = std::move(reply);
        run(model->refreshCaptureActivity());
    }
};

TEST_F(UploadControllerTest, WaitingRecordingsGoOldestFirstAndNeverTheOneBeingCaptured) {
    signIn();
    const RecordingManifest newer = waitingFor(10s);
    const RecordingManifest older = waitingFor(100s);
    RecordingManifest sent = waitingFor(200s);
    for (const AudioRange& r : sent.ranges) sent.durableRangeIDs.insert(r.id);
    ++sent.revision;
    model->applyManifest(sent);
    std::vector<UUID> ids;
    for (const RecordingManifest& m : model->waitingUploads()) ids.push_back(m.id);
    // All its audio is on the service, which has not confirmed it complete: it is asked about, not sent.
    EXPECT_EQ(ids, (std::vector<UUID>{older.id, newer.id}));

    stage().importing(RecordingsModel::ImportProgress{older.id, "call.m4a", 0.5, false});
    EXPECT_EQ(model->waitingUploads().size(), 1u);
    EXPECT_FALSE(audioWaitsOnThisMac(sent));
    RecordingManifest deleted = newer;
    deleted.deletedLocally = true;
    EXPECT_FALSE(audioWaitsOnThisMac(deleted));
}

// A delivered upload never got its completion confirmed, as the waiting list asked for audio still waiting: so
// an imported recording kept its audio here for ever. Then each question was a whole delivery again: an import
// was made and sealed three times under one idempotency key while the service transcribed it. A recording whose
// audio the service holds whole is asked about (its coverage read), never sent again once the service shows the
// upload taken; between two answers that do not confirm it complete it is held back, longer each time.
TEST_F(UploadControllerTest, ADeliveredRecordingIsAskedAboutNotSentAgainUntilTheServiceConfirmsItComplete) {
    signIn();
    stage().networkAllowed(true);
    const UUID server = UUID::random();
    RecordingManifest sent = waitingFor(200s);
    sent.serverRecordingID = server;
    for (const AudioRange& r : sent.ranges) sent.durableRangeIDs.insert(r.id);
    model->store()->save(sent);
    sent = model->store()->load(sent.id);
    model->applyManifest(sent);
    const std::string coverage = "GET /api/v1/recordings/" + server.uppercase() + "/coverage";
    const auto answer = [&](const std::string& phase) {
        nlohmann::json ranges = nlohmann::json::array();
        for (const AudioRange& r : sent.ranges)
            ranges.push_back({{"id", r.id.lowercase()},
                              {"start_sample", r.startSample},
                              {"end_sample", r.endSample},
                              {"sha256", r.sha256},
                              {"durable", true},
                              {"committed", phase == "complete"}});
        service.replies[coverage] = {200, nlohmann::json{{"phase", phase}, {"ranges", ranges}}.dump()};
    };
    const auto waits = [&](const UUID& id) {
        for (const RecordingManifest& m : model->waitingUploads())
            if (m.id == id) return true;
        return false;
    };
    // Asked now, and by the upload passes that fall due meanwhile: every question that starts has its answer.
    const auto asked = [&] {
        run(model->askAboutDelivered());
        drain();
        return service.count(coverage);
    };
    answer("transcribing");
    EXPECT_FALSE(waits(sent.id));
    EXPECT_EQ(asked(), 1);
    for (const std::chrono::seconds wait : {30s, 60s, 120s}) {
        clock.advance(wait - 1s);
        EXPECT_EQ(asked(), 1 + (wait == 30s ? 0 : wait == 60s ? 1 : 2)) << wait.count();
        clock.advance(1s);
        EXPECT_EQ(asked(), 2 + (wait == 30s ? 0 : wait == 60s ? 1 : 2)) << wait.count();
        EXPECT_FALSE(waits(sent.id));
    }
    const std::string held = "upload of recording " + sent.id.lowercase() +
                             " held by the service, its transcript not confirmed yet: asked again in ";
    EXPECT_EQ(loggedWith("asked again"), (std::vector<std::string>{held + "30 s", held + "60 s", held + "120 s",
                                                                   held + "240 s"}));
    EXPECT_EQ(service.count("POST /api/v1/recordings"), 0);  // never made, nor sealed, again
    // A failed delivery changes nothing.
    model->noteUploadOutcome(sent.id, Outcome::failed(std::make_exception_ptr(std::runtime_error("down"))));
    EXPECT_FALSE(waits(sent.id));

    // An answer that shows the upload not taken (not sealed there) sends it again, once: its delivery seals it.
    clock.advance(RecordingsModel::kLongestConfirmationWait);
    answer("uploading");
    asked();
    EXPECT_TRUE(waits(sent.id));
    model->noteUploadOutcome(sent.id, Outcome::delivered(false));
    EXPECT_FALSE(waits(sent.id));

    // Confirmed complete: the receipt is stored, and it is asked about no more.
    clock.advance(RecordingsModel::kLongestConfirmationWait);
    answer("complete");
    const int before = asked();
    EXPECT_TRUE(listed(sent.id)->serverCompletionConfirmed.value_or(false));
    clock.advance(RecordingsModel::kLongestConfirmationWait);
    EXPECT_EQ(asked(), before);
    EXPECT_FALSE(waits(sent.id));
}

TEST_F(UploadControllerTest, AtRestTheUploadPassWakesOnlyWhileARecordingWaitsForIt) {
    signIn();
    stage().networkAllowed(true);
    // Runs the clock's wakes for up to a minute; whether any timer is left armed after them.
    const auto settles = [this] {
        for (Duration passed{}; passed < 60s && clock.nextDue();) {
            const Duration step = std::max(*clock.nextDue(), Duration(1ms));
            clock.advance(step);
            drain();
            passed += step;
        }
        return !clock.nextDue();
    };
    // Nothing waits and nothing is shown: after the tick's last turn the model arms no timer at all.
    EXPECT_TRUE(settles());
    // A recording that waits brings the pass back, at most every 30 s.
    const RecordingManifest m = waitingFor(10s);
    drain();
    ASSERT_TRUE(clock.nextDue());
    EXPECT_LE(*clock.nextDue(), 30s + RecordingsModel::kTickInterval);
    // All its audio is on the service: the pass still comes back to ask for the service's confirmation, also
    // while the recording is held back after a delivery that ended unconfirmed.
    RecordingManifest sent = m;
    for (const AudioRange& r : sent.ranges) sent.durableRangeIDs.insert(r.id);
    sent.serverRecordingID = UUID::random();
    ++sent.revision;
    model->applyManifest(sent);
    model->noteUploadOutcome(sent.id, Outcome::delivered(false));
    EXPECT_FALSE(settles());
    // Once the service confirms it complete the pass sleeps again.
    sent.serverCompletionConfirmed = true;
    ++sent.revision;
    model->applyManifest(sent);
    EXPECT_TRUE(settles());
}

TEST_F(UploadControllerTest, ElapsedTimeLeavesPausesOutAndProgressCountsEachRangeOnce) {
    RecordingManifest m = RecordingManifest::make(UUID::random(), identity, "A", clock.wallNow(), 16000);
    const UUID a = UUID::random(), b = UUID::random(), c = UUID::random();
    m.ranges = {
        {a, 0, 16000, "", std::nullopt}, {b, 48000, 64000, "", std::nullopt}, {c, 64000, 80000, "", std::nullopt}};
    m.gaps = {{16000, 32000, "pause"}, {32000, 48000, "lost"}};
    EXPECT_DOUBLE_EQ(model->elapsedSeconds(m), 4.0);
    m.durableRangeIDs = {a, b};
    model->setUploadProgress({}, {{m.id, {b, c, UUID::random()}}});
    EXPECT_EQ(model->uploadProgress(m), 3);
}

TEST_F(UploadControllerTest, AContextIsHandedOutOnlyForSendingNowAndLapsesWithTheAccess) {
    signIn();
    EXPECT_FALSE(model->uploadContext());  // no network yet
    model->networkPathChanged(true);
    drain();
    const auto context = model->uploadContext();
    ASSERT_TRUE(context);
    EXPECT_EQ(context->first.token, "tok");
    EXPECT_EQ(context->first.identity, identity);
    EXPECT_EQ(context->first.nativeAuthorization, "nat");
    EXPECT_TRUE(context->second());
    model->networkPathChanged(false);
    EXPECT_FALSE(context->second());
    model->networkPathChanged(true);
    EXPECT_TRUE(context->second());

    run(model->signedOut());
    signIn();
    ASSERT_TRUE(model->uploadContext());
    EXPECT_FALSE(context->second());  // the same user, but a new access
}

TEST_F(UploadControllerTest, TheUploadLimitComesFromTheCaptureActivity) {
    signIn();
    const nlohmann::json meeting = {{"id", UUID::random().uppercase()}};
    struct Case {
        nlohmann::json reply;
        std::optional<std::int64_t> limit;  // none: not reached
    };
    const std::vector<Case> cases = {
        {{{"can_record", true}, {"uploads", 5}}, 5},
        {{{"can_record", true}, {"uploads", 4}}, std::nullopt},
        {{{"can_record", true}, {"uploads", 3}, {"active_meeting", meeting}}, 3},
        {{{"can_record", true}, {"uploads", 2}, {"active_meeting", meeting}}, std::nullopt},
        {{{"can_record", true}, {"uploads", 7}, {"upload_limit", 10}, {"active_meeting", meeting}}, std::nullopt},
        {{{"can_record", true}}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply.dump());
        service.activity = c.reply;
        const auto reached = run(model->uploadLimitReached());
        EXPECT_EQ(reached ? reached->limit : std::nullopt, c.limit);
    }
}

TEST_F(UploadControllerTest, UploadOutcomesBecomeNoticesOrEndTheAccess) {
    signIn();
    const auto limit = std::make_exception_ptr(UploadQueue::UploadLimitReached(5, 5));
    const auto refused = std::make_exception_ptr(ServiceError::usageLimitReached());
    struct Case {
        Outcome outcome;
        bool asked;
        std::optional<std::string> notice;
    };
    const std::vector<Case> cases = {
        {Outcome::delivered(false), true, std::nullopt},
        {Outcome::delivered(true), false,
         "No credit left \u2014 add credit in your Orvan Account. The audio stays on this computer until the "
         "transcript is confirmed."},
        {Outcome::failed(limit), true,
         "Upload limit reached: five recordings at a time, or three alongside a live meeting. This one is saved on "
         "this computer and goes when an upload finishes."},
        {Outcome::failed(limit), false, std::nullopt},
        {Outcome::failed(refused), true,
         "This month's audio limit is reached. Review your monthly limits in your Orvan Account."},
        {Outcome::of(Outcome::Kind::insufficientCredit), false,
         "No credit left \u2014 add credit in your Orvan Account. The audio stays on this computer."},
        {Outcome::of(Outcome::Kind::seatRequired), false,
         "Your team seat is read-only. Ask your team admin for a seat. The audio stays on this computer."},
        {Outcome::of(Outcome::Kind::interrupted), true, std::nullopt},
    };
    for (const Case& c : cases) {
        model->setNotice(std::nullopt);
        run(model->handleUploadOutcome(c.outcome, c.asked));
        EXPECT_EQ(model->notice().get(), c.notice);
    }
    run(model->handleUploadOutcome(Outcome::of(Outcome::Kind::unauthorized), false));
    drain();
    EXPECT_FALSE(model->token());
    EXPECT_EQ(model->notice().get(),
              "Access ended. Audio waiting to upload stays on this computer, locked to its account.");
}

TEST_F(UploadControllerTest, SendingNowSaysWhyItCannot) {
    run(model->sendAudio(std::nullopt));
    EXPECT_EQ(model->notice().get(), "Connect to check your account.");
    signIn();
    run(model->sendAudio(std::nullopt));
    EXPECT_EQ(model->notice().get(), "Waiting for a connection. The audio stays on this computer.");
    model->networkPathChanged(true);
    drain();
    model->setNotice(std::nullopt);
    run(model->sendAudio(UUID::random()));  // not listed: nothing to say
    EXPECT_EQ(model->notice().get(), std::nullopt);
    RecordingManifest done = saved(model->store(), CaptureState::stopped, true, [](RecordingManifest& m) {
        m.liveCapture = false;
        m.serverCompletionConfirmed = true;
    });
    for (const AudioRange& r : done.ranges) done.durableRangeIDs.insert(r.id);
    model->applyManifest(done);
    run(model->sendAudio(done.id));
    EXPECT_EQ(model->notice().get(), "Nothing of this recording waits on this computer: the server has all its audio.");
}

TEST_F(UploadControllerTest, RetryAllClearsTheLiveErrorsOfWaitingLiveRecordingsThenResumesTheQueue) {
    signIn();
    auto live = [&](bool delivered) {
        RecordingManifest m = saved(model->store(), CaptureState::stopped, true, [](RecordingManifest& x) {
            x.liveCapture = true;
            x.liveError = "lane_closed";
        });
        if (delivered) {
            for (const AudioRange& r : m.ranges) m.durableRangeIDs.insert(r.id);
            model->store()->save(m);
        }
        model->applyManifest(m);
        return m;
    };
    const RecordingManifest waiting = live(false);
    const RecordingManifest delivered = live(true);
    const RecordingManifest local = waitingFor(5s);
    run(model->retryAllUploads());
    EXPECT_EQ(listed(waiting.id)->liveError, std::nullopt);
    EXPECT_EQ(model->store()->load(waiting.id).liveError, std::nullopt);
    EXPECT_EQ(listed(delivered.id)->liveError, "lane_closed");  // nothing of it waits: untouched
    EXPECT_EQ(model->store()->load(delivered.id).liveError, "lane_closed");
    EXPECT_TRUE(audioWaitsOnThisMac(*listed(local.id)));
    // The queue's road says why it cannot go on yet.
    EXPECT_EQ(model->notice().get(), "Waiting for a connection. The audio stays on this computer.");
}

}  // namespace
}  // namespace orvan

namespace orvan {
namespace {

class DeletingControllerTest : public testing::ControllerTest {};

TEST_F(DeletingControllerTest, DeletingHereKeepsWhatTheServiceConfirmedAndNeverTheRunningCapture) {
    signIn();
    RecordingManifest confirmed = saved(model->store(), CaptureState::stopped, true,
                                        [](RecordingManifest& m) { m.serverCompletionConfirmed = true; });
    // Every range of it delivered.
    for (const AudioRange& r : confirmed.ranges) {
        confirmed.durableRangeIDs.insert(r.id);
        confirmed.committedRangeIDs.insert(r.id);
    }
    confirmed.totalSamples = confirmed.endSample();
    confirmed.serverRecordingID = UUID::random();
    model->store()->save(confirmed);
    const RecordingManifest waiting = saved(model->store(), CaptureState::stopped, true);
    model->applyManifest(confirmed);
    model->applyManifest(waiting);

    EXPECT_TRUE(run(model->deleteRecording(confirmed.id, true)));
    drain();
    EXPECT_TRUE(listed(confirmed.id)->localAudioRemoved);

    EXPECT_TRUE(run(model->deleteRecording(waiting.id, true)));
    drain();
    const RecordingManifest deleted = *listed(waiting.id);
    EXPECT_TRUE(deleted.deletedLocally);
    EXPECT_EQ(deleted.lastError, "Local pending audio deleted. Existing server text was not deleted.");
    EXPECT_FALSE(audioWaitsOnThisMac(deleted));
    EXPECT_FALSE(run(model->deleteRecording(UUID::random(), false)));

    run(model->startRecording("Now", {SourceKind::microphone}, false, false, std::nullopt, std::nullopt));
    drain();
    EXPECT_FALSE(run(model->deleteRecording(*model->activeID().get(), false)));
}

TEST_F(DeletingControllerTest, TheDeletedOnServerSetIsWrittenThroughAndQueuingNeedsAStoppedRecording) {
    signIn();
    const UUID a = UUID::random();
    model->markDeletedOnServer(a, true);
    model->markDeletedOnServer(a, true);
    EXPECT_EQ(defaults->stringArray("orvan.recordings.deletedOnServer"), std::vector<std::string>{a.uppercase()});
    model->markDeletedOnServer(UUID::random(), false);
    EXPECT_EQ(defaults->stringArray("orvan.recordings.deletedOnServer"), std::vector<std::string>{a.uppercase()});
    EXPECT_EQ(makeModel()->deletedOnServer().get(), std::set<UUID>{a});

    const RecordingManifest offline =
        saved(model->store(), CaptureState::stopped, true, [](RecordingManifest& m) { m.recordedOffline = true; });
    const RecordingManifest running = saved(model->store(), CaptureState::recording, true);
    model->applyManifest(offline);
    model->applyManifest(running);
    run(model->queueForTranscription(running.id));
    EXPECT_EQ(listed(running.id)->queuedForTranscription, std::nullopt);
    run(model->queueForTranscription(offline.id));  // the network is not allowed: queued, not sent
    EXPECT_EQ(listed(offline.id)->queuedForTranscription, true);
    EXPECT_EQ(service.count("POST /api/v1/recordings"), 0);
    run(model->removeFromQueue(offline.id));
    EXPECT_EQ(listed(offline.id)->queuedForTranscription, std::nullopt);
}

}  // namespace
}  // namespace orvan
