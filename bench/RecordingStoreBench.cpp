// The recording store against the plain file and cipher work it stands on. Each benchmark runs ours and the
// counterpart in alternation and reports ratio_ours_over_raw (time ours / time raw).
//
// append: one 0.5 s range (seal, write, sync, folder sync, journal, sync) against plain writes and syncs of the
// same bytes, the new file's folder synchronised too; goal <= 1.3.
//
// coldload: a 4-hour journal (28,800 frames) by a new store against a read of it and a one-call AES-256-GCM open
// of each frame; goal <= 1.5. ratio_to_keyed_open is against the same opens with the key set up once, as the
// replay opens them.
//
// warmload: the same journal again, nothing new: it must open no frame (recordsReplayed stays).
//
// recover: recovery of 4 hours of ranges against reading, opening and hashing the same files; goal <= 1.3.
//
// compose: the WAV composer over 4 hours in 1 MiB requests against reading and opening the ranges; goal <= 1.3.
// digest_share is the part of the counterpart's time that the SHA-256 of the same ranges would take (the store
// proves every range it reads against its digest); ratio_over_raw_and_digest is ours against reading, opening
// and hashing, which leaves only the composer's and the store's own work above 1.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <fstream>

#include "base/Files.h"
#include "os/crypto/Crypto.h"
#include "recordings/store/RecordingStore.h"
#include "recordings/store/WAVComposer.h"

namespace orvan {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const Identity kIdentity{"bench-user", "bench-workspace"};
constexpr std::int64_t kRange = 8000;  // 0.5 s

Bytes samples(std::int64_t count, std::uint8_t seed) {
    Bytes b(std::size_t(count) * 2);
    for (std::size_t i = 0; i < b.size(); ++i) b[i] = std::uint8_t(seed + i * 13);
    return b;
}

void plainWrite(const fs::path& path, const Bytes& data, int flags) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | flags, 0600);
    if (::write(fd, data.data(), data.size()) != ssize_t(data.size())) std::abort();
    ::fsync(fd);
    ::close(fd);
}

// A new file's name lasts through a crash only once its folder is synchronised as well.
void syncFolder(const fs::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    ::fsync(fd);
    ::close(fd);
}

void report(benchmark::State& state, Clock::duration ours, Clock::duration raw) {
    const double o = std::chrono::duration<double>(ours).count();
    const double r = std::chrono::duration<double>(raw).count();
    if (o > 0 && r > 0) state.counters["ratio_ours_over_raw"] = o / r;
}

void BM_AppendRange_Ratio(benchmark::State& state) {
    TemporaryDirectory folder;
    auto key = crypto::SymmetricKey::generate();
    RecordingStore store(folder.path(), kIdentity, key, false);
    const UUID id = UUID::random();
    store.save(RecordingManifest::make(id, kIdentity, "bench", {}, 16000));
    const Bytes bytes = samples(kRange, 1);
    const fs::path plain = folder.path() / "plain";
    fs::create_directory(plain);
    // The counterpart writes what the store writes, as durably: the sealed range as a new file (its data and its
    // folder synchronised) and one journal frame of its size.
    const std::size_t frameSize =
        4 + 28 +
        RecordingStore::JournalRecord{
            RecordingStore::JournalRecord::Range{AudioRange{UUID::random(), 0, kRange, std::string(64, 'a'), {}}}}
            .encode()
            .size();
    const Bytes sealedSize(bytes.size() + 28, 7);
    const Bytes frame(frameSize, 9);
    Clock::duration ours{}, raw{};
    int n = 0;
    for (auto _ : state) {
        const auto a = Clock::now();
        store.append(bytes, kRange, id);
        const auto b = Clock::now();
        plainWrite(plain / std::to_string(n++), sealedSize, O_TRUNC);
        syncFolder(plain);
        plainWrite(plain / "journal", frame, O_APPEND);
        const auto c = Clock::now();
        ours += b - a;
        raw += c - b;
    }
    report(state, ours, raw);
}
BENCHMARK(BM_AppendRange_Ratio)->Iterations(300);

// A recording whose journal holds `ranges` range records (and whose range files exist when `files`).
struct Fixture {
    TemporaryDirectory folder;
    crypto::SymmetricKey key = crypto::SymmetricKey::generate();
    UUID id = UUID::random();
    std::vector<Bytes> boxes;  // the journal's sealed boxes, for the counterpart

    Fixture(std::int64_t ranges, bool files) {
        RecordingStore store(folder.path(), kIdentity, key, false);
        RecordingManifest m = RecordingManifest::make(id, kIdentity, "bench", {}, 16000);
        store.save(m);
        Bytes journal;
        const Bytes audio = samples(kRange, 3);
        const std::string digest = hexDigest(crypto::sha256(audio));
        for (std::int64_t i = 0; i < ranges; ++i) {
            const AudioRange r{UUID::random(), i * kRange, (i + 1) * kRange, digest, {}};
            const std::string json = RecordingStore::JournalRecord{RecordingStore::JournalRecord::Range{r}}.encode();
            Bytes box = crypto::sealAESGCM(key, toBytes(json));
            journal.push_back(std::uint8_t(box.size() >> 24));
            journal.push_back(std::uint8_t(box.size() >> 16));
            journal.push_back(std::uint8_t(box.size() >> 8));
            journal.push_back(std::uint8_t(box.size()));
            journal.insert(journal.end(), box.begin(), box.end());
            boxes.push_back(std::move(box));
            if (files) {
                std::ofstream out(store.recordingFolder(id) / r.filename(), std::ios::binary);
                const Bytes sealed = crypto::sealAESGCM(key, audio);
                out.write(reinterpret_cast<const char*>(sealed.data()), std::streamsize(sealed.size()));
            }
        }
        std::ofstream(store.recordingFolder(id) / "journal.log", std::ios::binary)
            .write(reinterpret_cast<const char*>(journal.data()), std::streamsize(journal.size()));
    }
    fs::path journalPath() const { return folder.path() / kIdentity.storageID() / id.uppercase() / "journal.log"; }
};

void BM_ColdLoad4Hours_Ratio(benchmark::State& state) {
    Fixture f(28800, false);
    Clock::duration ours{}, raw{}, keyed{};
    Bytes plain;
    for (auto _ : state) {
        const auto a = Clock::now();
        RecordingStore store(f.folder.path(), kIdentity, f.key, false);
        benchmark::DoNotOptimize(store.load(f.id).ranges.size());
        const auto b = Clock::now();
        const Bytes all = readFile(f.journalPath(), std::size_t(1) << 30);
        std::size_t at = 0;
        while (at < all.size()) {
            const std::size_t length =
                (std::size_t(all[at]) << 24) | (all[at + 1] << 16) | (all[at + 2] << 8) | all[at + 3];
            crypto::openAESGCMInto(f.key, all.data() + at + 4, length, plain);
            at += 4 + length;
        }
        const auto c = Clock::now();
        const Bytes again = readFile(f.journalPath(), std::size_t(1) << 30);
        crypto::AESGCMOpener opener(f.key);
        for (at = 0; at < again.size();) {
            const std::size_t length =
                (std::size_t(again[at]) << 24) | (again[at + 1] << 16) | (again[at + 2] << 8) | again[at + 3];
            opener.openInto(again.data() + at + 4, length, plain);
            at += 4 + length;
        }
        keyed += Clock::now() - c;
        ours += b - a;
        raw += c - b;
    }
    report(state, ours, raw);
    state.counters["ratio_to_keyed_open"] = std::chrono::duration<double>(ours) / keyed;
}
BENCHMARK(BM_ColdLoad4Hours_Ratio)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_WarmLoad4Hours(benchmark::State& state) {
    Fixture f(28800, false);
    RecordingStore store(f.folder.path(), kIdentity, f.key, false);
    store.load(f.id);
    const std::int64_t replayed = store.recordsReplayed();
    for (auto _ : state) benchmark::DoNotOptimize(store.load(f.id).ranges.size());
    state.counters["frames_opened"] = double(store.recordsReplayed() - replayed);
}
BENCHMARK(BM_WarmLoad4Hours)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Recover4Hours_Ratio(benchmark::State& state) {
    Fixture f(28800, true);
    Clock::duration ours{}, raw{};
    Bytes plain;
    const fs::path folder = f.folder.path() / kIdentity.storageID() / f.id.uppercase();
    RecordingStore first(f.folder.path(), kIdentity, f.key, false);
    const RecordingManifest m = first.load(f.id);
    for (auto _ : state) {
        const auto a = Clock::now();
        RecordingStore store(f.folder.path(), kIdentity, f.key, false);
        benchmark::DoNotOptimize(store.recover().size());
        const auto b = Clock::now();
        for (const AudioRange& r : m.ranges) {
            const Bytes sealed = readFile(folder / r.filename(), 1 << 20);
            crypto::openAESGCMInto(f.key, sealed.data(), sealed.size(), plain);
            benchmark::DoNotOptimize(crypto::sha256(plain));
        }
        const auto c = Clock::now();
        ours += b - a;
        raw += c - b;
    }
    report(state, ours, raw);
}
BENCHMARK(BM_Recover4Hours_Ratio)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Compose4Hours_Ratio(benchmark::State& state) {
    Fixture f(28800, true);
    RecordingStore store(f.folder.path(), kIdentity, f.key, false);
    const RecordingManifest m = store.load(f.id);
    const fs::path folder = f.folder.path() / kIdentity.storageID() / f.id.uppercase();
    Clock::duration ours{}, raw{}, digests{};
    Bytes plain;
    Bytes chunk;
    for (auto _ : state) {
        const auto a = Clock::now();
        WAVComposer composer(m, [&](const AudioRange& r) { return store.audio(r, f.id); });
        for (std::int64_t offset = 0; offset < composer.contentLength(); offset += 1 << 20)
            composer.bytesInto(offset, 1 << 20, chunk);
        const auto b = Clock::now();
        for (const AudioRange& r : m.ranges) {
            const Bytes sealed = readFile(folder / r.filename(), 1 << 20);
            crypto::openAESGCMInto(f.key, sealed.data(), sealed.size(), plain);
        }
        const auto c = Clock::now();
        for (std::size_t i = 0; i < m.ranges.size(); ++i) benchmark::DoNotOptimize(crypto::sha256(plain));
        digests += Clock::now() - c;
        ours += b - a;
        raw += c - b;
    }
    report(state, ours, raw);
    state.counters["digest_share"] = std::chrono::duration<double>(digests) / raw;
    state.counters["ratio_over_raw_and_digest"] = std::chrono::duration<double>(ours) / (raw + digests);
}
BENCHMARK(BM_Compose4Hours_Ratio)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace orvan

BENCHMARK_MAIN();
