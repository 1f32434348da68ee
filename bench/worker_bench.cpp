// The worker's folder snapshots against their plain counterparts:
// - capture() as the index run calls it (its limits, its progress callback reading the clock at every file) over
//   a 20,000-file, 32 MiB tree vs the same required work done plainly: folders listed and their names sorted,
//   then per file in the same order open, status, read, status again, close and SHA-256, each text kept as a
//   snapshot keeps it (goal <= 1.2x the time); the leanest walk (openat/read/close, nothing kept) and a standard
//   C++ one are printed beside it for scale, and the index run's estimate() of the folder before it;
// - Journal::store_snapshot + Journal::snapshot (what an index run calls to store its capture and a work run to
//   read it back) on a 32 MiB snapshot, with their SQLite file work (the row written, the log synced and
//   checkpointed, the row read), vs raw AES-256-GCM on the same bytes both ways into fresh buffers (goal >= 0.8
//   of the throughput); their sealing and opening alone, the cipher in reused buffers and a plain file's write,
//   sync and read of the sealed bytes are printed beside it for scale.
// Each pair runs in alternation within one benchmark, so that noise hits both alike.

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>

#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include "worker/crypto.h"
#include "worker/index_run.h"
#include "worker/journal.h"
#include "worker/snapshot.h"

namespace orvan::worker {
namespace {

constexpr int kFiles = static_cast<int>(kIndexMaxFiles);
constexpr std::size_t kFileBytes = kIndexMaxBytes / kFiles - 1;  // stays just under the index run's limit

struct Tree {
    std::filesystem::path root;
    Tree() {
        root = std::filesystem::temp_directory_path() / ("orvan-worker-bench-" + std::to_string(::getpid()));
        for (int d = 0; d < 100; ++d) {
            auto dir = root / ("d" + std::to_string(d));
            std::filesystem::create_directories(dir);
            for (int f = 0; f < kFiles / 100; ++f) {
                std::string text(kFileBytes, 'a' + (f % 26));
                text[0] = static_cast<char>('A' + d % 26);
                std::ofstream(dir / ("f" + std::to_string(f) + ".txt"), std::ios::binary) << text;
            }
        }
    }
    ~Tree() { std::filesystem::remove_all(root); }
};

Tree& tree() {
    static Tree t;
    return t;
}

// The plain walk: readdir recursion, open and read every regular file.
std::size_t plainWalk(int dirFd, std::vector<char>& buffer) {
    std::size_t total = 0;
    DIR* dir = ::fdopendir(dirFd);
    while (dirent* e = ::readdir(dir)) {
        if (e->d_name[0] == '.') continue;
        if (e->d_type == DT_DIR) {
            int child = ::openat(dirFd, e->d_name, O_RDONLY | O_DIRECTORY);
            total += plainWalk(child, buffer);
        } else if (e->d_type == DT_REG) {
            int fd = ::openat(dirFd, e->d_name, O_RDONLY);
            ssize_t n;
            while ((n = ::read(fd, buffer.data(), buffer.size())) > 0) total += static_cast<std::size_t>(n);
            ::close(fd);
        }
    }
    ::closedir(dir);
    return total;
}

// The capture's required work done plainly, in the capture's order: each folder's names sorted, its files first,
// then its folders; per file openat, fstat, read, fstat, close and SHA-256, each text kept.
struct Kept {
    std::string path;
    std::string text;
    unsigned char digest[32];
};

void requiredWork(int dirFd, const std::string& relative, const EVP_MD* sha256, std::vector<Kept>& out) {
    std::vector<std::string> files, folders;
    DIR* dir = ::fdopendir(dirFd);
    while (dirent* e = ::readdir(dir)) {
        if (e->d_name[0] == '.') continue;
        (e->d_type == DT_DIR ? folders : files).emplace_back(e->d_name);
    }
    std::sort(files.begin(), files.end());
    std::sort(folders.begin(), folders.end());
    for (const auto& name : files) {
        int fd = ::openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        struct stat before, after;
        ::fstat(fd, &before);
        Kept kept{relative + "/" + name, std::string(static_cast<std::size_t>(before.st_size) + 1, '\0'), {}};
        ssize_t n = ::read(fd, kept.text.data(), kept.text.size());
        kept.text.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
        ::fstat(fd, &after);
        ::close(fd);
        EVP_Digest(kept.text.data(), kept.text.size(), kept.digest, nullptr, sha256, nullptr);
        out.push_back(std::move(kept));
    }
    for (const auto& name : folders)
        requiredWork(::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC), relative + "/" + name, sha256,
                     out);
    ::closedir(dir);
}

// The same walk in standard C++: a recursive directory iterator, each file read whole into a string.
std::size_t standardWalk(const std::filesystem::path& root) {
    std::size_t total = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        total += text.size();
    }
    return total;
}

void BM_CaptureVsRequiredWork(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    // The worker captures once per process. Repeated here, a capture would otherwise pay for the pages of the
    // previous snapshot again whenever the allocator happens to hand them back to the system between rounds.
    ::mallopt(M_TRIM_THRESHOLD, 1 << 30);
    Tree& t = tree();
    std::vector<char> buffer(1 << 16);
    EVP_MD* sha256 = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    Clock::duration ours{}, required{}, plain{}, standard{}, estimating{};
    // The index run's progress: the monotonic clock read at every file, a report every quarter of a second.
    auto clock = [] { return std::chrono::duration<double>(Clock::now().time_since_epoch()).count(); };
    std::size_t reported = 0;
    for (auto _ : state) {
        auto counting = Clock::now();
        benchmark::DoNotOptimize(estimate(t.root, kEstimateLimit));
        auto a = Clock::now();
        double lastReport = clock();
        Snapshot s =
            capture(t.root, "bench", CaptureLimits{kIndexMaxFiles, kIndexMaxBytes, 2'097'152}, [&](std::size_t files) {
                double now = clock();
                if (now - lastReport >= 0.25) {
                    reported = files;
                    lastReport = now;
                }
            });
        auto b = Clock::now();
        {
            std::vector<Kept> kept;
            kept.reserve(kFiles);
            requiredWork(::open(t.root.c_str(), O_RDONLY | O_DIRECTORY), "", sha256, kept);
            benchmark::DoNotOptimize(kept.data());
        }
        auto c = Clock::now();
        std::size_t read = plainWalk(::open(t.root.c_str(), O_RDONLY | O_DIRECTORY), buffer);
        auto d = Clock::now();
        benchmark::DoNotOptimize(standardWalk(t.root));
        auto e = Clock::now();
        benchmark::DoNotOptimize(s);
        benchmark::DoNotOptimize(read);
        estimating += a - counting;
        ours += b - a;
        required += c - b;
        plain += d - c;
        standard += e - d;
    }
    EVP_MD_free(sha256);
    auto seconds = [](Clock::duration d) { return std::chrono::duration<double>(d).count(); };
    benchmark::DoNotOptimize(reported);
    state.SetLabel(
        "capture() with the index run's progress (index_run's read of the folder); baseline: the same "
        "required work done plainly");
    state.counters["estimate_ms"] = seconds(estimating) * 1e3 / static_cast<double>(state.iterations());
    state.counters["ratio_capture_over_required_work"] = seconds(ours) / seconds(required);
    state.counters["ratio_capture_over_lean_walk"] = seconds(ours) / seconds(plain);
    state.counters["ratio_capture_over_standard_cpp_walk"] = seconds(ours) / seconds(standard);
}
BENCHMARK(BM_CaptureVsRequiredWork)->Unit(benchmark::kMillisecond)->Iterations(5);

// Raw OpenSSL AES-256-GCM: encrypt the bytes into a buffer, then decrypt them into another. The goal's baseline
// makes both buffers fresh each round, as sealing and opening a snapshot must; with `sealed` and `opened` made once
// and reused it is the cipher alone (no page faults), printed for scale.
void rawRoundTrip(const Bytes& key, const std::string& plaintext, Bytes& sealed, std::string& opened) {
    unsigned char nonce[12] = {1, 2, 3};
    unsigned char tag[16];
    const auto* in = reinterpret_cast<const unsigned char*>(plaintext.data());
    const int size = static_cast<int>(plaintext.size());
    int len = 0;
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, key.data(), nonce);
    EVP_EncryptUpdate(ctx, nullptr, &len, reinterpret_cast<const unsigned char*>("acct:snapshot:bench"), 19);
    EVP_EncryptUpdate(ctx, sealed.data(), &len, in, size);
    EVP_EncryptFinal_ex(ctx, sealed.data() + len, &len);
    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, tag);
    EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, key.data(), nonce);
    EVP_DecryptUpdate(ctx, nullptr, &len, reinterpret_cast<const unsigned char*>("acct:snapshot:bench"), 19);
    EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char*>(opened.data()), &len, sealed.data(), size);
    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, 16, tag);
    if (EVP_DecryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(opened.data()) + len, &len) != 1) std::abort();
    EVP_CIPHER_CTX_free(ctx);
    benchmark::DoNotOptimize(opened);
}

// A plain file's share of the same storing and reloading: the sealed bytes written to a fresh file, flushed to the
// disk, and read back into a fresh buffer. Printed for scale beside the journal's SQLite file work.
void plainFileRoundTrip(const std::filesystem::path& file, const Bytes& sealed) {
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    std::size_t done = 0;
    while (done < sealed.size()) {
        ssize_t n = ::write(fd, sealed.data() + done, sealed.size() - done);
        if (n <= 0) std::abort();
        done += static_cast<std::size_t>(n);
    }
    ::fsync(fd);
    ::close(fd);
    Bytes back(sealed.size());
    fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    done = 0;
    while (done < back.size()) {
        ssize_t n = ::read(fd, back.data() + done, back.size() - done);
        if (n <= 0) std::abort();
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    benchmark::DoNotOptimize(back.data());
}

void BM_StoreReloadSnapshotVsRawAESGCM(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    Snapshot snapshot = capture(tree().root, "bench", CaptureLimits{kIndexMaxFiles, kIndexMaxBytes, 2'097'152});
    std::string all;
    for (const auto& entry : snapshot.files) all += entry.second.text;
    Bytes key(32, 9);
    auto dir = std::filesystem::temp_directory_path() / ("orvan-worker-bench-j" + std::to_string(::getpid()));
    Journal journal((dir / "journal.db").string(), key, "acct", kJournalQuota);
    Clock::duration store{}, reload{}, sealOpen{}, raw{}, cipher{}, plainFile{};
    Bytes sealedRaw(all.size());
    std::string openedRaw(all.size(), '\0');
    for (auto _ : state) {
        // What the worker runs: an index run stores its capture, a work run reads the snapshot back.
        auto a = Clock::now();
        benchmark::DoNotOptimize(journal.store_snapshot(snapshot));
        auto b = Clock::now();
        Snapshot reloaded = journal.snapshot("bench");
        auto c = Clock::now();
        if (reloaded.files.size() != snapshot.files.size()) state.SkipWithError("the snapshot came back changed");
        // Their sealing and opening alone, without the journal's file.
        Bytes sealed = journal.seal_snapshot(snapshot);
        auto sealedAt = Clock::now();
        plainFileRoundTrip(dir / "plain", sealed);
        auto plainAt = Clock::now();
        Snapshot opened = journal.open_snapshot("bench", std::move(sealed));
        auto d = Clock::now();
        {
            Bytes sealedFresh(all.size());
            std::string openedFresh(all.size(), '\0');
            rawRoundTrip(key, all, sealedFresh, openedFresh);
        }
        auto e = Clock::now();
        rawRoundTrip(key, all, sealedRaw, openedRaw);
        auto f = Clock::now();
        benchmark::DoNotOptimize(opened);
        store += b - a;
        reload += c - b;
        sealOpen += (sealedAt - c) + (d - plainAt);
        raw += e - d;
        cipher += f - e;
        plainFile += plainAt - sealedAt;
    }
    journal.close();
    std::filesystem::remove_all(dir);
    auto seconds = [](Clock::duration d) { return std::chrono::duration<double>(d).count(); };
    const double ours = seconds(store) + seconds(reload);
    const double runs = static_cast<double>(state.iterations());
    state.SetLabel(
        "Journal::store_snapshot + Journal::snapshot (the index run's store, the work run's read), with "
        "their SQLite file work; baseline: raw AES-256-GCM both ways into fresh buffers");
    state.counters["ratio_ours_over_raw_throughput"] = seconds(raw) / ours;
    state.counters["ratio_ours_over_cipher_alone"] = seconds(cipher) / ours;
    state.counters["ratio_seal_open_alone_over_raw"] = seconds(raw) / seconds(sealOpen);
    state.counters["ratio_ours_over_raw_plus_plain_file"] = (seconds(raw) + seconds(plainFile)) / ours;
    state.counters["store_ms"] = seconds(store) * 1e3 / runs;
    state.counters["reload_ms"] = seconds(reload) * 1e3 / runs;
    state.counters["seal_open_ms"] = seconds(sealOpen) * 1e3 / runs;
    state.counters["raw_ms"] = seconds(raw) * 1e3 / runs;
    state.counters["plain_file_ms"] = seconds(plainFile) * 1e3 / runs;
}
BENCHMARK(BM_StoreReloadSnapshotVsRawAESGCM)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace orvan::worker

BENCHMARK_MAIN();
