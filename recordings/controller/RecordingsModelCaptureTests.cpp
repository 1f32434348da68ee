// Starting, pausing and finishing captures, their stops and notices, the live lane hooks and the tick.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

#include "base/async/Sleep.h"
#include "recordings/controller/RecordingsTexts.h"
#include "recordings/controller/testdata/ControllerTestFixture.h"
#include "recordings/live/LiveStreaming.h"
#include "recordings/service/ServiceError.h"

namespace orvan {
namespace {

using namespace std::chrono_literals;
using testing::ControllerTest;
using Kind = RecordOfflineOffer::Kind;

// Drives the model through whole captures with a scripted service, sources fed by hand and a clock
// the test moves, then checks what was published, stored and requested. start() carries a start to
// its end and drains the loop; feed() supplies samples, from which the engine stores ranges. Where
// live capture is wanted, liveTranscription is set before signIn(). Tests about account changes
// derive from StartHeldAt: it holds a start at one of its waits, changes the account there and
// lets the start go on. Later tests cover finishing, the reasons for a stop, sleep, live text and
// the notices.
class CaptureControllerTest : public ControllerTest {
protected:
    // Work the start leaves queued is drained too, so the next line of a test sees the settled
    // state. A start that waits on the clock needs startInBackground instead, because the test has
    // to move the time while it waits.
    void start(std::optional<std::string> title = "Standup", bool offline = false, bool tryLive = false,
               std::vector<SourceKind> kinds = {SourceKind::microphone}) {
        run(model->startRecording(std::move(title), std::move(kinds), offline, tryLive, std::nullopt, std::nullopt));
        drain();
    }
    // A start left running on the loop, and a microphone prompt that the person answers a second later.
    TaskHandle<void> startInBackground(std::string title) {
        return spawn(loop, model->startRecording(std::move(title), {SourceKind::microphone}, false, false, std::nullopt,
                                                 std::nullopt));
    }
    void answerThePromptASecondLater() {
        // A coroutine lambda keeps its captures in the lambda object, not in its frame, so prompt
        // has to stay set until the answer has come. The clock's address is taken by value because
        // the lambda outlives this call.
        Clock* c = &clock;
        prompt = [c]() -> Task<bool> {
            co_await sleepFor(*c, 1s);
            co_return true;
        };
    }
    // Needs an active recording: the optional is dereferenced unchecked. Tests assert activeID()
    // first where a start could have failed.
    RecordingManifest active() { return *model->activeRecording(); }
    // Signed in, and a local capture running with its first second stored (two ranges).
    UUID signedInRecordingASecond() {
        signIn();
        start();
        const UUID id = *model->activeID().get();
        feed(16000);
        return id;
    }
    std::optional<Kind> offer() const {
        // Reduces the offer to its kind, so a test can compare it with one value or with nullopt
        // for no offer.
        const auto& o = model->offerRecordOffline().get();
        return o ? std::optional<Kind>(o->reason.kind) : std::nullopt;
    }
    // Offline: the store of the remembered identity is open, the service cannot be reached.
    void signInOffline() {
        // The store, the remembered identity and the failing service all have to be in place
        // before signIn(), which is when the access check runs into them.
        saved(storeOf(identity), CaptureState::stopped, true);
        remember(identity);
        service.http->fail(HTTPError(HTTPError::Kind::network, "offline"));
        signIn();
        // A failed ASSERT returns from this helper alone; the test that called it goes on.
        ASSERT_TRUE(model->canWorkOffline());
    }
};

// With live off the start takes the local path: it asks for the capture activity and creates
// nothing on the service. Local ranges are 8000 samples long, so the 16000 fed make two.
TEST_F(CaptureControllerTest, ALocalStartCapturesHalfSecondRangesWithoutTheService) {
    signIn();
    ASSERT_FALSE(model->liveAvailable().get());
    const auto before = service.http->requestCount();
    start();
    ASSERT_TRUE(model->activeID().get());
    EXPECT_EQ(service.http->requestCount(), before + 1);  // only the capture activity
    EXPECT_EQ(service.count("GET /api/v1/capture-activity"), 1);
    feed(16000);
    const RecordingManifest m = active();
    EXPECT_EQ(m.title, "Standup");
    EXPECT_EQ(m.liveCapture, false);
    EXPECT_EQ(m.recordedOffline, std::nullopt);
    // An ASSERT and not an EXPECT, because the next line indexes into the ranges.
    ASSERT_EQ(m.ranges.size(), 2u);
    EXPECT_EQ(m.ranges[0].sampleCount(), 8000);
    EXPECT_EQ(model->activeSources().get(), std::vector<SourceKind>{SourceKind::microphone});
    EXPECT_TRUE(model->telemetry().get());
    EXPECT_FALSE(model->startingRecording().get());
    EXPECT_TRUE(recordingIndicator.isRecording());

    EXPECT_TRUE(run(model->finishRecording()));
    drain();
    EXPECT_FALSE(model->activeID().get() || model->telemetry().get() || recordingIndicator.isRecording());
    EXPECT_EQ(listed(m.id)->capture, CaptureState::stopped);
    // Asked of the store and not of the model's list, so this covers what was written.
    EXPECT_EQ(storeOf(identity)->load(m.id).ranges.size(), 2u);
    EXPECT_FALSE(run(model->finishRecording()));  // nothing runs any more
}

// The same situation started two ways. A plain start ends in an offer that carries its title and
// leaves nothing running; an offline start records without a single request.
TEST_F(CaptureControllerTest, WithoutAGrantTheStartOffersThisComputerAndAnOfflineStartRecordsHere) {
    signInOffline();
    const auto before = service.http->requestCount();
    start("Call");
    EXPECT_EQ(offer(), Kind::offline);
    EXPECT_EQ(model->offerRecordOffline().get()->title, "Call");
    EXPECT_FALSE(model->startingRecording().get() || model->activeID().get());

    // No title is given, so the name is built from the kind of recording and its start time.
    start(std::nullopt, true);
    ASSERT_TRUE(model->activeID().get());
    EXPECT_EQ(service.http->requestCount(), before);  // nothing asked of the service
    const RecordingManifest m = active();
    EXPECT_EQ(m.recordedOffline, true);
    EXPECT_EQ(m.liveCapture, false);
    EXPECT_EQ(m.title, "Offline recording \u00b7 " + abbreviatedDateTime(clock.wallNow(), "en_US"));
    // The start that succeeded withdrew the offer left by the one before it.
    EXPECT_EQ(offer(), std::nullopt);
}

// Goes through the outcomes of a live start in turn: no network path, a service that answers with
// an error, one that cannot be reached, and at last a recording that streams.
TEST_F(CaptureControllerTest, ALiveStartCreatesTheRecordingAndStreamsItOrOffersWhatItCanDo) {
    service.liveTranscription = true;
    signIn();
    ASSERT_TRUE(model->liveAvailable().get());
    start();
    EXPECT_EQ(offer(), Kind::noConnection);
    // The network path is checked before the recording is created, so the service has seen no such
    // request yet.
    EXPECT_EQ(service.count("POST /api/v1/recordings"), 0);

    // A 503 is still an answer and the path is now present, so startFailure gives a notice. An
    // offer to record here would need an HTTPError or a missing path.
    service.createStatus = 503;
    model->networkPathChanged(true);
    start();
    EXPECT_FALSE(model->activeID().get());
    EXPECT_EQ(model->notice().get(), "That didn't finish. The audio saved here is kept; try again.");
    EXPECT_TRUE(model->recordings()->empty());  // nothing was captured, nothing is left here

    service.createUnreachable = true;
    // Cleared so that the offer checked next can only come from the start below.
    stage().offerRecordOffline(std::nullopt);
    start();
    EXPECT_EQ(offer(), Kind::unreachable);
    // The start answered with 503 and the one that got no answer both came as far as this request;
    // the first start did not.
    EXPECT_EQ(service.count("POST /api/v1/recordings"), 2);

    service.createUnreachable = false;
    service.createStatus = 200;
    // The path is reported missing again, so it is the "try live" argument that carries this start
    // past the offer.
    model->networkPathChanged(false);
    start("Planning", false, true);  // the answer "try live" to a no-connection offer
    ASSERT_TRUE(model->activeID().get());
    const RecordingManifest m = active();
    EXPECT_EQ(m.liveCapture, true);
    EXPECT_EQ(m.serverRecordingID, UUID::parse(service.serverID));
    EXPECT_EQ(m.writerEpoch, 3);
    EXPECT_TRUE(model->liveStreaming()->isStreaming(m.id));
    feed(16000);
    // Live ranges are 16000 samples long, twice the local length, so the same second of audio
    // makes one range here.
    ASSERT_EQ(active().ranges.size(), 1u);
    EXPECT_EQ(active().ranges[0].sampleCount(), 16000);
    EXPECT_TRUE(run(model->finishRecording()));
    drain();
    EXPECT_FALSE(model->liveStreaming()->isStreaming(m.id));
}

// The first start waits in the microphone prompt with startingRecording set. The second returns at
// its first check, before anything is asked, which is why it is done although the clock has not
// moved.
TEST_F(CaptureControllerTest, ASecondStartWhileTheFirstIsStillStartingChangesNothing) {
    service.liveTranscription = true;
    model->networkPathChanged(true);
    signIn();
    answerThePromptASecondLater();
    auto first = startInBackground("Call");
    drain();
    ASSERT_TRUE(model->startingRecording().get());
    auto second = startInBackground("Again");
    drain();
    EXPECT_TRUE(second.isDone());  // turned away at once
    clock.advance(1s);
    drain();
    EXPECT_TRUE(first.isDone());
    ASSERT_TRUE(model->activeID().get());
    EXPECT_EQ(active().title, "Call");
    // One recording on the service and one in the store: the second start left no trace in either.
    EXPECT_EQ(service.count("POST /api/v1/recordings"), 1);
    EXPECT_EQ(model->store()->list().size(), 1u);
    // Being turned away for this reason gives no notice, unlike the other refusals.
    EXPECT_EQ(model->notice().get(), std::nullopt);
    EXPECT_FALSE(model->startingRecording().get());
}

// A start asked during an opening has to wait for it and then use the store it ends with. Two
// gates cut the opening in two, so a start that did not wait would have time to get in between and
// record into the wrong store.
TEST_F(CaptureControllerTest, AStartDuringASlowOpeningRecordsIntoTheStoreTheOpeningEndsWith) {
    service.liveTranscription = true;
    model->networkPathChanged(true);
    const RecordingManifest earlier = saved(storeOf(identity), CaptureState::stopped, true);
    remember(identity);
    signIn();
    ASSERT_TRUE(model->hasValidGrant());

    // The next opening reads the store behind the first gate and goes on behind the second: a long reading, then a
    // storage queue still busy (as with many long recordings to reconcile).
    Gate reading, configuring;
    reading.hold(*model->capture(), model->store());
    auto opening = spawn(loop, model->applyGrant(*model->grant().get(), "tok"));
    turn([&] { return *reading.reached && model->loading(); });
    ASSERT_TRUE(model->loading());
    // Placed while the first gate still holds, so that it stands behind the read and catches the
    // opening's next piece of storage work.
    configuring.hold(*model->capture(), model->store());
    auto starting = spawn(loop, model->startRecording("Standup", {SourceKind::microphone}, false, false, std::nullopt,
                                                      std::nullopt));
    loop.runUntilIdle();
    // The read may now finish, but the opening is not over: the second gate holds it, and the
    // start has to keep waiting.
    reading.letGo();
    turn([&] { return configuring.reached->load(); });
    turn({}, 200);  // what the start does meanwhile, off the loop too
    configuring.letGo();
    drain();

    ASSERT_TRUE(opening.isDone() && starting.isDone());
    ASSERT_TRUE(model->activeID().get()) << model->notice().get().value_or("");
    const UUID id = *model->activeID().get();
    EXPECT_TRUE(listed(id));
    EXPECT_TRUE(listed(earlier.id));
    feed(16000);
    // The capture engine writes through the store the controller ended with (before anything else reads it).
    // (It answers only while no storage work is queued, and other work may be.)
    std::shared_ptr<const RecordingManifest> known = model->capture()->settledManifest(id);
    // Asked again after each drain, with the rounds limited so that a manifest that does not
    // settle fails the test and does not hang it.
    for (int round = 0; round < 50 && !known; ++round) {
        drain();
        known = model->capture()->settledManifest(id);
    }
    ASSERT_TRUE(known);
    const std::vector<AudioRange> stored = model->store()->load(id).ranges;  // a live capture's ranges are 1 s long
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].sampleCount(), 16000);
    // The model's list and the engine's own manifest both have to match what was read from the
    // store; a difference would mean that one of them follows another store.
    EXPECT_EQ(listed(id)->ranges, stored);
    EXPECT_EQ(known->ranges, stored);
    EXPECT_TRUE(run(model->finishRecording()));
    drain();
    EXPECT_EQ(storeOf(identity)->load(id).capture, CaptureState::stopped);
}

// Applying the grant again reads the store's list while the capture goes on writing. That list can
// be older than what is stored next, and publishing it would take ranges away again. A second of
// local audio is two ranges, so there are 2 before the check and 4 after it.
TEST_F(CaptureControllerTest, TheAccessCheckAppliedAgainDuringACaptureKeepsItsStoreAndPublishesNoOlderList) {
    const UUID id = signedInRecordingASecond();
    const std::shared_ptr<RecordingStore> store = model->store();
    ASSERT_EQ(active().ranges.size(), 2u);

    // The check's reading of the store waits behind the gate, and the capture's next second is stored after it.
    Gate held;
    held.hold(*model->capture(), store);
    auto again = spawn(loop, model->applyGrant(*model->grant().get(), "tok"));
    turn([&] { return held.reached->load() && model->loading(); });
    feed(16000, false);
    held.letGo();
    drain();
    ASSERT_TRUE(again.isDone());

    // Pointers are compared: the store object itself has to be kept, not reopened on the same
    // folder.
    EXPECT_EQ(model->store(), store);
    EXPECT_EQ(model->activeID().get(), id);
    const std::vector<AudioRange> stored = store->load(id).ranges;
    ASSERT_EQ(stored.size(), 4u);
    EXPECT_EQ(listed(id)->ranges, stored);
    const std::shared_ptr<const RecordingManifest> known = model->capture()->settledManifest(id);
    ASSERT_TRUE(known);
    EXPECT_EQ(known->ranges, stored);
    EXPECT_TRUE(run(model->finishRecording()));
    drain();
    const RecordingManifest finished = storeOf(identity)->load(id);
    EXPECT_EQ(finished.capture, CaptureState::stopped);
    EXPECT_EQ(finished.ranges, stored);
    EXPECT_EQ(listed(id)->capture, CaptureState::stopped);
}

// The access check moves the model to a store in another folder, so the capture has to be finished
// in the store it was writing to. The test keeps that store in a variable, since the model no
// longer gives it afterwards.
TEST_F(CaptureControllerTest, TheAccessCheckFindingAnotherFolderForTheIdentityEndsTheCaptureInItsOwnStore) {
    const UUID id = signedInRecordingASecond();
    const std::shared_ptr<RecordingStore> store = model->store();
    // The key is gone (its secret store was reset): the next opening makes a new one, and a folder of its own.
    keychain->remove(keyName(identity));
    run(model->validateAccess());
    drain();

    EXPECT_FALSE(model->activeID().get());
    ASSERT_TRUE(model->store());
    EXPECT_NE(model->store()->root(), store->root());
    const RecordingManifest finished = store->load(id);
    EXPECT_EQ(finished.capture, CaptureState::stopped);
    EXPECT_EQ(finished.ranges.size(), 2u);
}

// Where a start is when the access check answers as another person.
enum class SwitchPoint { captureActivity, microphonePrompt, liveCreate, engineStart };

// A start held at a point of its way, so that the account can change under it.
class StartHeldAt : public CaptureControllerTest {
protected:
    // Chosen by the derived fixture. hold(), held() and letGo() all ask it, so it has to give the
    // same answer throughout a test.
    virtual SwitchPoint point() const = 0;
    // The first request whose address holds `part` (and whose method is `method`) is answered a second later.
    static Task<void> aSecondLaterFor(Clock& clock, bool wait) {
        // Without the wait this finishes at once, so the other requests pass undelayed.
        if (wait) co_await sleepFor(clock, 1s);
    }
    void delayRequestTo(std::string method, std::string part) {
        Clock* c = &clock;
        // exchange(true) returns false the first time and true from then on, which limits the
        // delay to one request. It stands last in the condition, so a request that does not match
        // leaves it unused. The shared pointer lets copies of the lambda use the same flag.
        auto delayed = std::make_shared<std::atomic<bool>>(false);
        service.http->setBeforeAnswer([c, method, part, delayed](const HTTPRequest& r) {
            const bool first = r.method == method && r.url.find(part) != std::string::npos && !delayed->exchange(true);
            return aSecondLaterFor(*c, first);
        });
    }
    // Searches the requests made, not the answers given, so it is already true while the answer is
    // still being delayed.
    bool requested(const std::string& method, const std::string& part) const {
        for (const HTTPRequest& r : service.http->requests())
            if (r.method == method && r.url.find(part) != std::string::npos) return true;
        return false;
    }
    // Holds the start at the point; true once it waits there.
    void hold() {
        // Has to run before the start is spawned. The activity request, the prompt and the create
        // request wait a second on the clock, the engine's start waits at a gate, and letGo() has
        // to release whichever was set.
        switch (point()) {
            case SwitchPoint::captureActivity: delayRequestTo("GET", "capture-activity"); break;
            case SwitchPoint::microphonePrompt: {
                Clock* c = &clock;
                bool* asked = &prompted;
                prompt = [c, asked]() -> Task<bool> {
                    *asked = true;
                    co_await sleepFor(*c, 1s);
                    co_return true;
                };
                break;
            }
            case SwitchPoint::liveCreate: delayRequestTo("POST", "/api/v1/recordings"); break;
            case SwitchPoint::engineStart: engine.hold(*model->capture(), model->store()); break;
        }
    }
    bool held() const {
        switch (point()) {
            case SwitchPoint::captureActivity: return requested("GET", "capture-activity");
            case SwitchPoint::microphonePrompt: return prompted;
            case SwitchPoint::liveCreate: return requested("POST", "/api/v1/recordings");
            // The gate alone would not be enough, since other storage work can reach it too. A
            // source in the list shows that the start has come as far as making it.
            case SwitchPoint::engineStart: return engine.reached->load() && sources.size() == 1;
        }
        return false;
    }
    // The second is the length of the waits set up in hold(), so one advance ends whichever of
    // them was chosen.
    void letGo() {
        if (point() == SwitchPoint::engineStart) engine.letGo();
        else clock.advance(1s);
    }
    // Starts "Mine", holds it at the point, runs `change` while it waits there, then lets it go.
    template <class Change>
    void changeUnderAStart(Change change) {
        hold();
        auto starting = spawn(
            loop, model->startRecording("Mine", {SourceKind::microphone}, false, false, std::nullopt, std::nullopt));
        // Gives the start turns until it has reached the point; the assertion after it stops the
        // helper when that did not happen, as the change would then test nothing.
        turn([&] { return held(); });
        ASSERT_TRUE(held());
        turn({}, 100);  // the start goes as far as it can
        // Spawned and not run to its end: a change of account waits for an engine start under way,
        // and that start is held until letGo() below. Running it here could wait for ever.
        auto changing = spawn(loop, change());
        // The change goes as far as it can while the start is still held, so the two really
        // overlap.
        turn({}, 300);
        letGo();
        drain();
        ASSERT_TRUE(starting.isDone() && changing.isDone());
        // Nothing of the start runs on.
        EXPECT_FALSE(model->activeID().get());
        EXPECT_FALSE(model->startingRecording().get());
        // The engine is asked as well as the model, since a capture could run on there after the
        // model had dropped it.
        EXPECT_FALSE(model->capture()->isCapturing());
        EXPECT_FALSE(recordingIndicator.isRecording());
    }
    // The next start, with nothing held, records into the store now in force and finishes there.
    void theNextStartRecords(std::string title) {
        // The hooks of the held start are taken away first, or this start could be delayed as
        // well. The sources are cleared so that the list holds the new capture's alone.
        service.http->setBeforeAnswer(nullptr);
        prompt = nullptr;
        sources.clear();
        start(std::move(title));
        ASSERT_TRUE(model->activeID().get()) << model->notice().get().value_or("");
        const UUID id = *model->activeID().get();
        feed(16000);
        EXPECT_TRUE(run(model->finishRecording()));
        drain();
        EXPECT_FALSE(model->activeID().get());
        const RecordingManifest recorded = model->store()->load(id);
        EXPECT_EQ(recorded.capture, CaptureState::stopped);
        EXPECT_FALSE(recorded.ranges.empty());
    }
    // Set by the prompt itself: waiting there shows neither in the requests nor at the gate.
    bool prompted = false;
    Gate engine;
};

// Takes the point from the test's parameter, so one test body covers each place where a start can
// be caught.
class AccountSwitchDuringAStart : public StartHeldAt, public ::testing::WithParamInterface<SwitchPoint> {
protected:
    SwitchPoint point() const override { return GetParam(); }
};

// Another person's access arrives while the first person's start is held. The start must end
// without a capture, the list must be the second person's, and a new start must record into the
// second person's store.
TEST_P(AccountSwitchDuringAStart, LeavesNoCaptureBehindAndTheNextStartRecordsForTheNewAccount) {
    const Identity other{"user-2", "workspace-2"};
    // The create request is sent by a live start only, so live is switched on for that point; the
    // others go through a local start.
    service.liveTranscription = point() == SwitchPoint::liveCreate;
    model->networkPathChanged(true);
    signIn();
    ASSERT_EQ(model->store()->ownerIdentity(), identity);
    // Saved before the change, so that the new account has a recording to show and the list can be
    // told from an empty one.
    const RecordingManifest theirs = saved(storeOf(other), CaptureState::stopped, true);

    // Only the service's answers change; the model learns of the other person through its own
    // access check.
    changeUnderAStart([&] {
        service.userID = other.userID;
        service.workspaceID = other.workspaceID;
        return model->validateAccess();
    });

    // The second person's recordings are shown, and the second person records into their own store.
    ASSERT_TRUE(model->grant().get());
    EXPECT_EQ(model->grant().get()->identity, other);
    EXPECT_EQ(model->store()->ownerIdentity(), other);
    ASSERT_EQ(model->recordings()->size(), 1u);
    EXPECT_EQ(model->recordings()->front().id, theirs.id);
    // A capture that got as far as the first person's store must not be left running there. Where
    // the start was held earlier, this list is empty and the loop checks nothing.
    for (const RecordingManifest& m : storeOf(identity)->list()) EXPECT_EQ(m.capture, CaptureState::stopped);
    theNextStartRecords("Theirs");
    EXPECT_EQ(model->store()->ownerIdentity(), other);
}

// The result becomes part of the test's name, so it has to be unique within the suite and made of
// letters, digits or underscores.
std::string switchPointName(const ::testing::TestParamInfo<SwitchPoint>& info) {
    switch (info.param) {
        case SwitchPoint::captureActivity: return "captureActivity";
        case SwitchPoint::microphonePrompt: return "microphonePrompt";
        case SwitchPoint::liveCreate: return "liveCreate";
        case SwitchPoint::engineStart: return "engineStart";
    }
    return "unknown";
}

// Four values give four runs, each with a fixture of its own.
INSTANTIATE_TEST_SUITE_P(Points, AccountSwitchDuringAStart,
                         ::testing::Values(SwitchPoint::captureActivity, SwitchPoint::microphonePrompt,
                                           SwitchPoint::liveCreate, SwitchPoint::engineStart),
                         switchPointName);

// The same person's account changes under a start: signed out and in again with the same token, a new token, or
// another folder for the identity (its key was made again). Whatever the start had asked stands for an account
// that is no longer the one in force: nothing of it records, and the next start records for the account now.
enum class SameIdentityChange { signedInAgain, tokenReplaced, anotherFolder };

// The parameter is a pair: where the start is held, and what happens to the account there.
class SameIdentityChangeDuringAStart : public StartHeldAt,
                                       public ::testing::WithParamInterface<std::tuple<SwitchPoint, SameIdentityChange>> {
protected:
    SwitchPoint point() const override { return std::get<0>(GetParam()); }
    SameIdentityChange change() const { return std::get<1>(GetParam()); }
    // A coroutine, because two of the changes have to be awaited. It runs while the start is held,
    // so it must not depend on the start going on.
    Task<void> changeAccount() {
        switch (change()) {
            case SameIdentityChange::signedInAgain:
                // Signing out and in with the same identity and token leaves both equal to what
                // the start noted. Comparing them alone would not show that the account was left
                // in between.
                co_await model->signedOut();
                remember(identity);
                model->useSession("tok", "device-1");
                break;
            case SameIdentityChange::tokenReplaced: model->useSession("tok-2", "device-1"); break;
            case SameIdentityChange::anotherFolder:
                // Removing the key before the access check is what makes the next opening use
                // another folder.
                keychain->remove(keyName(identity));
                co_await model->validateAccess();
                break;
        }
    }
};

TEST_P(SameIdentityChangeDuringAStart, LeavesNoCaptureBehindAndTheNextStartRecords) {
    service.liveTranscription = point() == SwitchPoint::liveCreate;
    model->networkPathChanged(true);
    saved(storeOf(identity), CaptureState::stopped, true);  // sealed with its key: a new key gets another folder
    signIn();
    // Kept from before the change, since the model may hold another store afterwards.
    const std::shared_ptr<RecordingStore> before = model->store();
    changeUnderAStart([&] { return changeAccount(); });
    // Looks into the store the start was asked for. The recording saved at the beginning is in
    // this list too, so the loop has at least one to check.
    for (const RecordingManifest& m : before->list()) EXPECT_NE(m.capture, CaptureState::recording) << m.title;
    ASSERT_TRUE(model->store());
    ASSERT_TRUE(model->hasValidGrant());
    theNextStartRecords("Next");
}

// Joins both names, as in "liveCreateTokenReplaced" for a held create request under a new token.
// The capital letter shows where the second part begins.
std::string sameIdentityChangeName(const ::testing::TestParamInfo<std::tuple<SwitchPoint, SameIdentityChange>>& info) {
    const char* change = "";
    switch (std::get<1>(info.param)) {
        case SameIdentityChange::signedInAgain: change = "SignedInAgain"; break;
        case SameIdentityChange::tokenReplaced: change = "TokenReplaced"; break;
        case SameIdentityChange::anotherFolder: change = "AnotherFolder"; break;
    }
    return switchPointName(::testing::TestParamInfo<SwitchPoint>(std::get<0>(info.param), info.index)) + change;
}

// Combine pairs each of the 4 points with each of the 3 changes: 12 runs.
INSTANTIATE_TEST_SUITE_P(PointsAndChanges, SameIdentityChangeDuringAStart,
                         ::testing::Combine(::testing::Values(SwitchPoint::captureActivity,
                                                              SwitchPoint::microphonePrompt, SwitchPoint::liveCreate,
                                                              SwitchPoint::engineStart),
                                            ::testing::Values(SameIdentityChange::signedInAgain,
                                                              SameIdentityChange::tokenReplaced,
                                                              SameIdentityChange::anotherFolder)),
                         sameIdentityChangeName);

// While the account changes (here: another person's grant, which has just emptied the list and goes on to open
// that person's store), a start is refused at once: it asks nothing and waits for nothing.
TEST_F(CaptureControllerTest, AStartAskedWhileTheAccountChangesIsRefusedAtOnce) {
    saved(storeOf(identity), CaptureState::stopped, true);
    signIn();
    ASSERT_FALSE(model->recordings()->empty());
    const Identity other{"user-2", "workspace-2"};
    service.userID = other.userID;
    service.workspaceID = other.workspaceID;
    std::optional<TaskHandle<void>> starting;
    int asked = -1;
    // The emptied list marks the middle of the change, and the start is asked from right there.
    // The check of starting keeps it to one. The number of requests is taken just before it, so a
    // later difference would come from the start asking the service.
    const Observable::Subscription emptied = model->recordings().observe([&] {
        if (!model->recordings()->empty() || starting) return;
        asked = service.count("GET /api/v1/capture-activity");
        starting = spawn(
            loop, model->startRecording("Now", {SourceKind::microphone}, false, false, std::nullopt, std::nullopt));
    });
    run(model->validateAccess());
    ASSERT_TRUE(starting);
    // Checked before drain(), which would also finish a start that had waited for the change.
    EXPECT_TRUE(starting->isDone()) << "the start waited for the change";
    drain();
    EXPECT_EQ(service.count("GET /api/v1/capture-activity"), asked);
    EXPECT_FALSE(model->startingRecording().get());
    EXPECT_FALSE(model->activeID().get());
    EXPECT_EQ(model->grant().get()->identity, other);
}

// An import can stand in the way at two moments. One already running is found before the service
// is asked, so there is no request; one begun during the prompt is found by the check after the
// waits, when one request has been made.
TEST_F(CaptureControllerTest, AStartWhileAnImportRunsIsRefused) {
    signIn();
    const RecordingsModel::ImportProgress progress{UUID::random(), "call.m4a", 0.3, false};
    struct Case {
        const char* name;
        bool duringPrompt;     // the import begins while the microphone prompt is open
        int activityRequests;  // an import found at once asks the service nothing
    };
    for (const Case& c : {Case{"an import already running", false, 0}, Case{"an import begun meanwhile", true, 1}}) {
        SCOPED_TRACE(c.name);
        // Both cases end in the same text, so without this the second could pass on the notice
        // left by the first.
        model->setNotice(std::nullopt);
        prompt = nullptr;
        if (c.duringPrompt) {
            // The import begins inside the prompt and the permission is then granted, so the
            // refusal that follows can only be due to the import.
            prompt = [this, progress] {
                stage().importing(progress);
                return answer(true);
            };
        } else {
            stage().importing(progress);
        }
        const int asked = service.count("GET /api/v1/capture-activity");
        start();
        EXPECT_EQ(model->notice().get(), "Check your account before recording.");
        EXPECT_FALSE(model->activeID().get());
        EXPECT_FALSE(model->startingRecording().get());
        EXPECT_TRUE(model->store()->list().empty());
        EXPECT_EQ(service.count("GET /api/v1/capture-activity") - asked, c.activityRequests);
        // Ended again so that the next case begins without an import.
        stage().importing(std::nullopt);
    }
}

// The offline argument outweighs live: nothing is created on the service, no lane streams, and
// 16000 samples make two local ranges where a live capture would have one.
TEST_F(CaptureControllerTest, AnOfflineStartRecordsHereEvenWhileLiveIsAvailable) {
    service.liveTranscription = true;
    model->networkPathChanged(true);
    signIn();
    ASSERT_TRUE(model->liveAvailable().get());
    start("Call", true);
    ASSERT_TRUE(model->activeID().get());
    const RecordingManifest m = active();
    EXPECT_EQ(m.liveCapture, false);
    EXPECT_EQ(m.recordedOffline, true);
    EXPECT_EQ(service.count("POST /api/v1/recordings"), 0);
    EXPECT_FALSE(model->liveStreaming()->isStreaming(m.id));
    feed(16000);
    ASSERT_EQ(active().ranges.size(), 2u);
    EXPECT_EQ(active().ranges[0].sampleCount(), 8000);
    EXPECT_TRUE(run(model->finishRecording()));
    drain();
}

// A silent recording discarded here (its DELETE sent) came back as "Recording on another computer" from the last
// capture-activity reply once the service could not be reached.
TEST_F(CaptureControllerTest, AReplyOlderThanThisComputersFinishOrDiscardOfTheMeetingItNamesNeverDecidesAStart) {
    service.liveTranscription = true;
    model->networkPathChanged(true);
    signIn();
    for (const bool silent : {false, true}) {
        SCOPED_TRACE(silent ? "discarded" : "finished");
        clock.advance(1s);
        // Each round has a server id of its own, so the counts of requests to its address begin at
        // zero.
        const UUID server = UUID::random();
        service.serverID = server.lowercase();
        // Addresses carry the id in capitals while the activity reply uses small letters; the
        // model still has to see one and the same recording.
        const std::string remote = "/api/v1/recordings/" + server.uppercase();
        // The service holds nothing of a silent one: the discard deletes it there.
        service.replies["GET " + remote + "/coverage"] = {200, R"({"ranges": []})"};
        service.replies["DELETE " + remote] = {200, R"({"deleted": true})"};
        // The round before ended with a 503 for this address, which would otherwise still be the
        // answer.
        service.replies.erase("GET /api/v1/capture-activity");
        service.activity = nlohmann::json{{"can_record", true}};
        start();
        ASSERT_TRUE(model->activeID().get());
        const UUID id = *model->activeID().get();
        if (silent) {
            // Two seconds of silence: stored as a silent stretch, no audio.
            for (int i = 0; i < 20; ++i) {
                for (auto& source : sources) source->feed(std::vector<float>(1600, 0.0f), 16000);
                run(model->capture()->settle());
            }
            drain();
        } else {
            feed(16000);
        }
        // The service names this computer's own recording as the meeting being captured...
        service.activity =
            nlohmann::json{{"can_record", false}, {"active_meeting", {{"id", server.lowercase()}, {"title", "Standup"}}}};
        run(model->refreshCaptureActivity());
        ASSERT_TRUE(model->captureActivity().get());
        // Counted before the finish, because the capture itself may have sent some; a discard has
        // to leave both numbers as they are.
        const int checkpoints = service.count("POST " + remote + "/live/checkpoint");
        const int seals = service.count("POST " + remote + "/seal");
        EXPECT_TRUE(run(model->finishRecording()));
        drain();
        if (silent) {
            EXPECT_EQ(service.count("DELETE " + remote), 1);
            EXPECT_FALSE(listed(id));
            EXPECT_EQ(service.count("POST " + remote + "/live/checkpoint"), checkpoints);
            EXPECT_EQ(service.count("POST " + remote + "/seal"), seals);
        }
        // ...and then cannot be reached: its last reply, older than the finish here, does not decide.
        service.replies["GET /api/v1/capture-activity"] = {503, "{}"};
        // The 503 brings no new reply, so the one held still says that nothing may be recorded and
        // names the recording just ended. If it decided, there would be an offer here and no
        // capture.
        start("Next");
        EXPECT_EQ(offer(), std::nullopt);
        ASSERT_TRUE(model->activeID().get());
        EXPECT_NE(*model->activeID().get(), id);
        feed(16000);
        EXPECT_TRUE(run(model->finishRecording()));
        drain();
    }
}

// The network path is present on purpose: without it startFailure would offer to record here and
// give no notice about the input.
TEST_F(CaptureControllerTest, ACaptureThatCannotStartLeavesNoEmptyRecordingBehind) {
    model->networkPathChanged(true);
    signIn();
    failSourceStart = CaptureError::noInput();
    start();
    EXPECT_FALSE(model->activeID().get());
    EXPECT_FALSE(model->startingRecording().get());
    // Both places are checked: the list the model shows and the store behind it.
    EXPECT_TRUE(model->recordings()->empty());
    EXPECT_TRUE(model->store()->list().empty());
    // The start's own notice: the discard says nothing.
    EXPECT_EQ(model->notice().get(), "No microphone input is available. Check the input, then try again.");
}

// A start that failed reads the store's list again to show it; when the account changes while that read runs, the
// list it read is of the store left behind and is not shown.
TEST_F(CaptureControllerTest, AFailedStartsListReadAcrossAnAccountChangeIsNotShown) {
    model->networkPathChanged(true);
    const RecordingManifest mine = saved(storeOf(identity), CaptureState::stopped, true);
    signIn();
    ASSERT_TRUE(listed(mine.id));
    const Identity other{"user-2", "workspace-2"};
    const RecordingManifest theirs = saved(storeOf(other), CaptureState::stopped, true);

    // The failure's notice comes just before the list is read: the read is queued behind this gate.
    Gate reading;
    bool armed = false;
    // The gate is set at the first notice only: exchange gives false once and true afterwards. The
    // notice is looked at first, so one being cleared does not use up that turn.
    const Observable::Subscription failing = model->notice().observe([&] {
        if (model->notice().get() && !std::exchange(armed, true)) reading.hold(*model->capture(), model->store());
    });
    failSourceStart = CaptureError::noInput();
    auto starting =
        spawn(loop, model->startRecording("Mine", {SourceKind::microphone}, false, false, std::nullopt, std::nullopt));
    // The notice comes after engine work that does not run on the loop, so the two are advanced in
    // turn. Once the gate is set settle() is left out, as it could wait behind the gate.
    for (int round = 0; round < 1000 && !armed; ++round) {
        loop.runUntilIdle();
        if (!armed) run(model->capture()->settle());
    }
    turn([&] { return reading.reached->load(); }, 5000);
    ASSERT_TRUE(reading.reached->load());

    service.userID = other.userID;
    service.workspaceID = other.workspaceID;
    bool shownAfterTheChange = false;
    // Watches each publication and not just the last list: the old one could be shown for a moment
    // and be replaced before the test looks.
    const Observable::Subscription listing = model->recordings().observe([&] {
        for (const RecordingManifest& m : model->recordings().get())
            if (m.id == mine.id) shownAfterTheChange = true;
    });
    auto switching = spawn(loop, model->validateAccess());
    // The change of account goes ahead while the failed start's read is still held, which makes
    // that read belong to the account left behind.
    turn({}, 300);
    reading.letGo();
    drain();
    ASSERT_TRUE(starting.isDone() && switching.isDone());
    EXPECT_FALSE(shownAfterTheChange);
    EXPECT_EQ(model->grant().get()->identity, other);
    ASSERT_EQ(model->recordings()->size(), 1u);
    EXPECT_EQ(model->recordings()->front().id, theirs.id);
}

TEST_F(CaptureControllerTest, AFailedLiveStartAsksTheServiceToEndNothing) {
    // The recording the service made stays there: it ends an idle one itself.
    service.liveTranscription = true;
    model->networkPathChanged(true);
    signIn();
    const std::string remote =
        "/api/v1/recordings/" + UUID::parse(service.serverID)->uppercase();  // as the client writes it
    struct Case {
        const char* name;
        bool preflightFails;
    };
    // The first case fails after the create request but before the engine runs, the second in the
    // engine's start. Either way one recording exists on the service, and neither a stop nor a
    // seal is sent for it.
    for (const Case& c : {Case{"the live preparation fails", true}, Case{"the capture cannot start", false}}) {
        SCOPED_TRACE(c.name);
        service.livePreflight = c.preflightFails;
        if (!c.preflightFails) failSourceStart = CaptureError::noInput();
        // The cases share one service, so the number of create requests is compared with the count
        // before each start.
        const int created = service.count("POST /api/v1/recordings");
        start();
        EXPECT_FALSE(model->activeID().get());
        EXPECT_EQ(service.count("POST /api/v1/recordings") - created, 1);
        EXPECT_EQ(service.count("POST " + remote + "/stop"), 0);
        EXPECT_EQ(service.count("POST " + remote + "/seal"), 0);
    }
}

// Finishing ends the lane and then starts a delivery pass. Its first visible sign is a request for
// what the service already holds, so that request is what the test waits for.
TEST_F(CaptureControllerTest, FinishingALiveCaptureThatHoldsAudioHandsItToLiveDelivery) {
    service.liveTranscription = true;
    model->networkPathChanged(true);
    signIn();
    start();
    ASSERT_TRUE(model->activeID().get());
    const UUID id = *model->activeID().get();
    feed(16000);
    const std::string coverage = "GET /api/v1/recordings/" + UUID::parse(service.serverID)->uppercase() + "/coverage";
    // Such requests may already have been made during the capture, so only an increase after the
    // finish counts.
    const int before = service.count(coverage);
    EXPECT_TRUE(run(model->finishRecording()));
    drain();
    // The delivery pass, no longer left to the ended lane, reads what the service holds.
    const auto giveUp = std::chrono::steady_clock::now() + 30s;
    // Delivery does not run on the loop alone, so the wait is measured in real time and given up
    // after 30 seconds.
    while (service.count(coverage) == before && std::chrono::steady_clock::now() < giveUp) {
        drain();
        std::this_thread::yield();
    }
    EXPECT_GT(service.count(coverage), before);
    EXPECT_TRUE(listed(id));
}

TEST_F(CaptureControllerTest, LanesMadeForANewSessionStartFromTheNetworkAlreadyKnown) {
    // The network path is reported once, before the account's session: the lanes made for that session (and
    // for the next device's) are not left offline until it changes again.
    service.liveTranscription = true;
    model->networkPathChanged(true);
    signIn();
    EXPECT_TRUE(model->liveStreaming()->networkAllowed());
    // Another device id for the same token makes a new session, for which the path is not reported
    // again.
    signIn("tok", "device-2");
    EXPECT_TRUE(model->liveStreaming()->networkAllowed());
    start();
    ASSERT_TRUE(model->activeID().get());
    feed(16000);
    // The quarter-second ticks hand the lane its range, which it sends from the delivery's own threads: on a
    // busy machine that may come a while after the loop is idle.
    const auto rangeSent = [this] {
        // The addresses are added from the delivery's threads, so they are read under the
        // service's mutex.
        std::lock_guard lock(service.mutex);
        return std::any_of(service.urls.begin(), service.urls.end(),
                           [](const std::string& url) { return url.find("/ranges/") != std::string::npos; });
    };
    const auto giveUp = std::chrono::steady_clock::now() + 30s;
    for (int tick = 0; !rangeSent() && std::chrono::steady_clock::now() < giveUp; ++tick) {
        // Eight ticks of 250 ms are two seconds on the loop's clock. After them only real time
        // passes, for the delivery's threads to send what they have.
        if (tick < 8) loop.advance(250ms);
        drain();
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_TRUE(rangeSent()) << "the capture's range was never sent";
    EXPECT_TRUE(run(model->finishRecording()));
    drain();
}

// The order of the cases matters. The reply in the third is not decoded, so the one from the
// second still decides, and the last leaves a capture running, which the final start is refused
// for.
TEST_F(CaptureControllerTest, TheCaptureActivityDecidesWhetherAMeetingMayStart) {
    signIn();
    const UUID meeting = UUID::random();
    struct Case {
        const char* name;
        std::optional<nlohmann::json> reply;
        std::optional<Kind> offer;
        std::optional<std::string> notice;
        bool starts;
    };
    // The first reply names a meeting and a waiting upload at once. The meeting wins, because
    // startOn looks for it before it falls back on the notice about uploads.
    const std::vector<Case> cases = {
        {"elsewhere",
         nlohmann::json{{"can_record", false},
                        {"active_meeting", {{"id", meeting.uppercase()}, {"title", "Board"}}},
                        {"uploads", 1}},
         Kind::elsewhere, std::nullopt, false},
        {"uploads waiting", nlohmann::json{{"can_record", false}, {"uploads", 3}, {"upload_limit", 3}}, std::nullopt,
         "Finish the uploads waiting on your account before starting a meeting.", false},
        // Not decoded: the last reply accepted decides.
        {"a reply without can_record", nlohmann::json{{"uploads", 0}}, std::nullopt,
         "Finish the uploads waiting on your account before starting a meeting.", false},
        {"may record", nlohmann::json{{"can_record", true}}, std::nullopt, std::nullopt, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Offer and notice are cleared before each case, so that what is compared comes from this
        // start and not from an earlier one.
        stage().offerRecordOffline(std::nullopt);
        model->setNotice(std::nullopt);
        service.activity = c.reply;
        start();
        EXPECT_EQ(offer(), c.offer);
        EXPECT_EQ(model->notice().get(), c.notice);
        EXPECT_EQ(model->activeID().get().has_value(), c.starts);
    }
    EXPECT_FALSE(model->startingRecording().get());
    start();
    EXPECT_EQ(model->notice().get(), "Check your account before recording.");  // one capture at a time
}

// A refused microphone, refused meeting audio and an unknown permission in turn; each start builds
// on the settings left by the one before.
TEST_F(CaptureControllerTest, RefusedPermissionsExplainThemselves) {
    signIn();
    microphoneGranted = false;
    start();
    EXPECT_EQ(model->notice().get(),
              "Orvan can't use the microphone: the sound server gives it no input. Choose an input device in the "
              "desktop's sound settings, then try again.");

    microphoneGranted = true;
    systemAudio = SystemAudioPermission::denied;
    // Set to true beforehand, so that the false expected below can only come from the denial.
    defaults->set(RecordingsModel::kMeetingAudioAllowedKey, DefaultsValue(true));
    start("Call", false, false, {SourceKind::microphone, SourceKind::meetingAudio});
    EXPECT_FALSE(model->activeID().get());
    EXPECT_EQ(defaults->boolValue(RecordingsModel::kMeetingAudioAllowedKey), false);
    EXPECT_EQ(model->notice().get(),
              "Orvan can't record meeting audio: the sound server gives it no monitor of what this computer plays. "
              "Choose an output device in the desktop's sound settings, then try again.");

    systemAudio = SystemAudioPermission::unknown;  // asked when the capture starts
    start("Call", false, false, {SourceKind::microphone, SourceKind::meetingAudio});
    ASSERT_TRUE(model->activeID().get());
    // Turned on by the start that succeeded; asking for meeting audio would not have been enough.
    EXPECT_EQ(defaults->boolValue(RecordingsModel::kMeetingAudioAllowedKey), true);
    EXPECT_EQ(model->activeSources()->size(), 2u);
    // The notice of the denial before is gone, since a successful start clears it.
    EXPECT_EQ(model->notice().get(), std::nullopt);
}

// The prompt is answered with yes, but only after the sign-out. The checks that follow the waits
// have to refuse the start although the permission was given.
TEST_F(CaptureControllerTest, ASignOutWhileTheMicrophonePromptIsOpenRefusesTheStart) {
    signIn();
    answerThePromptASecondLater();
    auto starting = startInBackground("Call");
    drain();
    EXPECT_TRUE(model->startingRecording().get());
    // Runs to its end while the start still waits: the engine has not been started yet, so the
    // sign-out has nothing of it to wait for.
    run(model->signedOut());
    clock.advance(1s);
    drain();
    EXPECT_TRUE(starting.isDone());
    EXPECT_FALSE(model->activeID().get());
    EXPECT_FALSE(model->startingRecording().get());
    EXPECT_EQ(model->notice().get(), "Check your account before recording.");
    EXPECT_TRUE(model->recordings()->empty());
}

// No samples are fed, so the finish finds an empty recording. It is taken from the list and the
// disk, and unlike after a failed start there is a notice about it.
TEST_F(CaptureControllerTest, FinishingARecordingThatHeldNoAudioRemovesItWithANotice) {
    signIn();
    start();
    const UUID id = *model->activeID().get();
    EXPECT_TRUE(run(model->finishRecording()));
    drain();
    EXPECT_FALSE(listed(id));
    EXPECT_FALSE(std::filesystem::exists(model->store()->recordingFolder(id)));
    EXPECT_EQ(model->notice().get(),
              "Nothing was recorded: no sound reached the microphone. Check the input, then record again.");
    // The log says so, by the recording's id and not its title.
    EXPECT_EQ(loggedWith(id.lowercase()),
              std::vector<std::string>{"recording " + id.lowercase() + " held no audio: discarded"});
}

TEST_F(CaptureControllerTest, PauseAndResumeFollowTheGrantOrOfflineWork) {
    signInOffline();
    start(std::nullopt, true);
    // Half a second of audio, one local range, so the recording is not empty when it ends.
    feed(8000);
    run(model->togglePause());
    drain();
    EXPECT_EQ(active().capture, CaptureState::paused);
    EXPECT_FALSE(model->telemetry().get());
    // Time has to pass during the pause, so that the gap has a length.
    clock.advance(1s);
    run(model->togglePause());
    drain();
    EXPECT_EQ(active().capture, CaptureState::recording);
    EXPECT_EQ(active().gaps.size(), 1u);
    EXPECT_EQ(active().gaps[0].kind, "pause");

    // Without a token nothing may change.
    const UUID id = *model->activeID().get();
    run(model->signedOut());
    drain();
    // The sign-out ended the capture by itself, without a call to finish it; the store shows the
    // outcome.
    EXPECT_EQ(storeOf(identity)->load(id).capture, CaptureState::stopped);
}

// Each case ends a capture in its own way and looks at the reason stored for it. A revoked
// permission and a device that is gone both end the source but get different keys.
TEST_F(CaptureControllerTest, AnEndedSourceOrAFailureRecordsWhyTheCaptureStopped) {
    struct Case {
        const char* name;
        std::function<void(RecordingsModel&)> end;
        std::string key;
        // Whether the stop carries a time and a duration; the one for a full store has no
        // parameters.
        bool timed;
    };
    const std::vector<Case> cases = {
        {"microphone permission revoked",
         [this](RecordingsModel&) { mic().send(SourceEvent::ended(SourceEnd::permissionRevoked)); },
         "source.microphone_lost", true},
        {"microphone unplugged", [this](RecordingsModel&) { mic().send(SourceEvent::ended(SourceEnd::deviceGone)); },
         "recorder.stop.input_ended", true},
        {"the store is full",
         [this](RecordingsModel& m) {
             // Called directly with the error a full store gives, so no disk has to be filled. It
             // is spawned, and the drain() after it carries it to its end.
             spawn(loop, m.finishAfterCaptureFailure(
                             std::make_exception_ptr(RecordingError(RecordingError::Kind::lowStorage))));
         },
         "recorder.stop.unavailable", false},
    };
    signIn();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared so that the list holds the source of this case's capture alone.
        sources.clear();
        start();
        const UUID id = *model->activeID().get();
        // 24000 samples at 16000 a second are 1.5 s, which the duration rounds to "2 s".
        feed(24000);
        c.end(*model);
        drain();
        EXPECT_FALSE(model->activeID().get());
        const RecorderStop& stop = model->stops()->at(id);
        EXPECT_EQ(stop.key, c.key);
        if (c.timed) {
            EXPECT_EQ(stop.params.at("duration"), "2 s");
            EXPECT_EQ(stop.params.at("time"), shortTimeOfDay(clock.wallNow(), "en_US"));
        } else {
            EXPECT_TRUE(stop.params.empty());
        }
    }
}

// The engine's callbacks are called by hand here. A report under an unknown id must leave the
// published telemetry alone, and the same report under the active id must replace it.
TEST_F(CaptureControllerTest, TelemetryAndSwitchesCountOnlyForTheActiveRecording) {
    signIn();
    start();
    const UUID id = *model->activeID().get();
    model->capture()->onTelemetry(UUID::random(), MacCapture::Telemetry{9, 1, {}});
    EXPECT_NE(model->telemetry().get(), (MacCapture::Telemetry{9, 1, {}}));
    model->capture()->onTelemetry(id, MacCapture::Telemetry{9, 1, {}});
    EXPECT_EQ(model->telemetry().get(), (MacCapture::Telemetry{9, 1, {}}));
    mic().send(SourceEvent::switched("Headset"));
    drain();
    EXPECT_EQ(model->switched()->at(id).first, "Headset");
    model->capture()->onSafety(id, std::string("unavailable"));
    EXPECT_EQ(model->safetyUnavailable()->at(id), "unavailable");
    // nullopt takes the mark away entirely; the entry does not stay with an empty text.
    model->capture()->onSafety(id, std::nullopt);
    EXPECT_FALSE(model->safetyUnavailable()->contains(id));
}

TEST_F(CaptureControllerTest, ACaptureThatIsNotLiveStopsAtFourHours) {
    signIn();
    start();
    const UUID id = *model->activeID().get();
    // Some audio is needed: an empty recording would be discarded at the finish, and the last
    // check would find nothing in the list.
    feed(8000);
    // Four hours are 14400 seconds, so this stops one second short of the limit and the next
    // advance reaches it exactly.
    clock.advance(std::chrono::seconds(14'399));
    drain();
    EXPECT_TRUE(model->activeID().get());
    clock.advance(1s);
    drain();
    EXPECT_FALSE(model->activeID().get());
    EXPECT_EQ(model->stops()->at(id), (RecorderStop{"recorder.stop.duration_limit", {}}));
    EXPECT_EQ(listed(id)->capture, CaptureState::stopped);
}

// Sleep while recording becomes a gap of its own kind and the capture goes on after waking. A
// paused capture is left as it is.
TEST_F(CaptureControllerTest, SleepSuspendsARunningCaptureAndWakeResumesIt) {
    signIn();
    run(model->didWake());  // a wake without a sleep
    EXPECT_FALSE(model->wokeAt().get());
    start();
    feed(8000);
    run(model->willSleep());
    EXPECT_EQ(model->sleptAt().get(), clock.wallNow());
    // Lets ten seconds pass as a sleep of the system, which is why this is not a plain advance.
    clock.sleepSystem(10s);
    run(model->didWake());
    drain();
    EXPECT_EQ(model->wokeAt().get(), clock.wallNow());
    EXPECT_EQ(active().capture, CaptureState::recording);
    EXPECT_EQ(active().gaps.back().kind, "suspended");

    run(model->togglePause());
    // Remembered to show that the second sleep changes nothing. The clock is moved before it, so a
    // newly written time would differ.
    const auto slept = model->sleptAt().get();
    clock.advance(1s);
    run(model->willSleep());  // paused: nothing to suspend
    EXPECT_EQ(model->sleptAt().get(), slept);
}

// Sends several stops for one recording. Only the first meets an active one and finishes it, with
// a key and a device name; the later ones change at most the stored text.
TEST_F(CaptureControllerTest, ALiveStopStoresItsTextRecordsItsKeyAndFinishesTheActiveRecording) {
    signIn();
    start();
    const UUID id = *model->activeID().get();
    feed(8000);
    run(model->liveStreamDidStop(id, "stopped_elsewhere"));
    drain();
    EXPECT_FALSE(model->activeID().get());
    EXPECT_EQ(model->stops()->at(id),
              (RecorderStop{"recorder.stop.stopped_elsewhere", {{"device_name", "another device"}}}));
    EXPECT_EQ(listed(id)->liveError, "Recording was stopped on another device");
    EXPECT_NE(std::find(logged.begin(), logged.end(), "live text stopped: stopped_elsewhere"), logged.end())
        << "every stop says its reason in the log";

    // Not the active one, and a reason the tables do not know: the text only.
    run(model->liveStreamDidStop(id, "seal_failed"));
    drain();
    EXPECT_EQ(listed(id)->liveError, "Live text stopped");
    EXPECT_EQ(logged.back(), "live text stopped: seal_failed");
    // The later stop did not overwrite the reason the capture really ended for.
    EXPECT_EQ(model->stops()->at(id).key, "recorder.stop.stopped_elsewhere");
    run(model->liveStreamDidBlock(id));  // already explained
    drain();
    EXPECT_EQ(listed(id)->liveError, "Live text stopped");

    // The recording deleted on another device while it streams: its stop is in the log too, and it stores no
    // error of its own (live delivery finds it gone on the service and says so there).
    run(model->liveStreamDidStop(id, "deleted_elsewhere"));
    drain();
    EXPECT_EQ(listed(id)->liveError, "Live text stopped");
    EXPECT_EQ(logged.back(), "live text stopped: deleted_elsewhere");
}

// Uses an id without a recording, since the statuses are kept by id alone. A repeated equal status
// is told once, and "stay_live" hides the view it leads to for a while.
TEST_F(CaptureControllerTest, LaneStatusesAreWrittenWhenTheyChangeAndStayLiveSnoozesTheSlowWarning) {
    signIn();
    const UUID id = UUID::random();
    const LiveLane::Status status{"streaming", 32000, 0, std::nullopt, false};
    int told = 0;
    auto sub = model->laneStatuses().observe([&] { ++told; });
    model->liveStreamDidReportStatus(id, status, true);
    model->liveStreamDidReportStatus(id, status, true);
    EXPECT_EQ(told, 1);
    // There may be no view for the lane at all, so the comparison goes through an optional in
    // which nullopt stands for none.
    const auto slowView = model->laneViews()->find(id);
    const std::optional<MeetingView::Result> slow =
        slowView == model->laneViews()->end() ? std::nullopt : std::optional(slowView->second);
    model->performRecorderAction(id, "stay_live");
    // At 299 seconds the view still differs from the slow one, and one second later it is back:
    // the snooze lasts 300 seconds, five minutes, and is over once they have passed.
    clock.advance(299s);
    model->liveStreamDidReportStatus(id, status, true);
    const auto snoozed = model->laneViews()->find(id);
    EXPECT_NE(snoozed == model->laneViews()->end() ? std::nullopt : std::optional(snoozed->second), slow);
    clock.advance(1s);
    model->liveStreamDidReportStatus(id, status, true);
    const auto again = model->laneViews()->find(id);
    EXPECT_EQ(again == model->laneViews()->end() ? std::nullopt : std::optional(again->second), slow);
}

TEST(RecordingsTexts, ShortDurationsAndNotices) {
    // Seconds are rounded first: 59.4 gives 59, while 59.5 gives 60 and so a minute. Minutes are
    // cut, not rounded, so 7199 seconds stay at 1 h 59 min. NAN, which compares equal to nothing,
    // has to come out as "0 s".
    for (const auto& [seconds, text] : std::vector<std::pair<double, std::string>>{
             {59.4, "59 s"}, {59.5, "1 min"}, {3600, "1 h 0 min"}, {7199, "1 h 59 min"}, {NAN, "0 s"}})
        EXPECT_EQ(shortDurationText(seconds), text) << seconds;

    struct Case {
        std::exception_ptr error;
        // The same error can read differently at a start and during a capture: missing credit
        // tells what a meeting needs in one case, and that the audio stays here in the other.
        bool starting;
        std::string text;
    };
    const std::vector<Case> cases = {
        {std::make_exception_ptr(ServiceError::insufficientCredit()), true,
         "A live meeting needs \u20ac1 of available credit, covering up to four hours. You pay only for recorded "
         "audio."},
        {std::make_exception_ptr(ServiceError::insufficientCredit()), false,
         "No credit left \u2014 add credit in your Orvan Account. The audio stays on this computer."},
        {std::make_exception_ptr(ServiceError::recordingUnavailable()), false,
         "That didn't finish. The audio saved here is kept; try again."},
        {std::make_exception_ptr(ServiceError::unavailable()), true,
         "Recordings aren't available right now. The audio saved here is unchanged."},
        {std::make_exception_ptr(RecordingError(RecordingError::Kind::lowStorage)), false,
         "This computer is out of space. The audio recorded so far is kept."},
        {std::make_exception_ptr(CaptureError::noInput()), true,
         "No microphone input is available. Check the input, then try again."},
        {std::make_exception_ptr(CaptureError::coreAudio("start the stream", -50)), true,
         "That didn't finish. The audio saved here is kept; try again."},
    };
    for (const Case& c : cases) EXPECT_EQ(captureNotice(c.error, c.starting).text, c.text);
}

}  // namespace
}  // namespace orvan
