// Store work through the capture engine's storage queue: perform with the configured store, queued work and its
// readers, and its order against the capture's own writes.

#include <gtest/gtest.h>

#include <future>

#include "recordings/capture/testdata/CaptureTestFixture.h"

namespace orvan {
namespace {

using testing::CaptureTest;
using K = RecordingError::Kind;

class MacCaptureStoreAccessTest : public CaptureTest {};

TEST_F(MacCaptureStoreAccessTest, PerformRunsWithTheConfiguredStoreOnly) {
    auto identityOf = [](RecordingStore& s) { return s.ownerIdentity().userID; };
    EXPECT_TRUE(throws([&] { run(engine->perform<std::string>(identityOf)); }, RecordingError(K::unauthorized)));
    run(engine->configure(store));
    EXPECT_EQ(run(engine->perform<std::string>(identityOf)), "user-1");
    EXPECT_TRUE(throws(
        [&] { run(engine->perform<int>([](RecordingStore&) -> int { throw RecordingError(K::corruptAudio); })); },
        RecordingError(K::corruptAudio)));
    run(engine->configure(nullptr));
    EXPECT_TRUE(throws([&] { run(engine->perform<std::string>(identityOf)); }, RecordingError(K::unauthorized)));
}

TEST_F(MacCaptureStoreAccessTest, QueuedWorkGivesEveryReaderTheSameResultInTheOrderTheyWaited) {
    std::promise<void> release;
    auto work = engine->queue<int>(store, [gate = release.get_future().share()](RecordingStore&) {
        gate.wait();
        return 42;
    });
    std::vector<int> order;
    auto reader = [](std::shared_ptr<StoreWork<int>> w, std::vector<int>* seen, int who) -> Task<void> {
        EXPECT_EQ(co_await w->value(), 42);
        seen->push_back(who);
    };
    TaskHandle<void> first = spawn(loop, reader(work, &order, 1));
    TaskHandle<void> second = spawn(loop, reader(work, &order, 2));
    loop.runUntilIdle();  // both wait
    EXPECT_TRUE(order.empty());
    release.set_value();
    run(first.value());
    run(second.value());
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_EQ(run(work->value()), 42);  // afterwards at once

    auto failing = engine->queue<void>(store, [](RecordingStore&) { throw RecordingError(K::localDeleted); });
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(throws([&] { run(failing->value()); }, RecordingError(K::localDeleted)));
    }
}

TEST_F(MacCaptureStoreAccessTest, StoreWorkComesAfterTheRangeWritesQueuedBeforeIt) {
    const RecordingManifest m = created();
    startWith(m, {mic});
    mic->feed(tone(16000), 16000);
    run(engine->settle(false));  // mixed; its drains are queued, maybe not yet run
    const auto ranges =
        run(engine->perform<std::size_t>([id = m.id](RecordingStore& s) { return s.load(id).ranges.size(); }));
    EXPECT_EQ(ranges, 2u);
}

// The configured store's manifest without a hand-off only while the storage queue has nothing left to run: neither
// store work nor the capture's own (here a state change).
TEST_F(MacCaptureStoreAccessTest, TheSettledManifestWaitsForEverythingOnTheStorageQueue) {
    const RecordingManifest m = created();
    EXPECT_EQ(engine->settledManifest(m.id), nullptr);  // no store yet
    run(engine->configure(store));
    startWith(m, {mic});
    settle();
    ASSERT_TRUE(engine->settledManifest(m.id));
    EXPECT_EQ(engine->settledManifest(m.id)->capture, CaptureState::recording);

    std::promise<void> release;
    auto held = engine->queue<void>(store, [gate = release.get_future().share()](RecordingStore&) { gate.wait(); });
    EXPECT_EQ(engine->settledManifest(m.id), nullptr);
    TaskHandle<void> pausing = spawn(loop, engine->pause());
    loop.runUntilIdle();  // the pause's state change is queued behind the held work
    EXPECT_EQ(engine->settledManifest(m.id), nullptr);
    release.set_value();
    run(held->value());
    run(pausing.value());
    settle();
    ASSERT_TRUE(engine->settledManifest(m.id));
    EXPECT_EQ(engine->settledManifest(m.id)->capture, CaptureState::paused);
}

}  // namespace
}  // namespace orvan
