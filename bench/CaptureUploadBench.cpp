// Upload delivery of a finished four-hour recording (14,400 ranges of 16,000 samples, 460 MB) to a service on
// loopback: create, coverage, every range read from the sealed store and PUT through the range transfer and the
// shared HTTP session, seal, coverage and receipt; against plain libcurl PUTs of the same bytes, one connection
// kept alive, to the same server. The plain PUTs run before and after the delivery, and the ratio is taken to
// their mean, so that a change of the machine's load during the pass weighs on both sides. The target is 1.5x.
// The same PUTs through the shared HTTP session alone give the part of the gap that is the session's.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "DeliveryBench.h"
#include "RoundTimes.h"
#include "ThreadSwitches.h"
#include "base/Encoding.h"
#include "base/Files.h"
#include "base/UUID.h"
#include "base/async/BlockingGuard.h"
#include "base/async/RunLoop.h"
#include "core/service/HTTPTransport.h"
#include "os/crypto/Crypto.h"
#include "recordings/capture/MacCapture.h"
#include "recordings/capture/UploadDelivery.h"
#include "recordings/live/ForegroundTransfers.h"
#include "recordings/live/LiveFirst.h"
#include "recordings/service/ServiceClient.h"
#include "recordings/store/RecordingStore.h"
#include "tests/support/LoopbackServer.h"

namespace {

using namespace orvan;
using bench::since;

constexpr std::int64_t kRangeSamples = 16000;
constexpr std::int64_t kRanges = 4 * 3600;  // one range a second

// The recordings service's answers that a delivery needs, for any recording and range: it holds nothing, so
// every pass sends every range again.
void serve(testing::LoopbackServer& server, const std::string& recordingID) {
    server.fallback([recordingID](const testing::LoopbackRequest& request, testing::LoopbackResponse& response) {
        response.headers = {{"Content-Type", "application/json"}};
        const std::string& path = request.path;
        if (path == "/api/v1/capabilities") {
            response.body = R"({"available":true,"protocol_version":2,"range_upload":true,"transcription":true})";
        } else if (request.method == "POST" && path == "/api/v1/recordings") {
            response.status = 201;
            response.body = R"({"recording_id":")" + recordingID + R"(","writer_epoch":1,"phase":"uploading"})";
        } else if (path.ends_with("/coverage")) {
            response.body = R"({"phase":"uploading","writer_epoch":1,"ranges":[],)"
                            R"("transcription":{"status":"running","stage":"listening"}})";
        } else {
            bench::answerUpload(request, response);
        }
    });
}

void BM_UploadDelivery(benchmark::State& state) {
    AllowBlocking setup;  // the store is written and read back on this thread before the timed passes
    const Identity identity{"bench-user", "bench-workspace"};
    TemporaryDirectory folder;
    auto [store, m] = bench::storeWithRecording(folder.path(), identity);
    Bytes range(kRangeSamples * 2);
    for (std::int64_t i = 0; i < kRanges; ++i) {
        for (std::size_t b = 0; b < range.size(); ++b) range[b] = static_cast<std::uint8_t>(b * 31 + i * 7);
        store->append(range, kRangeSamples, m.id);
    }
    m = store->transition(m.id, CaptureState::stopped, 0);
    const std::vector<std::string> bodies = bench::storedBodies(*store, m);  // what the plain PUTs send

    const std::string recordingID = UUID::random().lowercase();
    testing::LoopbackServer server(4);
    serve(server, recordingID);
    server.start();
    const ServiceClient client("http://127.0.0.1:" + std::to_string(server.port()),
                               std::make_shared<URLSessionTransport>(), "dev-bench");
    RunLoop loop;
    auto engine = MacCapture::create([] { return std::optional<std::int64_t>(std::int64_t(1) << 40); }, loop);
    loop.runUntilDone(engine->configure(store));
    UploadDelivery delivery(client, engine,
                            std::make_shared<ForegroundTransfers>(std::make_shared<URLSessionTransport>()),
                            std::make_shared<LiveFirst>(loop));
    const UploadDelivery::Context context{"token", identity, "native",
                                          std::chrono::system_clock::now() + std::chrono::hours(24)};

    bench::PlainPuts puts;
    auto plainPass = [&] {
        bool failed = false;
        const double seconds = puts.sendRanges(server, recordingID, m, bodies, failed);
        if (failed) state.SkipWithError("a plain PUT failed");
        return seconds;
    };
    // The same PUTs through the shared HTTP session alone, one after another: what the delivery adds on top of
    // its transport, and the session's own cost (its two thread hand-offs a request) beside plain curl.
    auto sessionPass = [&] {
        const auto start = std::chrono::steady_clock::now();
        for (std::size_t i = 0; i < bodies.size(); ++i) {
            HTTPRequest bare;
            bare.method = "PUT";
            bare.url = server.url("api/v1/recordings/" + recordingID + "/ranges/" + m.ranges[i].id.uppercase());
            bare.headers = {{"Content-Type", "application/octet-stream"}};
            bare.body = Bytes(bodies[i].begin(), bodies[i].end());
            benchmark::DoNotOptimize(loop.runUntilDone(HTTPSession::shared().data(std::move(bare))));
        }
        return since(start);
    };
    double ours = 0, plain = 0, session = 0, plainBefore = 0, plainAfter = 0;
    for (auto _ : state) {
        const double before = plainPass();
        session += sessionPass();
        const auto threads = bench::ThreadSwitches::now();
        const auto start = std::chrono::steady_clock::now();
        const UploadDelivery::Outcome outcome = loop.runUntilDone(delivery.run({m}, context, [] { return true; }));
        ours += since(start);
        state.counters["switches_per_range"] =
            bench::ThreadSwitches::now().switchesSince(threads, static_cast<double>(kRanges), "delivery");
        const double after = plainPass();
        plain += (before + after) / 2;
        plainBefore += before;
        plainAfter += after;
        if (outcome.kind != UploadDelivery::Outcome::Kind::delivered) state.SkipWithError("the delivery failed");
    }
    loop.runUntilDone(engine->settle());
    const double passes = static_cast<double>(state.iterations());
    state.counters["delivery_s"] = ours / passes;
    state.counters["libcurl_s"] = plain / passes;
    state.counters["session_s"] = session / passes;
    state.counters["ratio_to_libcurl"] = ours / plain;
    state.counters["ratio_to_session"] = ours / session;
    // The two plain passes apart: the machine's load moving between the timed blocks shows as a gap between
    // them, and weighs on the ratio far more than anything the delivery does.
    state.counters["libcurl_before_s"] = plainBefore / passes;
    state.counters["libcurl_after_s"] = plainAfter / passes;
}
BENCHMARK(BM_UploadDelivery)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
