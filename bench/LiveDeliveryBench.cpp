// Live delivery catching up with a live recording whose lane sent nothing: a four-hour recording of 28,800
// ranges of 8,000 samples (460 MB), stored once through the store's batch append, delivered in one pass to a
// service on loopback (coverage, a live checkpoint for every 32 ranges sent, the seal, the final coverage), every
// range read from the sealed store, PUT through the range transfer and the shared HTTP session, its receipt
// written into the store. Against plain libcurl PUTs of the same bytes on one kept-alive connection, run before
// and after the pass (the ratio is taken to their mean). The target is 1.5x. The same PUTs each followed by a
// plain checkpoint POST (a checkpoint a range) are timed too, for comparison.

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "DeliveryBench.h"
#include "RoundTimes.h"
#include "ThreadSwitches.h"
#include "base/Files.h"
#include "base/UUID.h"
#include "base/async/BlockingGuard.h"
#include "base/async/RunLoop.h"
#include "core/service/HTTPTransport.h"
#include "os/crypto/Crypto.h"
#include "recordings/live/ForegroundTransfers.h"
#include "recordings/live/LiveDelivery.h"
#include "recordings/live/LiveFirst.h"
#include "recordings/service/ServiceClient.h"
#include "recordings/store/RecordingStore.h"
#include "recordings/store/SerialRecordingStoreAccess.h"
#include "tests/support/LoopbackServer.h"

namespace {

using namespace orvan;
using bench::since;

constexpr std::int64_t kRangeSamples = 8000;
constexpr std::int64_t kRanges = 4 * 3600 * 2;  // two ranges a second
constexpr std::int64_t kBatch = 512;

// What the service keeps of the one recording: the acknowledged checkpoint and the seals.
struct Service {
    std::mutex mutex;
    std::int64_t revision = 0;
    std::int64_t total = 0;
    int seals = 0;
    int checkpoints = 0;
};

// The recordings service's answers that a live delivery pass needs. Ranges are held by nobody: the coverage
// names none, so the pass sends every range.
void serve(testing::LoopbackServer& server, std::shared_ptr<Service> service, const std::string& recording) {
    server.fallback([service, recording](const testing::LoopbackRequest& request, testing::LoopbackResponse& response) {
        response.headers = {{"Content-Type", "application/json"}};
        const std::string& path = request.path;
        std::lock_guard lock(service->mutex);
        if (path.ends_with("/coverage")) {
            nlohmann::json coverage = {
                {"phase", service->seals > 0 ? "transcribing" : "recording"},
                {"writer_epoch", 1},
                {"ranges", nlohmann::json::array()},
                {"transcription", {{"status", "running"}, {"stage", "listening"}}},
                {"live_checkpoint",
                 {{"revision", service->revision}, {"total_samples", service->total}, {"sealed", service->seals > 0}}}};
            response.body = coverage.dump();
        } else if (request.method == "POST" && path.ends_with("/live/checkpoint")) {
            // The plain checkpoints of the comparison go to another recording: answered, not kept.
            const nlohmann::json body = nlohmann::json::parse(request.body);
            const std::int64_t revision = body.at("revision").get<std::int64_t>();
            const std::int64_t total = body.at("total_samples").get<std::int64_t>();
            if (path.find(recording) != std::string::npos) {
                service->revision = revision;
                service->total = total;
                ++service->checkpoints;
            }
            response.body = nlohmann::json{
                {"revision", revision},
                {"total_samples", total},
                {"status", "accepted"},
                {"sealed",
                 false}}.dump();
        } else {
            if (path.ends_with("/seal")) ++service->seals;
            bench::answerUpload(request, response);
        }
    });
}

void BM_LiveCatchUp(benchmark::State& state) {
    AllowBlocking setup;  // the store is written and read back on this thread before the timed pass
    const Identity identity{"bench-user", "bench-workspace"};
    TemporaryDirectory folder;
    const UUID serverID = UUID::random();
    auto [store, m] = bench::storeWithRecording(folder.path(), identity, [&](RecordingManifest& live) {
        live.liveCapture = true;
        live.serverRecordingID = serverID;
    });
    {
        std::vector<Bytes> audio(kBatch, Bytes(kRangeSamples * 2));
        for (std::int64_t first = 0; first < kRanges; first += kBatch) {
            std::vector<RecordingStore::BatchEntry> entries;
            for (std::int64_t i = first; i < std::min(first + kBatch, kRanges); ++i) {
                Bytes& bytes = audio[static_cast<std::size_t>(i - first)];
                for (std::size_t b = 0; b < bytes.size(); ++b) bytes[b] = static_cast<std::uint8_t>(b * 31 + i * 7);
                entries.push_back({i * kRangeSamples, kRangeSamples, bytes});
            }
            store->appendBatch(entries, m.id, false);
        }
    }
    m = store->transition(m.id, CaptureState::stopped, 0);
    const std::vector<std::string> bodies = bench::storedBodies(*store, m);  // what the plain PUTs send

    auto service = std::make_shared<Service>();
    testing::LoopbackServer server(4);
    serve(server, service, serverID.uppercase());
    server.start();
    const ServiceClient client("http://127.0.0.1:" + std::to_string(server.port()),
                               std::make_shared<URLSessionTransport>(), "dev-bench");
    RunLoop loop;
    auto delivery = LiveDelivery::create(client, std::make_shared<SerialRecordingStoreAccess>(store),
                                         std::make_shared<ForegroundTransfers>(std::make_shared<URLSessionTransport>()),
                                         std::make_shared<LiveFirst>(loop), &loop);
    const LiveDelivery::Context context{"token", identity, "native",
                                        std::chrono::system_clock::now() + std::chrono::hours(24), false};
    delivery->setContext([context] { return std::optional<LiveDelivery::Context>(context); });
    delivery->setNetworkAllowed([] { return true; });
    delivery->setNetworkAvailable([] { return true; });

    bench::PlainPuts puts;
    auto plainPass = [&] {
        bool failed = false;
        const double seconds = puts.sendRanges(server, serverID.uppercase(), m, bodies, failed);
        if (failed) state.SkipWithError("a plain PUT failed");
        return seconds;
    };
    // The same PUTs, each followed by a checkpoint POST of one range's body as the pass sends it.
    const UUID other = UUID::random();
    auto protocolPass = [&] {
        bool failed = false;
        const std::string checkpointURL = server.url("api/v1/recordings/" + other.uppercase() + "/live/checkpoint");
        const double seconds = puts.sendRanges(server, other.uppercase(), m, bodies, failed, [&](std::size_t i) {
            const AudioRange& r = m.ranges[i];
            const nlohmann::json body = {{"revision", i + 1},
                                         {"ranges",
                                          {{{"id", r.id.uppercase()},
                                            {"sha256", r.sha256},
                                            {"start_sample", r.startSample},
                                            {"end_sample", r.endSample}}}},
                                         {"gaps", nlohmann::json::array()},
                                         {"paused", false},
                                         {"vocabulary", nlohmann::json::array()},
                                         {"writer_epoch", 1},
                                         {"from_sample", r.startSample},
                                         {"total_samples", r.endSample},
                                         {"language_hints", nlohmann::json::array()}};
            if (!puts.post(checkpointURL, body.dump())) failed = true;
        });
        if (failed) state.SkipWithError("a plain request failed");
        return seconds;
    };
    double ours = 0, plain = 0, protocol = 0;
    for (auto _ : state) {
        const double before = plainPass();
        protocol += protocolPass();
        const auto threads = bench::ThreadSwitches::now();
        const auto start = std::chrono::steady_clock::now();
        loop.runUntilDone(delivery->run(m.id, false));
        ours += since(start);
        state.counters["switches_per_range"] =
            bench::ThreadSwitches::now().switchesSince(threads, static_cast<double>(kRanges), "delivery");
        plain += (before + plainPass()) / 2;
    }
    const RecordingManifest delivered = store->load(m.id);
    if (delivered.durableRangeIDs.size() != m.ranges.size() || service->seals != 1)
        state.SkipWithError("the pass did not deliver and seal the recording");
    const double passes = static_cast<double>(state.iterations());
    state.counters["delivery_s"] = ours / passes;
    state.counters["libcurl_s"] = plain / passes;
    state.counters["ratio_to_libcurl"] = ours / plain;
    state.counters["put_and_checkpoint_s"] = protocol / passes;
    state.counters["ratio_to_put_and_checkpoint"] = ours / protocol;
    state.counters["checkpoints"] = service->checkpoints;
}
// One pass: the recording is then delivered, and a second pass would have nothing to send.
BENCHMARK(BM_LiveCatchUp)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
