// The controller's state, account binding, store key, activation, loading and reconciling.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "recordings/controller/testdata/ControllerTestFixture.h"
#include "recordings/service/ServiceError.h"

namespace orvan {
namespace {

using namespace std::chrono_literals;
using testing::ControllerTest;

TEST_F(ControllerTest, StartsEmptyAndTellsObserversOfEveryAssignment) {
    EXPECT_TRUE(model->recordings()->empty());
    EXPECT_TRUE(model->liveAvailable().get());
    EXPECT_FALSE(model->networkAllowed().get());
    EXPECT_EQ(model->now().get(), clock.wallNow());
    int told = 0;
    auto sub = model->notice().observe([&] { ++told; });
    model->setNotice(std::nullopt);
    model->setNotice(std::nullopt);
    EXPECT_EQ(told, 2);
}

TEST_F(ControllerTest, AtRestTheTickWakesOnlyForItsStepsAndFollowsTheTimeWhileAScreenShowsIt) {
    signIn();
    // The clock's wakes over ten seconds, each run to the end.
    const auto wakesOver10s = [this] {
        int wakes = 0;
        for (Duration passed{}; passed < 10s && clock.nextDue(); ++wakes) {
            const Duration step = std::max(*clock.nextDue(), Duration(1ms));
            clock.advance(step);
            drain();
            passed += step;
        }
        return wakes;
    };
    // Signed in, nothing recorded and nothing shown: no quarter-second tick, and the capture activity, which a
    // start reads anew, is not polled.
    const int reads = service.count("GET /api/v1/capture-activity");
    EXPECT_LE(wakesOver10s(), 2);
    EXPECT_EQ(service.count("GET /api/v1/capture-activity"), reads);

    // A screen that shows no times keeps nothing awake.
    std::vector<Observable::Subscription> quiet = model->follow([] {}, ShowsTime::no);
    EXPECT_LE(wakesOver10s(), 2);

    // A screen that shows times: `now` is current at once and follows the clock every quarter second.
    clock.advance(2s);
    std::vector<Observable::Subscription> screen = model->follow([] {}, ShowsTime::yes);
    EXPECT_EQ(model->now().get(), clock.wallNow());
    int told = 0;
    auto watch = model->now().observe([&] { ++told; });
    for (int quarter = 0; quarter < 4; ++quarter) {
        clock.advance(RecordingsModel::kTickInterval);
        drain();
    }
    EXPECT_EQ(told, 4);
    EXPECT_EQ(model->now().get(), clock.wallNow());
    // Another screen that starts following meanwhile tells the ones shown nothing.
    std::vector<Observable::Subscription> another = model->follow([] {}, ShowsTime::yes);
    EXPECT_EQ(told, 4);
    // While it is shown the capture activity is kept fresh, every five seconds.
    for (int quarter = 0; quarter < 24; ++quarter) {
        clock.advance(RecordingsModel::kTickInterval);
        drain();
    }
    EXPECT_GE(service.count("GET /api/v1/capture-activity"), reads + 1);
    // The screens go: the tick rests again after its next turn.
    watch.reset();
    screen.clear();
    another.clear();
    EXPECT_LE(wakesOver10s(), 2);
}

TEST_F(ControllerTest, ReadsOnlyTheUUIDsOfTheDeletedOnServerList) {
    const UUID kept = UUID::random();
    defaults->set("orvan.recordings.deletedOnServer",
                  DefaultsValue(DefaultsValue::Array{DefaultsValue(kept.uppercase()), DefaultsValue("junk"),
                                                     DefaultsValue(std::int64_t(3))}));
    EXPECT_EQ(makeModel()->deletedOnServer().get(), std::set<UUID>{kept});
    EXPECT_TRUE(model->deletedOnServer()->empty());
}

TEST_F(ControllerTest, ConfirmedAccessRemembersTheIdentityAndOpensItsStoreUnderANewKey) {
    signIn();
    ASSERT_TRUE(model->grant().get());
    EXPECT_TRUE(model->hasValidGrant());
    EXPECT_EQ(model->offlineIdentity().get(), identity);
    ASSERT_TRUE(model->store());
    EXPECT_EQ(model->store()->root(), folder.path() / "Orvan" / "Recordings" / identity.storageID());
    EXPECT_EQ(keychain->read(keyName(identity))->size(), 32u);  // the key alone: the store is in the root
    const auto remembered = nlohmann::json::parse(std::string(toString(*keychain->read(identityName()))));
    EXPECT_EQ(remembered, (nlohmann::json{{"userID", "user-1"}, {"workspaceID", "workspace-1"}}));
    EXPECT_FALSE(model->liveAvailable().get());  // the capabilities offer no live text
    EXPECT_EQ(service.count("GET /api/v1/me"), 1);
    EXPECT_EQ(service.count("GET /api/v1/capabilities"), 1);

    // The same device again: one more check, the same store folder and key.
    const Bytes key = *keychain->read(keyName(identity));
    signIn();
    EXPECT_EQ(service.count("GET /api/v1/me"), 2);
    EXPECT_EQ(*keychain->read(keyName(identity)), key);
}

TEST_F(ControllerTest, ChoosesTheStoreFolderFromTheKeyItem) {
    const std::filesystem::path root = folder.path() / "Orvan" / "Recordings";
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::optional<std::string> folderPrefix;  // none: the store lives in the root
        bool opens = true;
    };
    const Identity other{"user-2", "workspace-1"};
    const std::vector<Case> cases = {
        {"no key, no folder", [] {}, std::nullopt},
        {"no key, an empty folder", [&] { std::filesystem::create_directories(root / other.storageID()); },
         std::nullopt},
        {"no key for files already there",
         [&] {
             std::filesystem::create_directories(root / other.storageID());
             writeFileAtomic(root / other.storageID() / "old", std::string_view("sealed"));
         },
         "rekeyed-"},
        {"a legacy key moves",
         [&] { keychain->legacy()->add(Bytes(32, 9), keyName(other).legacyService, keyName(other).account); },
         std::nullopt},
        {"a malformed key", [&] { keychain->write(toBytes("not a key"), keyName(other)); }, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(root);
        keychain->remove(keyName(other));
        c.arrange();
        if (!c.opens) {
            EXPECT_THROW(storeOf(other), KeychainError);
            continue;
        }
        const auto store = storeOf(other);
        const std::filesystem::path storeRoot = store->root().parent_path();
        if (c.folderPrefix) {
            EXPECT_EQ(storeRoot.parent_path(), root);
            EXPECT_TRUE(storeRoot.filename().string().starts_with(*c.folderPrefix)) << storeRoot;
            EXPECT_TRUE(std::filesystem::exists(root / other.storageID() / "old"));  // left as it is
        } else {
            EXPECT_EQ(storeRoot, root);
        }
        // The next opening finds the same key and folder.
        EXPECT_EQ(storeOf(other)->root(), store->root());
    }
    EXPECT_EQ(keychain->legacy()->read(keyName(other).legacyService, keyName(other).account), KeychainAnswer::absent());
}

// Winding down ends the controller's work while the loop still runs: an access check under way is cancelled and
// waited for, so that nothing of it is left to end (and run the loop) when the controller goes.
TEST_F(ControllerTest, WindingDownEndsTheWorkUnderWay) {
    model->useSession("tok", "device-1");
    ASSERT_GT(model->runningTasks(), 0u);
    model->windDown();
    EXPECT_EQ(model->runningTasks(), 0u);
}

TEST_F(ControllerTest, WithoutALastingSecretStoreOpensNoStoreAndSaysWhyOnce) {
    keychain = std::make_shared<OrvanKeychain>(
        std::make_shared<FileKeychain>(FileKeychain::Access::team, std::make_shared<InMemoryKeychainBackend>(false)),
        std::make_shared<FileKeychain>(FileKeychain::Access::creatorOnly,
                                       std::make_shared<InMemoryKeychainBackend>(false)),
        [](const KeychainName&, const KeychainMove&) {});
    model->windDown();
    model = makeModel();
    signIn();
    signIn();
    EXPECT_FALSE(model->store());
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "Orvan"));
    EXPECT_FALSE(keychain->read(identityName()));
    EXPECT_EQ(logged, (std::vector<std::string>{
                          "recordings are off: no lasting secret store keeps their key (KEYCHAIN_UNAVAILABLE)"}));
    run(model->startRecording("Standup", {SourceKind::microphone}, true, false, std::nullopt, std::nullopt));
    EXPECT_FALSE(model->activeID().get());
    EXPECT_EQ(model->notice().get(), "Check your account before recording.");
}

TEST_F(ControllerTest, ARememberedIdentityOpensOfflineAndAnInterruptedCaptureEndsStoppedWithItsAudio) {
    // What a capture left when the app was killed in the middle of it.
    const auto store = storeOf(identity);
    const RecordingManifest crashed =
        saved(store, CaptureState::recording, true, [](RecordingManifest& m) { m.recordedOffline = true; });
    const RecordingManifest crashedWithout =
        saved(store, CaptureState::recording, false, [](RecordingManifest& m) { m.recordedOffline = true; });
    remember(identity);
    service.http->fail(HTTPError(HTTPError::Kind::network, "offline"));  // the access check cannot reach it

    signIn();
    EXPECT_FALSE(model->grant().get());
    EXPECT_EQ(model->offlineIdentity().get(), identity);
    EXPECT_TRUE(model->canWorkOffline());
    EXPECT_EQ(model->notice().get(), std::nullopt);  // offline work goes on without a word
    const auto m = listed(crashed.id);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->capture, CaptureState::stopped);
    EXPECT_EQ(m->ranges, crashed.ranges);
    EXPECT_EQ(store->load(crashed.id).capture, CaptureState::stopped);
    // The empty one is discarded, quietly.
    EXPECT_FALSE(listed(crashedWithout.id));
    EXPECT_FALSE(std::filesystem::exists(store->recordingFolder(crashedWithout.id)));
    EXPECT_EQ(model->recordings()->size(), 1u);

    // Opening it once more changes nothing: it was sealed once.
    const std::int64_t revision = store->load(crashed.id).revision;
    model->windDown();
    model = makeModel();
    service.http->fail(HTTPError(HTTPError::Kind::network, "offline"));
    signIn();
    EXPECT_EQ(store->load(crashed.id).revision, revision);
    EXPECT_EQ(listed(crashed.id)->capture, CaptureState::stopped);
}

TEST_F(ControllerTest, ReconcilingStopsOnlyOwnInterruptedCapturesAndDiscardsOnlyEmptyLocalOnes) {
    const auto store = storeOf(identity);
    const auto attention = saved(store, CaptureState::interrupted, true, [](RecordingManifest& m) {
        m.liveCapture = true;
        m.processing = ProcessingState::needsAttention;
    });
    const auto uploaded = saved(store, CaptureState::interrupted, true);  // neither live nor offline
    const auto liveEmpty = saved(store, CaptureState::interrupted, false, [](RecordingManifest& m) {
        m.liveCapture = true;
        m.serverRecordingID = UUID::random();
    });
    const auto imported =
        saved(store, CaptureState::stopped, false, [](RecordingManifest& m) { m.importedSourceName = "call.m4a"; });
    remember(identity);
    signIn();
    EXPECT_EQ(listed(attention.id)->capture, CaptureState::interrupted);
    EXPECT_EQ(listed(uploaded.id)->capture, CaptureState::interrupted);
    // Stopped, and kept: the service may hold its audio.
    EXPECT_EQ(listed(liveEmpty.id)->capture, CaptureState::stopped);
    EXPECT_TRUE(listed(imported.id));
    const std::vector<UUID> resumed = model->liveRecordingsToResume();
    EXPECT_EQ(std::set<UUID>(resumed.begin(), resumed.end()), (std::set<UUID>{attention.id, liveEmpty.id}));
    // One line for the capture that an earlier run left: its id, no title.
    EXPECT_EQ(loggedWith("earlier run"),
              std::vector<std::string>{"recording " + liveEmpty.id.lowercase() +
                                       " left capturing by an earlier run ended: 0 parts kept"});
}

TEST_F(ControllerTest, TheAccessCheckTakesTheStoreOnlyOnceTheOfflineOpeningHasReconciledIt) {
    const auto store = storeOf(identity);
    std::vector<UUID> crashed;
    for (int i = 0; i < 3; ++i)
        crashed.push_back(
            saved(store, CaptureState::interrupted, true, [](RecordingManifest& m) { m.recordedOffline = true; }).id);
    remember(identity);
    auto states = [&] {
        std::vector<std::optional<CaptureState>> all;
        for (const UUID& id : crashed) {
            const std::optional<RecordingManifest> m = listed(id);
            all.push_back(m ? std::optional<CaptureState>(m->capture) : std::nullopt);
        }
        return all;
    };
    const std::vector<std::optional<CaptureState>> allStopped(crashed.size(), CaptureState::stopped);
    std::optional<std::vector<std::optional<CaptureState>>> atGrant;
    const Observable::Subscription granting = model->grant().observe([&] {
        if (model->grant().get() && !atGrant) atGrant = states();
    });
    // Once listed stopped, a recording is never listed interrupted again (no list read before is published after).
    std::vector<bool> stoppedSeen(crashed.size(), false);
    bool listedAgainInterrupted = false;
    const Observable::Subscription listing = model->recordings().observe([&] {
        const auto now = states();
        for (std::size_t i = 0; i < now.size(); ++i) {
            if (now[i] == CaptureState::interrupted && stoppedSeen[i]) listedAgainInterrupted = true;
            if (now[i] == CaptureState::stopped) stoppedSeen[i] = true;
        }
    });

    // The offline opening's recovery waits on the storage queue until the access check waits for it too.
    Gate first, second;
    first.hold(*model->capture(), store);
    model->useSession("tok", "device-1");
    turn({}, 200);  // the offline opening now waits for the capture engine to take its store
    second.hold(*model->capture(), store);
    first.letGo();
    turn([&] { return service.count("GET /api/v1/me") == 1; });
    turn({}, 200);
    second.letGo();
    drain();

    ASSERT_TRUE(model->hasValidGrant());
    ASSERT_TRUE(atGrant);
    EXPECT_EQ(*atGrant, allStopped);
    EXPECT_EQ(states(), allStopped);
    EXPECT_FALSE(listedAgainInterrupted);
    for (const UUID& id : crashed) EXPECT_EQ(store->load(id).capture, CaptureState::stopped);
}

TEST_F(ControllerTest, AnInterruptedLiveCaptureWithAudioIsStoppedAndHandedToLiveDelivery) {
    // The service had confirmed it complete, so once stopped it is not among the recordings resumed after the
    // opening: only the reconciling hands it on, and its delivery pass reads what the service holds.
    const auto store = storeOf(identity);
    const UUID server = UUID::random();
    const auto crashed = saved(store, CaptureState::interrupted, true, [&](RecordingManifest& m) {
        m.liveCapture = true;
        m.serverRecordingID = server;
        m.serverCompletionConfirmed = true;
    });
    remember(identity);
    model->networkPathChanged(true);
    signIn();
    EXPECT_EQ(listed(crashed.id)->capture, CaptureState::stopped);
    EXPECT_EQ(store->load(crashed.id).capture, CaptureState::stopped);
    EXPECT_TRUE(model->liveRecordingsToResume().empty());
    const std::string coverage = "GET /api/v1/recordings/" + server.uppercase() + "/coverage";
    const auto giveUp = std::chrono::steady_clock::now() + 30s;
    while (service.count(coverage) == 0 && std::chrono::steady_clock::now() < giveUp) {
        drain();
        std::this_thread::yield();
    }
    EXPECT_EQ(service.count(coverage), 1);
}

TEST_F(ControllerTest, AnEmptyRecordingIsDeletedOnTheServiceOnlyWhenTheServiceHoldsNoAudioOfIt) {
    struct Case {
        const char* name;
        bool serviceHoldsAudio;
        UUID server = UUID::random();
        RecordingManifest empty{};
    };
    std::vector<Case> cases = {{"the service holds a range", true}, {"the service holds nothing", false}};
    const auto store = storeOf(identity);
    for (Case& c : cases) {
        const std::string path = "/api/v1/recordings/" + c.server.uppercase();
        nlohmann::json ranges = nlohmann::json::array();
        if (c.serviceHoldsAudio)
            ranges.push_back({{"id", UUID::random().uppercase()},
                              {"start_sample", 0},
                              {"end_sample", 16000},
                              {"sha256", std::string(64, 'a')},
                              {"durable", true},
                              {"committed", true}});
        service.replies["GET " + path + "/coverage"] = {200, nlohmann::json{{"ranges", ranges}}.dump()};
        service.replies["DELETE " + path] = {200, R"({"deleted":true})"};
        // Interrupted and not this app's own capture: the opening leaves it for the discard below.
        c.empty = saved(store, CaptureState::interrupted, false,
                        [&](RecordingManifest& m) { m.serverRecordingID = c.server; });
    }
    remember(identity);
    signIn();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = "/api/v1/recordings/" + c.server.uppercase();
        ASSERT_TRUE(listed(c.empty.id));
        EXPECT_TRUE(model->discardIfEmpty(c.empty.id, false));
        drain();
        EXPECT_EQ(service.count("GET " + path + "/coverage"), 1);
        EXPECT_EQ(service.count("DELETE " + path), c.serviceHoldsAudio ? 0 : 1);
        EXPECT_EQ(listed(c.empty.id).has_value(), c.serviceHoldsAudio);
        EXPECT_EQ(std::filesystem::exists(store->recordingFolder(c.empty.id)), c.serviceHoldsAudio);
    }
}

// A request the service refused under the access a sign-in again replaced (a live lane of the old token) says nothing
// of the new token: the new token's own check decides, and its access is the recordings'. Without a sign-in again
// the same refusal ends the access, offering the sign-in wherever its notice shows.
TEST_F(ControllerTest, ARefusalOfTheAccessASignInAgainReplacedLeavesTheNewAccessStanding) {
    struct Case {
        const char* name;
        std::optional<std::string> signedInAgainAs;
        bool accessStands;
    };
    for (const Case& c : {Case{"refused after a sign-in again", "tok-b", true},
                          Case{"refused under the token in use", std::nullopt, false}}) {
        SCOPED_TRACE(c.name);
        // A fresh controller for each case, the last one ended as its owner ends it.
        model->windDown();
        drain();
        model = makeModel();
        signIn("tok-a");
        ASSERT_TRUE(model->hasValidGrant());
        if (c.signedInAgainAs) model->useSession(*c.signedInAgainAs, "device-1");
        run(model->liveStreamDidStop(UUID::random(), "access_revoked"));
        drain();
        EXPECT_EQ(model->hasValidGrant(), c.accessStands);
        EXPECT_EQ(model->token(), c.accessStands ? c.signedInAgainAs : std::nullopt);
        EXPECT_EQ(model->store() != nullptr, c.accessStands);
        EXPECT_EQ(model->notice().get().has_value(), !c.accessStands);
        EXPECT_EQ(model->noticeOffersSignIn().get(), !c.accessStands);
    }
}

TEST_F(ControllerTest, AccessRefusedByTheServiceEndsAccessWithItsNotice) {
    signIn();
    ASSERT_TRUE(model->store());
    const std::int64_t changes = model->recordingsChanges();
    service.meStatus = 401;
    model->useSession("tok", "device-1");
    drain();
    EXPECT_EQ(model->notice().get(),
              "Access ended. Audio waiting to upload stays on this computer, locked to its account.");
    EXPECT_FALSE(model->store() || model->token() || model->grant().get() || model->offlineIdentity().get());
    EXPECT_EQ(model->recordingsChanges(), changes + 1);
    EXPECT_EQ(service.count("GET /api/v1/capabilities"), 2);  // asked after the refusal too
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "Orvan" / "Recordings" / identity.storageID()));
}

TEST_F(ControllerTest, AFailedCheckIsShownOnlyWhenNothingCanGoOnHere) {
    struct Case {
        const char* name;
        bool remembered;
        std::function<void()> fail;
        std::optional<std::string> notice;
    };
    const std::vector<Case> cases = {
        {"no store, no reply", false, [&] { service.http->fail(HTTPError(HTTPError::Kind::network, "x")); },
         "That didn't finish. The audio saved here is kept; try again."},
        {"offline store, no reply", true, [&] { service.http->fail(HTTPError(HTTPError::Kind::network, "x")); },
         std::nullopt},
        {"offline store, a refusal while the path is down", true, [&] { service.meStatus = 500; }, std::nullopt},
        {"no store, out of credit", false, [&] { service.meStatus = 402; },
         "That didn't finish. The audio saved here is kept; try again."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model->windDown();
        drain();
        keychain->remove(identityName());
        if (c.remembered) remember(identity);
        service.meStatus = 200;
        model = makeModel();
        c.fail();
        signIn();
        EXPECT_EQ(model->notice().get(), c.notice);
    }
}

TEST_F(ControllerTest, TwoChecksCloseTogetherAskOnce) {
    model->useSession("tok", "device-1");
    drain();
    const int before = service.count("GET /api/v1/me");
    auto first = spawn(loop, model->validateAccess());
    auto second = spawn(loop, model->validateAccess());
    drain();
    EXPECT_TRUE(first.isDone() && second.isDone());
    EXPECT_EQ(service.count("GET /api/v1/me"), before + 1);
}

TEST_F(ControllerTest, TheGrantTestHoldsOnlyWithinTheGrantsWallAndUptimeBounds) {
    signIn();
    ASSERT_TRUE(model->hasValidGrant());
    const AccessGrant g = *model->grant().get();
    const TimePoint validated = g.validatedAt;

    clock.advance(25h);             // past its 24 hours of life
    clock.setWall(validated + 1h);  // while the wall clock was set back
    EXPECT_FALSE(model->hasValidGrant());

    AccessGrant refused = g;
    refused.iosAccess = false;
    stage().grant(refused);
    clock.setWall(validated + 1min);
    EXPECT_FALSE(model->hasValidGrant());
}

TEST_F(ControllerTest, AppliesOnlyUpdatesOfTheOwnerThatTheListedEntryAccepts) {
    signIn();
    RecordingManifest m = RecordingManifest::make(UUID::random(), identity, "A", clock.wallNow(), 16000);
    m.revision = 5;
    model->applyManifest(m);
    ASSERT_EQ(model->recordings()->size(), 1u);

    struct Case {
        const char* name;
        std::function<void(RecordingManifest&)> edit;
        bool applied;
    };
    const std::vector<Case> cases = {
        {"another workspace",
         [](RecordingManifest& x) {
             x.identity.workspaceID = "w2";
             x.revision = 9;
         },
         false},
        {"a lower revision",
         [](RecordingManifest& x) {
             x.revision = 4;
             x.title = "old";
         },
         false},
        {"a higher revision",
         [](RecordingManifest& x) {
             x.revision = 6;
             x.title = "new";
         },
         true},
        {"equal revision, stopped", [](RecordingManifest& x) { x.capture = CaptureState::stopped; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingManifest update = model->recordings()->front();
        c.edit(update);
        const std::int64_t changes = model->recordingsChanges();
        model->applyManifest(update);
        EXPECT_EQ(model->recordingsChanges(), changes + (c.applied ? 1 : 0));
        const RecordingManifest& now = model->recordings()->front();
        EXPECT_EQ(now.revision == update.revision && now.title == update.title && now.capture == update.capture &&
                      now.identity == update.identity,
                  c.applied);
    }
    RecordingManifest second = RecordingManifest::make(UUID::random(), identity, "B", clock.wallNow(), 16000);
    model->applyManifest(second);
    EXPECT_EQ(model->recordings()->back().id, second.id);
}

TEST_F(ControllerTest, SignOutFinishesTheCaptureWithItsStopAndForgetsTheIdentityButNotTheKey) {
    signIn();
    defaults->set("orvan.recordings.startOptions", DefaultsValue("x"));
    run(model->startRecording("Standup", {SourceKind::microphone}, false, false, std::nullopt, std::nullopt));
    const UUID id = *model->activeID().get();
    feed(16000);
    run(model->signedOut());
    drain();
    EXPECT_FALSE(model->activeID().get());
    EXPECT_EQ(model->stops()->at(id), (RecorderStop{"recorder.stop.signed_out", {}}));
    // The capture cut short says why, though signing out says nothing of itself.
    EXPECT_EQ(model->notice().get(), "Signed out \u00b7 sign in again to finish this recording");
    EXPECT_FALSE(keychain->read(identityName()));
    EXPECT_TRUE(keychain->read(keyName(identity)));
    EXPECT_FALSE(defaults->contains("orvan.recordings.startOptions"));
    EXPECT_EQ(storeOf(identity)->load(id).capture, CaptureState::stopped);
    EXPECT_EQ(indicator, (std::vector<bool>{true, false}));
}

TEST_F(ControllerTest, AGrantForAnotherIdentityFinishesTheCaptureAndShowsThatIdentitysRecordings) {
    signIn();
    run(model->startRecording("Mine", {SourceKind::microphone}, false, false, std::nullopt, std::nullopt));
    const UUID mine = *model->activeID().get();
    feed(16000);
    const Identity other{"user-2", "workspace-2"};
    const auto theirs = saved(storeOf(other), CaptureState::stopped, true);
    service.userID = other.userID;
    service.workspaceID = other.workspaceID;
    run(model->validateAccess());
    drain();
    EXPECT_FALSE(model->activeID().get());
    EXPECT_EQ(storeOf(identity)->load(mine).capture, CaptureState::stopped);
    EXPECT_EQ(model->offlineIdentity().get(), other);
    ASSERT_EQ(model->recordings()->size(), 1u);
    EXPECT_EQ(model->recordings()->front().id, theirs.id);
}

}  // namespace
}  // namespace orvan
