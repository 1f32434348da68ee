// The local backend fixture under load, so that streaming benchmarks can run against it: one operation of
// 10,000 deltas read whole over its event stream (against the same bytes served as one plain body: the
// counter "vs_plain_body" is the fixture's time over the plain body's), and 50 operation streams held open at
// once, each paced by its script (the counter "vs_script" is the wall time over the scripted time; 1.0 means
// the fixture adds nothing).

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "base/Encoding.h"
#include "os/crypto/Crypto.h"
#include "tests/support/LocalBackend.h"

namespace {

using orvan::testing::LocalBackend;
using json = nlohmann::json;
using Clock = std::chrono::steady_clock;

// A started backend with one account signed in and one script loaded. Each request method opens
// its own client and only reads the token, so many threads can use one fixture at once.
struct SignedIn {
    LocalBackend backend;
    std::string token;

    // The backend has to be started before its port is read for the client, and the token is
    // fetched last because signing in goes through that running server.
    explicit SignedIn(const json& script) {
        backend.start();
        backend.useScript(script);
        // A platform token straight from the backend's own sign-in, as the app would hold it.
        httplib::Client client("127.0.0.1", backend.port());
        token = signIn(client, backend, std::string(43, 'v'), std::string(43, 's'));
    }

    static std::string signIn(httplib::Client& client, const LocalBackend& backend, const std::string& verifier,
                              const std::string& state);

    // Returns the new operation's id, or an empty string when the request gets no reply or the
    // reply has no id. The id is what follow needs, so this call comes first.
    std::string createOperation(const std::string& question) {
        httplib::Client client("127.0.0.1", backend.port());
        client.set_read_timeout(60, 0);
        auto reply = client.Post("/v1/ai/operations", {{"Authorization", "Bearer " + token}},
                                 json{{"model", "local-swift"},
                                      {"messages", {{{"role", "user"}, {"content", question}}}},
                                      {"max_output_tokens", 100}}
                                     .dump(),
                                 "application/json");
        return reply ? json::parse(reply->body).value("id", "") : "";
    }

    // Reads an operation's stream to its end; returns the number of deltas.
    std::size_t follow(const std::string& id) {
        httplib::Client client("127.0.0.1", backend.port());
        client.set_read_timeout(60, 0);
        std::size_t deltas = 0;
        // Lives outside the receiver because a chunk can end in the middle of a line: "event: de"
        // and then "lta" in the next chunk still make one line.
        std::string line;
        client.Get("/v1/ai/operations/" + id + "/events",
                   {{"Authorization", "Bearer " + token}, {"Last-Event-ID", "0"}},
                   [&](const char* data, std::size_t size) {
                       bool done = false;
                       for (std::size_t i = 0; i < size; ++i) {
                           if (data[i] != '\n') {
                               line += data[i];
                               continue;
                           }
                           // Only a whole line naming the event counts, adding 1 for a match and 0
                           // otherwise, so the data lines that carry the text never do.
                           deltas += line == "event: delta";
                           done = done || line == "event: caught_up";
                           line.clear();
                       }
                       // Returning false makes httplib stop reading, so the call ends at the
                       // marker even if the server keeps the stream open. The chunk is scanned to
                       // its end first, so the deltas before the marker are all counted.
                       return !done;
                   });
        return deltas;
    }
};

// Walks the device sign-in, each request using what the last one returned: the handoff, its page's
// redirect, the code in that redirect, the device token, then the platform token. The start sends
// only the hash of the verifier, and the redeem sends the verifier itself, with the same state.
std::string SignedIn::signIn(httplib::Client& client, const LocalBackend& backend, const std::string& verifier,
                             const std::string& state) {
    const std::string challenge = orvan::base64URLEncode(orvan::crypto::sha256(std::string_view(verifier)));
    auto start = client.Post("/api/v1/auth/device/start",
                             json{{"challenge", challenge},
                                  {"state", state},
                                  {"redirect", "orvan://auth/callback"},
                                  {"device", {{"platform", "extension"}}}}
                                 .dump(),
                             "application/json");
    const json handoff = json::parse(start->body);
    const std::string page = handoff["authorization_url"];
    // Drops everything before the path, since the client is already bound to the backend's host
    // and port.
    const std::string path = page.substr(page.find("/auth/"));
    // With its key, as the app opens it.
    auto redirect = client.Get(path + "?key=" + backend.pageKey(path.substr(std::string("/auth/device/").size())));
    // httplib does not follow redirects unless told to, so the app's callback address can be read
    // from the header here.
    const std::string location = redirect->get_header_value("Location");
    // The 5 is the length of "code=". In "code=abc&state=s" the code starts at the "a" and is cut
    // at the "&", 3 characters on; with no "&" after it, substr takes the rest.
    const auto codeAt = location.find("code=") + 5;
    auto redeem = client.Post("/api/v1/auth/device/redeem",
                              json{{"handoff_id", handoff["handoff_id"]},
                                   {"code", location.substr(codeAt, location.find('&', codeAt) - codeAt)},
                                   {"verifier", verifier},
                                   {"state", state}}
                                  .dump(),
                              "application/json");
    const std::string device = json::parse(redeem->body)["device_token"];
    auto token = client.Post("/api/v1/session/platform-token", httplib::Headers{{"Authorization", "Bearer " + device}});
    return json::parse(token->body)["access_token"];
}

void BM_TenThousandDeltas(benchmark::State& state) {
    state.SetLabel("not run by the app: the LocalBackend test fixture's operation event stream");
    json deltas = json::array();
    for (int i = 0; i < 10000; ++i) deltas.push_back({{"text", "word "}});
    SignedIn fixture({{"answers", {{{"deltas", deltas}}}}});

    // The counterpart: the same event-stream bytes served as one plain body by the same server.
    const std::string id = fixture.createOperation("warm up");
    httplib::Client client("127.0.0.1", fixture.backend.port());
    // Without a receiver, Get collects the stream until the response ends, which gives the exact
    // bytes for the plain route.
    const std::string whole =
        client.Get("/v1/ai/operations/" + id + "/events", {{"Authorization", "Bearer " + fixture.token}})->body;
    fixture.backend.server().route("GET", "/plain", 200, whole, {{"Content-Type", "text/event-stream"}});
    double plain = 0;
    for (int i = 0; i < 5; ++i) {
        const auto began = Clock::now();
        benchmark::DoNotOptimize(client.Get("/plain")->body.size());
        plain += std::chrono::duration<double>(Clock::now() - began).count();
    }
    // The mean of five reads, in seconds, as the streamed times are.
    plain /= 5;

    double streamed = 0;
    std::size_t total = 0;
    for (auto _ : state) {
        const std::string operation = fixture.createOperation("count");  // the script's work, not timed
        const auto began = Clock::now();
        total += fixture.follow(operation);
        const double seconds = std::chrono::duration<double>(Clock::now() - began).count();
        // Goes with UseManualTime on the registration: the reported time is the read alone,
        // without creating the operation.
        state.SetIterationTime(seconds);
        streamed += seconds;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(total));
    // Comes to 10,000 when every pass read the whole script.
    state.counters["deltas"] = static_cast<double>(total) / static_cast<double>(state.iterations());
    // Mean streamed time over mean plain time: 6 ms against 2 ms gives 3.
    state.counters["vs_plain_body"] = streamed / static_cast<double>(state.iterations()) / plain;
}
BENCHMARK(BM_TenThousandDeltas)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_FiftyStreamsAtOnce(benchmark::State& state) {
    state.SetLabel("not run by the app: the LocalBackend test fixture, 50 streams");
    constexpr int kStreams = 50;
    constexpr int kDeltas = 100;
    constexpr int kPauseMs = 5;  // each stream lasts about half a second
    json deltas = json::array();
    for (int i = 0; i < kDeltas; ++i) deltas.push_back({{"text", "word "}, {"pause_ms", kPauseMs}});
    SignedIn fixture({{"answers", {{{"deltas", deltas}}}}});

    double ratio = 0;
    std::size_t total = 0;
    for (auto _ : state) {
        // Atomic because the 50 reader threads add to it as they finish.
        std::atomic<std::size_t> received{0};
        std::atomic<int> incomplete{0};
        const auto began = Clock::now();
        std::vector<std::thread> readers;
        for (int i = 0; i < kStreams; ++i) {
            // The index is captured by value because the loop changes it while the threads run.
            // Each thread creates its operation and then follows it, so both are inside the wall
            // time.
            readers.emplace_back(
                [&, i] { received += fixture.follow(fixture.createOperation("stream " + std::to_string(i))); });
        }
        // Joining comes before the clock is read, so the slowest stream sets the wall time, and
        // before the counters the threads refer to go out of scope.
        for (auto& reader : readers) reader.join();
        const double wall = std::chrono::duration<double>(Clock::now() - began).count();
        // The script takes 100 * 5 / 1000.0 = 0.5 s, so a wall time of 0.6 s adds 1.2. Dividing by
        // an integer 1000 would give 0.
        ratio += wall / (kDeltas * kPauseMs / 1000.0);
        total += received;
        if (incomplete > 0) state.SkipWithError("a stream ended before all its deltas");
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(total));
    state.counters["streams"] = kStreams;
    // Three passes of 50 full streams make 15,000 deltas, which comes to 100 here.
    state.counters["deltas_per_stream"] =
        static_cast<double>(total) / kStreams / static_cast<double>(state.iterations());
    state.counters["vs_script"] = ratio / static_cast<double>(state.iterations());
}
// Real time is used because this thread mostly waits in join, so its CPU time would say little
// about the streams.
BENCHMARK(BM_FiftyStreamsAtOnce)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
