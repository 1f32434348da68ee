// The range facts the controller keeps for its published list, and the access check applied again or overtaken:
// what the rows read of a recording is its manifest as it stands, and the newest check wins.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "base/async/Sleep.h"
#include "recordings/assistant/ActionTemplates.h"
#include "recordings/controller/RecordingOptions.h"
#include "recordings/controller/testdata/ControllerTestFixture.h"

namespace orvan {
namespace {

using namespace std::chrono_literals;

class KeptFactsControllerTest : public testing::ControllerTest {
protected:
    // The manifest as it stands in the published list (the one whose facts are kept).
    const RecordingManifest& inList(const UUID& id) const {
        for (const RecordingManifest& m : model->recordings().get())
            if (m.id == id) return m;
        throw std::logic_error("not listed");
    }
    // Stored here with its audio, none of it on the service yet.
    RecordingManifest unsent() { return saved(storeOf(identity), CaptureState::stopped, true); }
    static RecordingManifest allSent(RecordingManifest m) {
        for (const AudioRange& r : m.ranges) m.durableRangeIDs.insert(r.id);
        ++m.revision;
        return m;
    }
};

TEST_F(KeptFactsControllerTest, ACopyOutsideTheListIsAddedUpOnTheSpotAndLeavesTheListsFactsAlone) {
    const RecordingManifest m = unsent();
    signIn();
    ASSERT_FALSE(model->rangeFacts(inList(m.id)).allDurable);
    const RecordingManifest copy = allSent(inList(m.id));
    EXPECT_TRUE(model->rangeFacts(copy).allDurable);
    EXPECT_EQ(model->rangeFacts(copy).durableRanges, static_cast<std::int64_t>(copy.ranges.size()));
    EXPECT_FALSE(model->rangeFacts(inList(m.id)).allDurable);
    EXPECT_TRUE(model->audioWaitsHere(inList(m.id)));
}

TEST_F(KeptFactsControllerTest, AWriteOfTheManifestOrANewListGivesItsOwnFacts) {
    const RecordingManifest m = unsent();
    signIn();
    ASSERT_TRUE(model->audioWaitsHere(inList(m.id)));

    // A manifest written: its parts sent.
    model->applyManifest(allSent(inList(m.id)));
    EXPECT_TRUE(model->rangeFacts(inList(m.id)).allDurable);
    EXPECT_FALSE(model->audioWaitsHere(inList(m.id)));

    // Its audio removed here: nothing of it waits here any more, whatever its parts.
    const RecordingManifest other = unsent();
    model->applyManifest(other);
    ASSERT_TRUE(model->audioWaitsHere(inList(other.id)));
    RecordingManifest removed = inList(other.id);
    removed.localAudioRemoved = true;
    ++removed.revision;
    model->applyManifest(removed);
    EXPECT_FALSE(model->audioWaitsHere(inList(other.id)));

    // A new list read from the store (the check applied again): its facts, not the old list's.
    const RecordingManifest third = unsent();
    model->applyManifest(third);
    ASSERT_FALSE(model->rangeFacts(inList(third.id)).allDurable);
    model->store()->save(allSent(model->store()->load(third.id)));
    run(model->applyGrant(*model->grant().get(), "tok"));
    drain();
    EXPECT_TRUE(model->rangeFacts(inList(third.id)).allDurable);
}

TEST_F(KeptFactsControllerTest, TheCheckAppliedAgainKeepsTheOptionsChosenWhileItRan) {
    signIn();
    ASSERT_TRUE(model->options());
    Gate held;
    held.hold(*model->capture(), model->store());
    auto again = spawn(loop, model->applyGrant(*model->grant().get(), "tok"));
    turn([&] { return held.reached->load() && model->loading(); });
    ASSERT_TRUE(model->loading());
    // Chosen meanwhile (a recording started or imported): the map in memory is the truth.
    const UUID chosen = UUID::random();
    model->options()->items[chosen] = RecordingOptions{std::nullopt, false, "de", std::nullopt};
    model->options()->save();
    held.letGo();
    drain();
    ASSERT_TRUE(again.isDone());
    ASSERT_TRUE(model->options());
    ASSERT_TRUE(model->options()->options(chosen));
    EXPECT_EQ(model->options()->options(chosen)->translateTo, "de");
    model->options()->waitForWrites();
}

// A recording written while the first opening reads the store (after its reading, before its list is taken) is in
// the list it publishes: the store is read again.
TEST_F(KeptFactsControllerTest, AListThatChangedWhileTheStoreWasReadIsReadAgain) {
    const std::shared_ptr<RecordingStore> store = storeOf(identity);
    Gate before, after;
    before.hold(*model->capture(), store);
    model->useSession("tok", "device-1");
    turn([&] { return before.reached->load() && model->loading(); });
    ASSERT_TRUE(model->loading());
    after.hold(*model->capture(), store);  // behind the opening's reading
    before.letGo();
    while (!after.reached->load()) std::this_thread::yield();  // read; its list not taken yet (the loop waits)
    const RecordingManifest written = saved(store, CaptureState::stopped, true);
    model->applyManifest(written);
    after.letGo();
    drain();
    ASSERT_TRUE(model->hasValidGrant());
    EXPECT_TRUE(listed(written.id));
}

Task<void> holdFirstAccountCheck(Clock& clock, int* checks, HTTPRequest request) {
    if (!request.url.ends_with("/api/v1/me")) co_return;
    if (++*checks == 1) co_await sleepFor(clock, 10s);
}

TEST_F(KeptFactsControllerTest, ANewTokensCheckOvertakesOneStillRunning) {
    int checks = 0;
    Clock& c = clock;
    service.http->setBeforeAnswer([&c, &checks](const HTTPRequest& r) { return holdFirstAccountCheck(c, &checks, r); });
    model->useSession("tok-old", "device-1");
    turn([&] { return checks == 1; }, 1000);
    ASSERT_EQ(checks, 1);
    model->useSession("tok-new", "device-1");
    turn({}, 200);
    loop.advance(10s);
    drain();
    EXPECT_TRUE(model->hasValidGrant());
    ASSERT_EQ(checks, 2);
    std::string lastCheck;
    for (const HTTPRequest& r : service.http->requests())
        if (r.url.ends_with("/api/v1/me")) lastCheck = r.headers.value("Authorization").value_or("");
    EXPECT_EQ(lastCheck, "Bearer tok-new");
    service.http->setBeforeAnswer({});
}

// Two grants of one person, the first asked with an older token: the older one ends last and installs nothing
// of its own, so the grant and the action templates are the newer token's.
TEST_F(KeptFactsControllerTest, TheOlderTokensCheckEndingLastLeavesTheNewerTokensGrantAndTemplates) {
    int checks = 0;
    Clock& c = clock;
    service.nativeAuthorization = [](const HTTPRequest& r) {
        return "nat-for-" + r.headers.value("Authorization").value_or("");
    };
    // The first check waits 10 s for its answer, every later one 100 s.
    service.http->setBeforeAnswer([&c, &checks](const HTTPRequest& r) -> Task<void> {
        if (!r.url.ends_with("/api/v1/me")) return [](HTTPRequest) -> Task<void> { co_return; }(r);
        return sleepFor(c, ++checks == 1 ? 10s : 100s);
    });
    struct Unhook {
        testing::FakeHTTPTransport& http;
        ~Unhook() { http.setBeforeAnswer({}); }
    } unhook{*service.http};
    model->useSession("tok-old", "device-1");
    turn([&] { return checks == 1; }, 1000);
    ASSERT_EQ(checks, 1);
    // The newer token's grant is applied while the older token's check still waits for its answer.
    model->useSession("tok-new", "device-1");
    const TimePoint now = clock.wallNow();
    run(model->applyGrant(AccessGrant::make(identity, now, now + std::chrono::hours(1), true, "nat-new", std::nullopt),
                          "tok-new"));
    ASSERT_TRUE(model->hasValidGrant());
    loop.advance(10s);  // the older check's answer comes now, and its grant is applied last
    turn({}, 500);
    ASSERT_TRUE(model->grant().get());
    EXPECT_EQ(model->grant().get()->nativeAuthorization, "nat-new");
    ASSERT_TRUE(model->actions().get());
    EXPECT_EQ(model->actions().get()->token(), "tok-new");
    loop.advance(100s);  // the newer token's own check, which came after
    drain();
    EXPECT_EQ(model->grant().get()->nativeAuthorization, "nat-for-Bearer tok-new");
}

// A list changed while the store of another folder is handed to the capture engine (after its reading) is in
// the list published: the store is read again once the engine has it.
TEST_F(KeptFactsControllerTest, AListChangedWhileTheNewStoreIsConfiguredIsInThePublishedList) {
    unsent();  // sealed with the key that goes: the new key gets a folder of its own
    signIn();
    const std::shared_ptr<RecordingStore> before = model->store();
    keychain->remove(keyName(identity));  // the next check makes a new key, and a folder of its own
    Gate reading, configuring;
    reading.hold(*model->capture(), before);
    auto again = spawn(loop, model->validateAccess());
    turn([&] { return reading.reached->load() && model->loading(); }, 2000);
    ASSERT_TRUE(model->loading());
    configuring.hold(*model->capture(), before);  // behind the reading: the engine's configuring waits here
    reading.letGo();
    turn([&] { return configuring.reached->load(); }, 2000);
    turn({}, 200);
    ASSERT_FALSE(again.isDone());
    const std::shared_ptr<RecordingStore> after = storeOf(identity);
    ASSERT_NE(after->root(), before->root());
    const RecordingManifest written = saved(after, CaptureState::stopped, true);
    model->applyManifest(written);
    configuring.letGo();
    drain();
    ASSERT_TRUE(again.isDone());
    ASSERT_EQ(model->store()->root(), after->root());
    EXPECT_TRUE(listed(written.id));
}

// The access check applied again to the store it keeps, while the list changes during each of its reads: it gives
// up reading, and the list in memory, which took every change, stays as it is (no older read is published).
TEST_F(KeptFactsControllerTest, AKeptStoreWhoseListChangesDuringEveryReadKeepsItsListInMemory) {
    const RecordingManifest kept = unsent();
    signIn();
    ASSERT_TRUE(listed(kept.id));
    std::vector<std::unique_ptr<Gate>> gates;
    gates.push_back(std::make_unique<Gate>());
    gates.back()->hold(*model->capture(), model->store());
    auto again = spawn(loop, model->applyGrant(*model->grant().get(), "tok"));
    int changed = 0;
    // Each read waits behind a gate; while it waits the list changes (in memory only, as a capture's update does
    // before its next write), and the next gate is queued behind that read.
    for (int round = 0; round < 8 && !again.isDone(); ++round) {
        Gate& current = *gates.back();
        turn([&] { return current.reached->load() || again.isDone(); }, 5000);
        if (again.isDone()) break;
        RecordingManifest edit = inList(kept.id);
        edit.title = "Edited " + std::to_string(++changed);
        ++edit.revision;
        model->applyManifest(edit);
        gates.push_back(std::make_unique<Gate>());
        gates.back()->hold(*model->capture(), model->store());
        current.letGo();
        turn({}, 200);
    }
    for (auto& gate : gates) gate->letGo();
    drain();
    ASSERT_TRUE(again.isDone());
    EXPECT_GE(changed, 4) << "the list changed during fewer reads than the check makes";
    EXPECT_EQ(inList(kept.id).title, "Edited " + std::to_string(changed));
}

}  // namespace
}  // namespace orvan
