// The home side of the recordings module against the plain work it stands on. Each benchmark runs ours and the
// counterpart in alternation and reports ratio_ours_over_raw (time ours / time raw).
//
// stage: a 100,000,000-byte file staged into the share inbox (382 chunks, each sealed and put in place durably,
// then the envelope and the hand-over) against reading the same chunks, sealing them with AES-256-GCM and
// writing and fsyncing each as a new file, the folder synchronised once; goal <= 1.3. peak_heap_chunks is the
// most heap staging held at once above what it started with, in chunks of 256 KiB; goal <= 2.
//
// extract: the same item extracted into a new file against reading, opening and appending the same chunk files
// and one fsync of the target; goal <= 1.3.
//
// itemspage: a 1,000-item action item page decoded as the service client decodes it against a plain nlohmann
// parse of the same bytes; goal <= 1.5.
//
// snapshot: a widget snapshot saved by its store against writeFileAtomic of the same bytes; goal <= 1.2.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <new>

#include <nlohmann/json.hpp>

#include "base/Encoding.h"
#include "base/Files.h"
#include "os/crypto/Crypto.h"
#include "recordings/home/RecordingsWidgetSnapshotStore.h"
#include "recordings/home/ShareInbox.h"
#include "recordings/service/HomeRecords.h"
#include "recordings/service/ServiceReply.h"

// Live heap bytes, counted through the global operators (this program's only).
namespace {
// Bytes in blocks now held through the operators below; peakBytes is the highest total seen since
// it was last set. Memory that C code takes straight from malloc is not counted.
std::atomic<long long> liveBytes{0};
std::atomic<long long> peakBytes{0};
void counted(void* p) {
    // fetch_add returns the value before the addition, so the size is added once more to get the
    // new total. The usable size can exceed the size asked for, but delete can read the same
    // figure back, so both move the count by the same amount.
    const long long now = liveBytes.fetch_add(static_cast<long long>(malloc_usable_size(p))) +
                          static_cast<long long>(malloc_usable_size(p));
    long long peak = peakBytes.load();
    // A failed exchange loads the current peak into `peak`, so the loop retries only while this
    // thread's total is still higher.
    while (now > peak && !peakBytes.compare_exchange_weak(peak, now)) {}
}
}  // namespace

void* operator new(std::size_t size) {
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr) throw std::bad_alloc();
    counted(p);
    return p;
}
void* operator new[](std::size_t size) { return ::operator new(size); }
void operator delete(void* p) noexcept {
    if (p == nullptr) return;
    // Taken before the free: a freed block may no longer be asked its size.
    liveBytes.fetch_sub(static_cast<long long>(malloc_usable_size(p)));
    std::free(p);
}
void operator delete[](void* p) noexcept { ::operator delete(p); }
void operator delete(void* p, std::size_t) noexcept { ::operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { ::operator delete(p); }

namespace orvan {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// With chunks of 262,144 bytes this is 381 full ones and a last one of 123,136, so the short final
// chunk is exercised too.
constexpr std::int64_t kItemBytes = 100'000'000;

void report(benchmark::State& state, Clock::duration ours, Clock::duration raw) {
    const double o = std::chrono::duration<double>(ours).count();
    const double r = std::chrono::duration<double>(raw).count();
    // A ratio of the times summed over the iterations, not a mean of ratios. With a zero on either
    // side no counter is written, which also avoids dividing by zero.
    if (o > 0 && r > 0) state.counters["ratio_ours_over_raw"] = o / r;
}

// Syncing a file does not by itself make its name in the folder durable; syncing the folder does.
void syncFolder(const fs::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    ::fsync(fd);
    ::close(fd);
}

fs::path sourceFile(const fs::path& folder) {
    const fs::path path = folder / "source.bin";
    std::ofstream out(path, std::ios::binary);
    std::vector<char> block(1 << 20);
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 31 + 7);
    // 95 whole blocks of 1 MiB and a last write of 385,280 bytes, where min cuts the block short.
    // `left` then goes below zero, which ends the loop.
    for (std::int64_t left = kItemBytes; left > 0; left -= static_cast<std::int64_t>(block.size())) {
        out.write(block.data(), std::min<std::streamsize>(left, static_cast<std::streamsize>(block.size())));
    }
    return path;
}

// The order of the members matters: they are built from top to bottom, so `folder` must come
// before the source and the inbox that lie in it, and `receiver` before the destination that takes
// its public key. Destruction runs the other way, so the folder outlives the inbox. Creating a
// fixture writes the whole source file.
struct InboxFixture {
    TemporaryDirectory folder;
    fs::path source = sourceFile(folder.path());
    crypto::X25519PrivateKey receiver = crypto::X25519PrivateKey::generate();
    ShareInbox inbox{folder.path() / "inbox", systemClock()};
    ShareInbox::Destination destination{receiver.publicKey(), Identity{"bench-user", "bench-workspace"}};

    UUID stage() {
        return inbox.stage(
            source, "Bench", destination, [] { return false; }, [](auto, auto) {});
    }
};

// What staging must do at the least: each chunk read, sealed, written as a new file and synchronised.
void rawStage(const fs::path& source, const fs::path& folder, const crypto::SymmetricKey& key) {
    fs::create_directory(folder);
    const int in = ::open(source.c_str(), O_RDONLY);
    Bytes plain(ShareInbox::chunkSize), sealed;
    for (int index = 0;; ++index) {
        const ssize_t n = ::read(in, plain.data(), plain.size());
        if (n <= 0) break;
        crypto::sealAESGCMInto(key, plain.data(), static_cast<std::size_t>(n), sealed);
        const fs::path file = folder / (std::to_string(index) + ".sealed");
        const int out = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (::write(out, sealed.data(), sealed.size()) != static_cast<ssize_t>(sealed.size())) std::abort();
        ::fsync(out);
        ::close(out);
    }
    ::close(in);
    syncFolder(folder);
}

void BM_StageItem_Ratio(benchmark::State& state) {
    InboxFixture f;
    const auto key = crypto::SymmetricKey::generate();
    Clock::duration ours{}, raw{};
    long long peak = 0;
    for (auto _ : state) {
        // Setting the peak to the present live total leaves out what the fixture already holds, so
        // the difference is the extra heap of this staging alone: 524,288 bytes above the start
        // give 2 chunks.
        const long long before = liveBytes.load();
        peakBytes.store(before);
        const auto a = Clock::now();
        const UUID id = f.stage();
        const auto b = Clock::now();
        peak = std::max(peak, peakBytes.load() - before);
        rawStage(f.source, f.folder.path() / "raw", key);
        const auto c = Clock::now();
        ours += b - a;
        raw += c - b;
        f.inbox.remove(id);
        fs::remove_all(f.folder.path() / "raw");
    }
    report(state, ours, raw);
    state.counters["peak_heap_chunks"] = static_cast<double>(peak) / static_cast<double>(ShareInbox::chunkSize);
}
// The library's own time covers both sides and the clearing up; only the counters tell them apart.
BENCHMARK(BM_StageItem_Ratio)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ExtractItem_Ratio(benchmark::State& state) {
    InboxFixture f;
    // Staged once: every pass extracts this same item, so extracting must leave it in place.
    const UUID id = f.stage();
    // Repeats the inbox's layout on disk: a folder named by the upper-case id with `.ready`,
    // holding envelope.json and the chunks as 0.sealed, 1.sealed and so on. If the inbox changes
    // it, this side has to follow.
    const fs::path item = f.inbox.root() / (id.uppercase() + ".ready");
    // The counterpart opens the same boxes: the key is derived as a receiver derives it.
    const nlohmann::json envelope = nlohmann::json::parse(readTextFile(item / "envelope.json", 1 << 20));
    const Bytes ephemeral = *base64Decode(envelope["ephemeral"].get<std::string>());
    // The receiver's private key and the ephemeral public key from the envelope give the secret
    // the sender had. The id and the label go into the derivation too, so a difference in either
    // from what staging used gives another key, and no chunk would open.
    const crypto::SymmetricKey key(crypto::hkdfSHA256(f.receiver.sharedSecret(ephemeral), toBytes(id.uppercase()),
                                                      toBytes("parvels-share-v1"), 32));
    // Division rounded up: (100,000,000 + 262,143) / 262,144 is 382, where plain division would
    // give 381 and lose the short last chunk.
    const std::int64_t chunks = (kItemBytes + ShareInbox::chunkSize - 1) / ShareInbox::chunkSize;
    Clock::duration ours{}, raw{};
    Bytes sealed(ShareInbox::sealedChunkLimit), plain;
    for (auto _ : state) {
        const fs::path target = f.folder.path() / "out.bin";
        const fs::path rawTarget = f.folder.path() / "raw.bin";
        const auto a = Clock::now();
        f.inbox.extract(id, f.receiver, f.destination.identity.value(), target, [] { return false; });
        const auto b = Clock::now();
        // O_EXCL refuses an existing file, so the removal at the end of the pass is what lets the
        // next one open it.
        const int out = ::open(rawTarget.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        for (std::int64_t index = 0; index < chunks; ++index) {
            const fs::path file = item / (std::to_string(index) + ".sealed");
            const int in = ::open(file.c_str(), O_RDONLY);
            // One read takes the whole file because the buffer has the size of the largest sealed
            // chunk; `n` is the true length, shorter for the last.
            const ssize_t n = ::read(in, sealed.data(), sealed.size());
            ::close(in);
            // Associated data ties a box to its item and position: the id with `:0` for the first
            // chunk, `:1` for the second. It must equal what the chunk was sealed with, or
            // authentication fails.
            const std::string aad = id.uppercase() + ":" + std::to_string(index);
            crypto::openAESGCMInto(key, sealed.data(), static_cast<std::size_t>(n), plain,
                                   {reinterpret_cast<const std::uint8_t*>(aad.data()), aad.size()});
            if (::write(out, plain.data(), plain.size()) != static_cast<ssize_t>(plain.size())) std::abort();
        }
        ::fsync(out);
        ::close(out);
        syncFolder(f.folder.path());
        const auto c = Clock::now();
        ours += b - a;
        raw += c - b;
        fs::remove(target);
        fs::remove(rawTarget);
    }
    report(state, ours, raw);
}
BENCHMARK(BM_ExtractItem_Ratio)->Unit(benchmark::kMillisecond)->Iterations(5);

std::string itemsPage(int count) {
    std::string out = R"({"workspace_id":"W","counts":{"open":)" + std::to_string(count) +
                      R"(,"everyone_open":1000,"overdue":3,"no_due_date":10,"date_needs_review":1},"items":[)";
    for (int i = 0; i < count; ++i) {
        char id[40];
        // Zero-padded to twelve digits, so item 7 ends in 000000000007; the id is 36 characters
        // and fits the buffer with its terminator.
        std::snprintf(id, sizeof id, "00000000-0000-4000-8000-%012d", i);
        out +=
            std::string(i ? "," : "") + R"({"id":")" + id +
            R"(","result_id":"C0FFEE00-1111-4222-8333-444455556666","recording_id":"0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d",)"
            R"("meeting_title":"Weekly planning with the whole team","meeting_date":"2026-01-05","revision":"rev-1",)"
            R"("step_index":)" +
            std::to_string(i % 7) +
            R"(,"title":"Send the notes of the meeting to everyone who could not come","owner_label":"Ada",)"
            R"("overdue":false,"no_due_date":false,"date_needs_review":false,"due_date":"2026-01-09",)"
            R"("assigned_to_me":true,"completed":false,"version":)" +
            std::to_string(i % 5 + 1) + R"(,"owner_speaker_binding":"spk_1","can_edit":true})";
    }
    return out + R"(],"next_cursor":"c-1000"})";
}

void BM_ActionItemsPage_Ratio(benchmark::State& state) {
    const Bytes body = toBytes(itemsPage(1000));
    Clock::duration ours{}, raw{};
    for (auto _ : state) {
        const auto a = Clock::now();
        benchmark::DoNotOptimize(decodeServiceBody<HomeActionItemsPage>(body).items.size());
        const auto b = Clock::now();
        benchmark::DoNotOptimize(nlohmann::json::parse(body.begin(), body.end()).size());
        const auto c = Clock::now();
        ours += b - a;
        raw += c - b;
    }
    report(state, ours, raw);
}
BENCHMARK(BM_ActionItemsPage_Ratio)->Unit(benchmark::kMicrosecond)->Iterations(200);

void BM_SnapshotSave_Ratio(benchmark::State& state) {
    TemporaryDirectory folder;
    const Identity identity{"bench-user", "bench-workspace"};
    const WallTime now = std::chrono::system_clock::now();
    std::vector<RecordingsWidgetSnapshot::OpenItem> rows;
    for (int i = 0; i < 3; ++i) {
        rows.push_back({UUID::random(), UUID::random(), "Send the notes", "Weekly planning", "Fri", false, 2, true});
    }
    const RecordingsWidgetSnapshot snapshot = RecordingsWidgetSnapshot::make(
        identity, now, now + std::chrono::hours(24),
        RecordingsWidgetSnapshot::Meeting::make(UUID::random(), "Weekly planning", now - std::chrono::hours(2), 3600.0),
        RecordingsWidgetSnapshot::NextMeeting{"Standup", now + std::chrono::hours(1)}, std::nullopt,
        RecordingsWidgetSnapshot::OpenItems::make(12, rows), true, std::nullopt, 1234.5);
    RecordingsWidgetSnapshotStore store(folder.path() / "widgets");
    store.activate(identity);
    // Serialised once ahead of the loop: the plain side pays for writing alone, while save starts
    // from the snapshot object.
    const std::string bytes = widgetSnapshotJSON(snapshot).dump();
    const fs::path plain = folder.path() / "plain";
    fs::create_directory(plain);
    Clock::duration ours{}, raw{};
    for (auto _ : state) {
        const auto a = Clock::now();
        // A refused save could be timed as a very fast one, so it ends the program instead.
        if (!store.save(snapshot)) std::abort();
        const auto b = Clock::now();
        writeFileAtomic(plain / RecordingsWidgetSnapshotStore::fileName, bytes);
        const auto c = Clock::now();
        ours += b - a;
        raw += c - b;
    }
    report(state, ours, raw);
}
BENCHMARK(BM_SnapshotSave_Ratio)->Unit(benchmark::kMicrosecond)->Iterations(300);

}  // namespace
}  // namespace orvan

BENCHMARK_MAIN();
