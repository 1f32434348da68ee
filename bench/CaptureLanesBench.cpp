// Ten live lanes at two ranges a second, driven as the recordings controller drives live streaming: every tick of
// its 0.25 s timer hands live streaming the five manifests that capture stored meanwhile and ticks it. The lanes
// run on the thread pool against a service that answers at once, and the store steps run on a queue of their
// own, as the capture engine's storage queue runs them. The counter main_ms_per_tick is the main thread's CPU
// time per tick: the updates, the tick (status polls, reports), and every lane event and store result that comes
// back to the main thread before the next tick (goal < 1 ms).

#include <benchmark/benchmark.h>

#include <ctime>
#include <map>

#include "base/Files.h"
#include "base/async/BlockingGuard.h"
#include "base/async/RunLoop.h"
#include "os/crypto/Crypto.h"
#include "recordings/live/LaneTransport.h"
#include "recordings/live/LiveFirst.h"
#include "recordings/live/LiveStreaming.h"
#include "recordings/live/ServerClock.h"
#include "recordings/store/RecordingStore.h"
#include "recordings/store/SerialRecordingStoreAccess.h"

namespace orvan {
namespace {

constexpr int kLanes = 10;
constexpr int kRangesPerTick = 5;  // ten lanes at two ranges a second, four ticks a second

double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

Bytes json(const nlohmann::json& j) { return toBytes(j.dump()); }

// A service that confirms every range and checkpoint at once; lanes call it from their own strands.
class InstantTransport final : public LaneTransport {
public:
    Task<Bytes> send(std::string method, std::string path, std::optional<Bytes> body, HTTPHeaders) override {
        if (method == "PUT") co_return json({{"range_id", path.substr(path.rfind('/') + 1)}, {"durable", true}});
        if (path.ends_with("/live/checkpoint")) {
            const auto sent = nlohmann::json::parse(toString(body.value_or(Bytes{})));
            co_return json({{"revision", sent["revision"]}, {"total_samples", sent["total_samples"]}});
        }
        co_return json(nlohmann::json::object());
    }
};

void BM_TenLanesMainThreadPerTick(benchmark::State& state) {
    AllowBlocking setup;  // the benchmark prepares the store on its main thread
    TemporaryDirectory folder;
    const Identity identity{"user", "workspace"};
    auto store = std::make_shared<RecordingStore>(folder.path(), identity, crypto::SymmetricKey::generate(), false);
    auto access = std::make_shared<SerialRecordingStoreAccess>(store);
    auto transport = std::make_shared<InstantTransport>();
    RunLoop loop;
    auto gate = std::make_shared<LiveFirst>(loop);
    auto clock = std::make_shared<ServerClock>(ServerClock::wallMilliseconds);
    auto streaming = LiveStreaming::create(
        {.recorder = access, .transport = transport, .clock = clock, .liveFirst = gate, .loop = &loop});
    std::map<UUID, std::size_t> durable;
    streaming->setOnManifest([&](const RecordingManifest& m) { durable[m.id] = m.durableRangeIDs.size(); });
    streaming->setNetwork(true);

    std::vector<UUID> ids;
    for (int i = 0; i < kLanes; ++i) {
        RecordingManifest m =
            RecordingManifest::make(UUID::random(), identity, "Meeting", std::chrono::system_clock::now(), 16000);
        m.liveCapture = true;
        m.serverRecordingID = UUID::random();
        store->save(m);
        ids.push_back(m.id);
        durable[m.id] = 0;
    }
    const Bytes range(16000, 7);  // half a second
    std::map<UUID, std::size_t> stored;
    int next = 0;
    TimePoint date = std::chrono::system_clock::now();
    double mainSeconds = 0;
    std::int64_t ticks = 0;
    for (auto _ : state) {
        std::vector<RecordingManifest> manifests;
        for (int k = 0; k < kRangesPerTick; ++k, next = (next + 1) % kLanes) {
            const UUID id = ids[std::size_t(next)];
            manifests.push_back(loop.runUntilDone(access->perform<RecordingManifest>(
                [&range, id](RecordingStore& s) { return s.append(range, 8000, id); })));
            ++stored[id];
        }
        date += std::chrono::milliseconds(250);
        const double started = threadSeconds();
        for (const RecordingManifest& m : manifests) streaming->update(m);
        streaming->tick(date);
        loop.driveWhile([&] {
            for (const auto& [id, count] : stored)
                if (durable[id] < count) return true;
            return false;
        });
        loop.runUntilIdle();
        mainSeconds += threadSeconds() - started;
        ++ticks;
    }
    streaming->endAll();
    loop.runUntilIdle();
    state.counters["main_ms_per_tick"] = 1000.0 * mainSeconds / double(std::max<std::int64_t>(ticks, 1));
}
BENCHMARK(BM_TenLanesMainThreadPerTick)->Iterations(400)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orvan

BENCHMARK_MAIN();
