#include <gtest/gtest.h>

#include <signal.h>

#include <random>
#include <set>

#include "base/Files.h"
#include "recordings/store/RecordingStore.h"
#include "recordings/store/testdata/CrashSignal.h"
#include "tests/support/ChildProcess.h"

namespace orvan {
namespace {

// A capture killed at 20 moments, writing each range on its own and in batches of five (the kill lands anywhere
// in a batch: among its files, their sync or its frames): after each recovery every completed range opens with
// its digest and holds the signal, the timeline ends at the last completed range, and nothing reported written
// is lost.
class RecordingStoreCrashTests : public ::testing::TestWithParam<int> {};

TEST_P(RecordingStoreCrashTests, KilledCapturesRecoverEverythingCompleted) {
    const int batch = GetParam();
    TemporaryDirectory folder;
    const crypto::SymmetricKey key = crypto::SymmetricKey::generate();
    const auto keyFile = folder.path() / "key";
    writeFileAtomic(keyFile, key.bytes());
    const auto root = folder.path() / "store";
    std::mt19937 random(20261219);
    for (int round = 0; round < 20; ++round) {
        const UUID id = UUID::random();
        testing::ChildProcess child(
            {ORVAN_CRASH_WRITER, root.string(), keyFile.string(), id.uppercase(), std::to_string(batch)});
        ASSERT_TRUE(child.started());
        const auto pidLine = child.readLine();
        ASSERT_TRUE(pidLine && pidLine->starts_with("pid ")) << round << " batch " << batch;
        const pid_t pid = static_cast<pid_t>(std::stol(pidLine->substr(4)));
        // The writer goes on while the signal is on its way, so it lands anywhere in a write.
        const int pushes = std::uniform_int_distribution<int>(1, 12 * batch)(random);
        std::int64_t reported = 0;
        for (int i = 0; i < pushes; ++i) {
            const auto line = child.readLine();
            ASSERT_TRUE(line) << round << " batch " << batch;
            reported = std::stoll(line->substr(8));
        }
        ::kill(pid, SIGKILL);
        EXPECT_EQ(child.waitForSignal(), SIGKILL);

        RecordingStore store(root, testing::crashIdentity(), key, false);
        const auto recovered = store.recover();
        ASSERT_EQ(recovered.size(), std::size_t(round + 1));
        const RecordingManifest m = store.load(id);
        EXPECT_EQ(m.capture, CaptureState::interrupted) << round << " batch " << batch;
        EXPECT_EQ(m.processing, ProcessingState::pending) << round << " batch " << batch;
        EXPECT_GE(std::int64_t(m.ranges.size()), reported) << round << " batch " << batch;
        EXPECT_TRUE(m.gaps.empty()) << round << " batch " << batch;
        std::int64_t end = 0;
        for (const AudioRange& r : m.ranges) {
            EXPECT_EQ(r.startSample, end) << round << " batch " << batch;
            EXPECT_EQ(r.sampleCount(), 8000) << round << " batch " << batch;
            const Bytes bytes = store.audio(r, id);
            for (std::int64_t i = 0; i < r.sampleCount(); ++i) {
                const auto sample = std::int16_t(bytes[2 * i] | (bytes[2 * i + 1] << 8));
                ASSERT_EQ(sample, testing::crashSample(r.startSample + i)) << round << " batch " << batch;
            }
            end = r.endSample;
        }
        EXPECT_EQ(m.endSample(), end) << round << " batch " << batch;
        // Files of a batch that the kill cut off before its records are gone: every range file is one named.
        std::set<std::string> named;
        for (const AudioRange& r : m.ranges) named.insert(r.filename());
        for (const auto& entry : std::filesystem::directory_iterator(store.recordingFolder(id))) {
            const std::string name = entry.path().filename().string();
            if (name.ends_with(".sealed") && name != RecordingStore::manifestFileName)
                EXPECT_TRUE(named.contains(name)) << name << " round " << round << " batch " << batch;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Writes, RecordingStoreCrashTests, ::testing::Values(1, 5));

}  // namespace
}  // namespace orvan
