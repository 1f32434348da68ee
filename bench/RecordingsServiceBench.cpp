// The recordings service client's hot paths, each as a ratio to its plain counterpart:
// - the event stream reader: 16 MiB of snapshot events in 16 KiB pieces, framed by ServiceEventFramer (the
//   reader's framing, as its reading task runs it), against splitting the same pieces at line feeds with memchr;
//   the target is 4x;
// - a range upload: a 16,000-sample range built by uploadRequest and sent over loopback through the client's
//   transport and reply check, against a plain libcurl PUT of the same bytes to the same server; the target is
//   1.2x. Also against the bare HTTP session and a plain PUT carrying the upload's header fields;
// - the local backend's recognizer: four recordings streaming at once through LocalTranscriber, against
//   pocketsphinx alone decoding the same audio, its utterances split at the pauses as the transcriber splits
//   them; the target is 1.2x.

#include <benchmark/benchmark.h>
#include <pocketsphinx.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "DeliveryBench.h"
#include "LineSplit.h"
#include "RoundTimes.h"
#include "ThreadSwitches.h"
#include "base/Encoding.h"
#include "base/async/RunLoop.h"
#include "os/crypto/Crypto.h"
#include "recordings/service/ServiceClient.h"
#include "recordings/service/ServiceEventStream.h"
#include "tests/support/LocalTranscriber.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/RunTask.h"
#include "tests/support/SpokenAudio.h"

namespace {

using namespace orvan;
using bench::median;
using bench::since;

// ---- the event stream reader ----

std::vector<std::string> snapshotPieces() {
    std::string stream;
    for (int i = 0; stream.size() < 16u * 1024 * 1024; ++i) {
        stream += "event: snapshot\ndata: {\"id\":\"run-" + std::to_string(i) +
                  "\",\"status\":\"running\",\"error_code\":null,\"kind\":\"chat\",\"partial\":\"" +
                  std::string(60 + i % 90, 'a' + i % 26) + "\",\"charged_eur\":0.0" + std::to_string(i % 10) + "}\n\n";
        if (i % 16 == 0) stream += ": keep-alive\r\n";
    }
    std::vector<std::string> pieces;
    for (std::size_t at = 0; at < stream.size(); at += 16 * 1024) pieces.push_back(stream.substr(at, 16 * 1024));
    return pieces;
}

void BM_EventStreamReader(benchmark::State& state) {
    static const std::vector<std::string> pieces = snapshotPieces();
    double reader = 0, baseline = 0;
    std::size_t snapshots = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        ServiceEventFramer framer([&](std::string_view data) { benchmark::DoNotOptimize(snapshots += !data.empty()); });
        for (const auto& piece : pieces) framer.feed(piece);
        reader += since(start);
        start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(splitWithMemchr(pieces));
        baseline += since(start);
    }
    state.counters["MiB_per_s"] = 16.0 * static_cast<double>(state.iterations()) / reader;
    state.counters["ratio_to_memchr"] = reader / baseline;
}
BENCHMARK(BM_EventStreamReader)->Unit(benchmark::kMillisecond)->Iterations(20);

// ---- a range upload over loopback ----

void BM_RangeUpload(benchmark::State& state) {
    const UUID rangeID = UUID::random();
    testing::LoopbackServer server;
    server.route("PUT", "/api/v1/recordings/r-1/ranges/" + rangeID.uppercase(),
                 [&](const testing::LoopbackRequest&, testing::LoopbackResponse& response) {
                     response.headers = {{"Content-Type", "application/json"}};
                     response.body =
                         R"({"range_id":")" + rangeID.lowercase() + R"(","durable":true,"committed":false})";
                 });
    server.start();
    std::string bytes(32000, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 31);
    const AudioRange range{rangeID, 8000, 24000, hexEncode(crypto::sha256(std::string_view(bytes))), std::nullopt};
    const ServiceClient client("http://127.0.0.1:" + std::to_string(server.port()),
                               std::make_shared<URLSessionTransport>(), "dev-bench");
    const RemoteRecording remote = RemoteRecording::make("r-1", 1);

    const std::string url = server.url("api/v1/recordings/r-1/ranges/" + rangeID.uppercase());
    std::vector<double> ours, plain, session;
    RunLoop loop;
    auto sendOurs = [&] {
        const auto start = std::chrono::steady_clock::now();
        HTTPRequest request = client.uploadRequest(range, remote, "token", "native");
        request.body = toBytes(bytes);
        benchmark::DoNotOptimize(testing::runTask(loop, client.response<RangeReceipt>(std::move(request))));
        ours.push_back(since(start));
    };
    // The same PUT through the HTTP session alone: what the client adds on top of its transport.
    auto sendBare = [&] {
        const auto start = std::chrono::steady_clock::now();
        HTTPRequest bare;
        bare.method = "PUT";
        bare.url = url;
        bare.body = toBytes(bytes);
        benchmark::DoNotOptimize(testing::runTask(loop, HTTPSession::shared().data(std::move(bare))));
        session.push_back(since(start));
    };
    bench::PlainPuts puts;
    const std::vector<std::string> plainBody = {bytes};
    auto sendPlain = [&] {
        bool failed = false;
        plain.push_back(puts.send(
            plainBody, [&](std::size_t) { return url; }, failed));
    };
    // A plain libcurl PUT carrying the upload's own header fields: what those fields cost curl and the server.
    std::vector<double> plainHeaded;
    CURL* curl = curl_easy_init();
    curl_slist* fields = nullptr;
    for (const auto& [name, value] : client.uploadRequest(range, remote, "token", "native").headers.fields)
        fields = curl_slist_append(fields, (name + ": " + value).c_str());
    auto sendPlainHeaded = [&] {
        const auto start = std::chrono::steady_clock::now();
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, "PUT");
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, bytes.data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(bytes.size()));
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, fields);
        curl_easy_setopt(
            curl, CURLOPT_WRITEFUNCTION,
            +[](char*, std::size_t size, std::size_t count, void*) { return size * count; });
        if (curl_easy_perform(curl) != CURLE_OK) state.SkipWithError("a plain PUT failed");
        plainHeaded.push_back(since(start));
    };
    // A new order every round: whichever send follows a plain one on its other connection pays for the switch,
    // and a fixed turn order would give that cost to the same send every time.
    std::vector<std::function<void()>> sends = {sendOurs, sendBare, sendPlain, sendPlainHeaded};
    std::mt19937 order(7);
    for (auto _ : state) {
        std::shuffle(sends.begin(), sends.end(), order);
        for (const auto& send : sends) send();
    }
    // Hand-offs between threads a request costs: every thread's voluntary switches over a run of each send.
    const auto switchesPer = [&](const std::function<void()>& send, const char* name) {
        constexpr int kRounds = 200;
        const auto before = bench::ThreadSwitches::now();
        for (int i = 0; i < kRounds; ++i) send();
        state.counters[std::string("switches_") + name] =
            bench::ThreadSwitches::now().switchesSince(before, kRounds, name);
    };
    switchesPer(sendOurs, "ours");
    switchesPer(sendBare, "session");
    switchesPer(sendPlain, "libcurl");
    curl_slist_free_all(fields);
    curl_easy_cleanup(curl);
    state.counters["ratio_to_libcurl"] = median(ours) / median(plain);
    state.counters["ratio_to_session"] = median(ours) / median(session);
    state.counters["ratio_to_libcurl_same_fields"] = median(ours) / median(plainHeaded);
    state.counters["session_to_libcurl"] = median(session) / median(plain);
    state.counters["ours_us"] = median(ours) * 1e6;
    state.counters["session_us"] = median(session) * 1e6;
    state.counters["libcurl_us"] = median(plain) * 1e6;
}
BENCHMARK(BM_RangeUpload)->Unit(benchmark::kMicrosecond)->Iterations(300);

// ---- the recognizer ----

std::vector<std::int16_t> meetingAudio() {
    std::vector<std::int16_t> audio;
    for (const char* sentence : {"the quick brown fox jumps over the lazy dog", "we meet again next week",
                                 "please send the notes to everyone"}) {
        auto said = testing::spokenSentence(sentence);
        if (!said) return {};
        audio.insert(audio.end(), said->begin(), said->end());
        audio.insert(audio.end(), 12000, 0);
    }
    return audio;
}

void decodeAlone(const std::vector<std::int16_t>& audio) {
    cmd_ln_t* config =
        cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", "/usr/share/pocketsphinx/model/en-us/en-us", "-lm",
                    "/usr/share/pocketsphinx/model/en-us/en-us.lm.bin", "-dict",
                    "/usr/share/pocketsphinx/model/en-us/cmudict-en-us.dict", "-logfn", "/dev/null", nullptr);
    ps_decoder_t* ps = ps_init(config);
    // Utterances end where the speech does, as the transcriber splits them: 0.1 s pieces, and the words of each
    // utterance read once it ends.
    const auto words = [ps] {
        int count = 0;
        for (ps_seg_t* seg = ps_seg_iter(ps); seg; seg = ps_seg_next(seg)) count += ps_seg_word(seg) != nullptr;
        benchmark::DoNotOptimize(count);
    };
    ps_start_utt(ps);
    bool speech = false;
    for (std::size_t at = 0; at < audio.size(); at += 1600) {
        ps_process_raw(ps, audio.data() + at, std::min<std::size_t>(1600, audio.size() - at), FALSE, FALSE);
        const bool inSpeech = ps_get_in_speech(ps);
        speech = speech || inSpeech;
        if (!inSpeech && speech) {
            ps_end_utt(ps);
            words();
            ps_start_utt(ps);
            speech = false;
        }
    }
    ps_end_utt(ps);
    words();
    ps_free(ps);
    cmd_ln_free_r(config);
}

void BM_LocalTranscriber(benchmark::State& state) {
    static const std::vector<std::int16_t> audio = meetingAudio();
    if (audio.empty()) {
        state.SkipWithError("espeak-ng is needed");
        return;
    }
    double ours = 0, alone = 0;
    int round = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        {
            testing::LocalTranscriber transcriber;
            // Four recordings streaming at once: each gets its next half second in turn.
            for (std::size_t at = 0; at < audio.size(); at += 8000) {
                for (int r = 0; r < 4; ++r) {
                    const auto end = std::min(audio.size(), at + 8000);
                    transcriber.feed("rec-" + std::to_string(round) + "-" + std::to_string(r),
                                     std::vector<std::int16_t>(audio.begin() + static_cast<long>(at),
                                                               audio.begin() + static_cast<long>(end)));
                }
            }
            for (int r = 0; r < 4; ++r) transcriber.finish("rec-" + std::to_string(round) + "-" + std::to_string(r));
            transcriber.waitUntilIdle(600);
        }
        ours += since(start);
        ++round;
        start = std::chrono::steady_clock::now();
        for (int r = 0; r < 4; ++r) decodeAlone(audio);
        alone += since(start);
    }
    state.counters["audio_s"] = static_cast<double>(audio.size()) / 16000.0 * 4;
    state.counters["ratio_to_pocketsphinx"] = ours / alone;
}
BENCHMARK(BM_LocalTranscriber)->Unit(benchmark::kSecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
