// The recording assistant's hot paths, each as a ratio to its plain counterpart:
// - draft saves: 100 changes of a chat's draft within one second go to the journal as the session's draft
//   observer hands them over; reported are the writes actually stored (the queue coalesces waiting ones, so at
//   most one runs and one waits per recording) and the time of one stored write against sealing the same bytes
//   and writing them atomically; the target is 1.5x;
// - opening a recording: AssistantSession::open against the local backend over loopback (journal, "me", models,
//   keys, preference, chats, templates, results), against the same GETs sent back to back with plain libcurl;
//   the target is 1.2x;
// - decoding templates: ten pages of 200 templates decoded as the generic call does, against parsing the same
//   bodies with nlohmann; the target is 2x.

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "RoundTimes.h"
#include "base/Files.h"
#include "base/Json.h"
#include "base/async/RunLoop.h"
#include "os/crypto/Crypto.h"
#include "recordings/assistant/AssistantJournal.h"
#include "recordings/assistant/AssistantSession.h"
#include "recordings/assistant/AssistantTemplateRecords.h"
#include "recordings/service/ServiceReply.h"
#include "recordings/store/RecordingStore.h"
#include "tests/support/LocalBackend.h"

namespace {

using namespace orvan;
using bench::median;
using bench::since;

const Identity kIdentity{"user-local", "workspace-local"};

// ---- draft saves ----

void BM_DraftSaves(benchmark::State& state) {
    TemporaryDirectory folder;
    const crypto::SymmetricKey key = crypto::SymmetricKey::generate();
    auto store = std::make_shared<RecordingStore>(folder.path(), kIdentity, key, false);
    const AssistantJournal journal(store);
    const UUID recording = UUID::random();
    const UUID chat = UUID::random();
    AssistantLocalState local = AssistantLocalState::fresh(kIdentity, recording);
    std::string draft;
    double stored = 0, burst = 0, rounds = 0;
    std::vector<double> ours, plain;
    RunLoop loop;
    for (auto _ : state) {
        // 100 changes, one every 10 ms, as typing gives them.
        const std::uint64_t before = journal.storedWrites();
        for (int change = 0; change < 100; ++change) {
            draft += "word ";
            local.revision += 1;
            local.drafts[chat] = draft;
            journal.enqueue(local, [](std::exception_ptr) {});
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        local.revision += 1;
        loop.runUntilDone(journal.save(local));
        stored += static_cast<double>(journal.storedWrites() - before);
        rounds += 1;

        // The same 100 changes at once: the waiting write takes each newer state's place.
        const std::uint64_t beforeBurst = journal.storedWrites();
        for (int change = 0; change < 100; ++change) {
            draft += "x";
            local.revision += 1;
            local.drafts[chat] = draft;
            journal.enqueue(local, [](std::exception_ptr) {});
        }
        local.revision += 1;
        loop.runUntilDone(journal.save(local));
        burst += static_cast<double>(journal.storedWrites() - beforeBurst);

        // One stored write against sealing and writing the same bytes.
        local.revision += 1;
        auto start = std::chrono::steady_clock::now();
        loop.runUntilDone(journal.save(local));
        ours.push_back(since(start));
        const Bytes json = toBytes(writeJson(local));
        start = std::chrono::steady_clock::now();
        writeFileAtomic(folder.path() / "plain.sealed", crypto::sealAESGCM(key, json));
        plain.push_back(since(start));
    }
    state.counters["stored_per_100_changes"] = stored / rounds;
    state.counters["stored_per_burst_of_100"] = burst / rounds;
    state.counters["ratio_to_seal_and_write"] = median(ours) / median(plain);
}
BENCHMARK(BM_DraftSaves)->Unit(benchmark::kMillisecond)->Iterations(5);

// ---- opening a recording ----

std::size_t ignoreBody(char*, std::size_t size, std::size_t count, void*) { return size * count; }

void BM_OpenRecording(benchmark::State& state) {
    testing::LocalBackend backend;
    backend.start();
    backend.useScript({{"name", "own keys"}, {"assistant", {{"cost_source", nullptr}}}});
    const std::string token = backend.signInDevice("dev-bench");
    TemporaryDirectory folder;
    auto store = std::make_shared<RecordingStore>(folder.path(), kIdentity, crypto::SymmetricKey::generate(), false);
    const ServiceClient client(backend.origin(), std::make_shared<URLSessionTransport>(), "dev-bench");
    RunLoop loop;
    auto session = AssistantSession::create(client, {.clock = systemClock(), .loop = loop.ref()});
    const auto now = systemClock().wallNow();
    session->activate(AccessGrant::make(kIdentity, now - std::chrono::hours(1), now + std::chrono::hours(1), true,
                                        std::nullopt, std::nullopt),
                      token, AssistantJournal(store));
    const UUID recording = UUID::random();
    const std::string id = recording.uppercase();
    const std::vector<std::string> paths = {"me",
                                            "providers/models",
                                            "providers/credentials",
                                            "model-preferences/action",
                                            "recordings/" + id + "/chats",
                                            "action-templates",
                                            "recordings/" + id + "/actions"};
    CURL* curl = curl_easy_init();
    curl_slist* headers = curl_slist_append(nullptr, ("Authorization: Bearer " + token).c_str());
    headers = curl_slist_append(headers, "X-Parvels-Library-Scope: own");
    headers = curl_slist_append(headers, "X-Orvan-Device: dev-bench");
    std::vector<double> ours, plain;
    int round = 0;
    auto openOurs = [&] {
        const auto start = std::chrono::steady_clock::now();
        loop.runUntilDone(session->open(recording));
        ours.push_back(since(start));
    };
    auto openPlain = [&] {
        const auto start = std::chrono::steady_clock::now();
        for (const std::string& path : paths) {
            const std::string url = backend.origin() + "/api/v1/" + path;
            curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
            curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
            curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, ignoreBody);
            curl_easy_perform(curl);
        }
        plain.push_back(since(start));
    };
    std::vector<double> client7;
    auto sendClient = [&] {
        const auto start = std::chrono::steady_clock::now();
        for (const std::string& path : paths) loop.runUntilDone(client.assistant<nlohmann::json>(path, token, "GET"));
        client7.push_back(since(start));
    };
    for (auto _ : state) {
        if (round++ % 2 == 0) openOurs(), openPlain(), sendClient();
        else openPlain(), openOurs(), sendClient();
    }
    state.counters["ratio_client_to_libcurl"] = median(client7) / median(plain);
    state.counters["open_ms"] = median(ours) * 1000;
    state.counters["client_ms"] = median(client7) * 1000;
    state.counters["libcurl_ms"] = median(plain) * 1000;
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    if (!session->reconciled().get()) state.SkipWithError("the open did not finish");
    state.counters["ratio_to_libcurl"] = median(ours) / median(plain);
}
BENCHMARK(BM_OpenRecording)->Unit(benchmark::kMillisecond)->Iterations(100);

// ---- decoding templates ----

std::vector<Bytes> templatePages() {
    std::vector<Bytes> pages;
    for (int p = 0; p < 10; ++p) {
        nlohmann::json page = nlohmann::json::array();
        for (int i = 0; i < 200; ++i) {
            nlohmann::json t = {{"id", UUID::random().uppercase()},
                                {"name", "Template " + std::to_string(p * 200 + i)},
                                {"prompt", std::string(400, 'p')},
                                {"version", i},
                                {"scope", i % 2 ? "personal" : "team"},
                                {"can_manage", true},
                                {"model", "gpt-4o-mini"},
                                {"effort", nullptr},
                                {"created_at", "2026-12-01T10:00:00Z"}};
            if (i % 3 == 0) t["credential_id"] = UUID::random().uppercase();
            page.push_back(std::move(t));
        }
        pages.push_back(toBytes(page.dump()));
    }
    return pages;
}

void BM_DecodeTemplates(benchmark::State& state) {
    static const std::vector<Bytes> pages = templatePages();
    std::vector<double> ours, plain;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        std::size_t count = 0;
        for (const Bytes& page : pages) count += decodeServiceBody<std::vector<AssistantTemplate>>(page).size();
        benchmark::DoNotOptimize(count);
        ours.push_back(since(start));
        start = std::chrono::steady_clock::now();
        for (const Bytes& page : pages) benchmark::DoNotOptimize(nlohmann::json::parse(page.begin(), page.end()));
        plain.push_back(since(start));
    }
    state.counters["ratio_to_nlohmann"] = median(ours) / median(plain);
}
BENCHMARK(BM_DecodeTemplates)->Unit(benchmark::kMillisecond)->Iterations(50);

}  // namespace

BENCHMARK_MAIN();
