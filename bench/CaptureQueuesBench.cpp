// What one minute of a meeting costs the capture engine's two serial queues (the storage queue and the mix queue,
// both "orvan-serial" threads), counted as their processor time, against the work that minute needs done at all.
//
// Ours: a live recording of two lanes, a 48 kHz microphone and a 44.1 kHz meeting monitor, each fed one 100 ms
// block at a time as the sound server hands them over (the queues go idle between blocks, as in a meeting); the
// engine resamples and mixes them to 16 kHz, drains the mixed audio through the silence gate into 8,000-sample
// ranges, seals, writes and syncs each with its journal frame and hands the stored manifest on. Once a second
// the live lane does what it does on the storage queue: the fresh manifest, the new ranges read back and proven,
// and their receipt written. Each queue's processor time comes from its thread's /proc/self/task/TID/schedstat.
//
// Necessary: the same minute done straight on the benchmark's thread, timed by its own processor clock: libsoxr
// converting the same blocks, the mix summed, 16-bit conversion, each range sealed and written to a new file
// with its journal frame, both synced, and once a second the new ranges read, opened and proven and one receipt
// frame appended and synced.
//
// Counters: each queue's milliseconds a minute of audio, the necessary milliseconds of each, and the ratios
// (storage_over_necessary, queues_over_necessary; goal <= 1.5). Each iteration is one minute both ways, in
// alternation.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <soxr.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <set>
#include <stdexcept>
#include <string>

#include "SoxrConverter.h"
#include "base/Files.h"
#include "base/async/BlockingGuard.h"
#include "base/async/RunLoop.h"
#include "os/crypto/Crypto.h"
#include "os/log/Log.h"
#include "recordings/capture/MacCapture.h"
#include "recordings/capture/ManualSource.h"
#include "recordings/store/RecordingStore.h"

namespace orvan {
namespace {

const Identity kIdentity{"bench-user", "bench-workspace"};
constexpr std::int64_t kRange = 8000;
constexpr int kSeconds = 60;
constexpr int kBlocksPerSecond = 10;  // 100 ms blocks, as the capture reads them
constexpr std::size_t kMicBlock = 4800;
constexpr std::size_t kMonitorBlock = 4410;
constexpr std::size_t kMixedBlock = 16000 / kBlocksPerSecond;  // what one block of each lane gives at 16 kHz

struct QuietLog : LogSink {
    void write(const LogRecord&) override {}
};

std::vector<float> signal(std::size_t n, double rate, double hz) {
    std::vector<float> out(n);
    for (std::size_t i = 0; i < n; ++i)
        out[i] = 0.3f * float(std::sin(2 * M_PI * hz * double(i) / rate)) + 0.05f * float(std::sin(double(i) * 1.7));
    return out;
}

struct Audio {
    std::vector<float> mic = signal(kMicBlock * kBlocksPerSecond, 48000, 220);
    std::vector<float> monitor = signal(kMonitorBlock * kBlocksPerSecond, 44100, 330);
};

pid_t threadID() { return pid_t(::syscall(SYS_gettid)); }

// Nanoseconds the thread has run, from its schedstat.
double runNanoseconds(pid_t tid) {
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/schedstat");
    double run = 0;
    in >> run;
    return run;
}

std::vector<pid_t> serialThreads() {
    std::vector<pid_t> out;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        std::string name;
        std::ifstream(task.path() / "comm") >> name;
        if (name == "orvan-serial") out.push_back(pid_t(std::stol(task.path().filename().string())));
    }
    return out;
}

double threadCPUSeconds() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

void syncedWrite(const std::filesystem::path& path, const Bytes& data, int flags) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | flags, 0600);
    if (fd < 0) throw std::runtime_error("open");
    if (::write(fd, data.data(), data.size()) != ssize_t(data.size())) throw std::runtime_error("write");
    ::fsync(fd);
    ::close(fd);
}

// The minute done straight: what any recorder of this meeting has to do.
class Necessary {
public:
    explicit Necessary(const std::filesystem::path& root)
        : root_(root), mic_(bench::soxrTo16k(48000)), monitor_(bench::soxrTo16k(44100)) {}
    ~Necessary() {
        soxr_delete(mic_);
        soxr_delete(monitor_);
    }

    // Returns the processor seconds of the mix part and of the storage part.
    std::pair<double, double> minute(const Audio& audio) {
        double mixing = 0, storing = 0;
        // A folder of its own, as each recording has.
        const double t = threadCPUSeconds();
        folder_ = root_ / UUID::random().uppercase();
        std::filesystem::create_directory(folder_);
        storing += threadCPUSeconds() - t;
        std::vector<std::string> unread;
        for (int second = 0; second < kSeconds; ++second) {
            for (int b = 0; b < kBlocksPerSecond; ++b) {
                const double t0 = threadCPUSeconds();
                std::size_t done = 0, madeMic = 0, madeMonitor = 0;
                soxr_process(mic_, audio.mic.data() + b * kMicBlock, kMicBlock, &done, micOut_.data(), micOut_.size(),
                             &madeMic);
                soxr_process(monitor_, audio.monitor.data() + b * kMonitorBlock, kMonitorBlock, &done,
                             monitorOut_.data(), monitorOut_.size(), &madeMonitor);
                const std::size_t n = std::min(madeMic, madeMonitor);
                for (std::size_t i = 0; i < n; ++i) mixed_[i] = 0.5f * (micOut_[i] + monitorOut_[i]);
                benchmark::DoNotOptimize(mixed_.data());
                const double t1 = threadCPUSeconds();
                for (std::size_t i = 0; i < kMixedBlock; ++i) {
                    const auto v = std::uint16_t(std::int16_t(mixed_[i % n] * 32767));
                    pending_.push_back(std::uint8_t(v & 0xff));
                    pending_.push_back(std::uint8_t(v >> 8));
                }
                if (pending_.size() >= std::size_t(kRange) * 2) {
                    const std::string name = UUID::random().uppercase() + ".sealed";
                    crypto::sealAESGCMInto(key_, pending_.data(), pending_.size(), sealed_);
                    syncedWrite(folder_ / name, sealed_, O_CREAT | O_EXCL);
                    syncFolder();
                    appendFrame(std::string(280, 'r'));
                    unread.push_back(name);
                    pending_.clear();
                }
                storing += threadCPUSeconds() - t1;
                mixing += t1 - t0;
            }
            const double t2 = threadCPUSeconds();
            for (const std::string& name : unread) {
                const Bytes data = readFile(folder_ / name, std::size_t(1) << 24);
                crypto::openAESGCMInto(key_, data.data(), data.size(), opened_);
                benchmark::DoNotOptimize(crypto::sha256(opened_));
            }
            unread.clear();
            appendFrame(std::string(120, 'c'));
            storing += threadCPUSeconds() - t2;
        }
        return {mixing, storing};
    }

private:
    void appendFrame(const std::string& json) {
        crypto::sealAESGCMInto(key_, reinterpret_cast<const std::uint8_t*>(json.data()), json.size(), frame_);
        syncedWrite(folder_ / "journal.log", frame_, O_CREAT | O_APPEND);
    }
    void syncFolder() {
        const int fd = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::fsync(fd);
        ::close(fd);
    }

    std::filesystem::path root_;
    std::filesystem::path folder_;
    crypto::SymmetricKey key_ = crypto::SymmetricKey::generate();
    soxr_t mic_ = nullptr;
    soxr_t monitor_ = nullptr;
    std::vector<float> micOut_ = std::vector<float>(2048);
    std::vector<float> monitorOut_ = std::vector<float>(2048);
    std::vector<float> mixed_ = std::vector<float>(2048);
    Bytes pending_, sealed_, frame_, opened_;
};

void BM_CaptureQueuesMinute(benchmark::State& state) {
    const std::shared_ptr<LogSink> previous = setLogSink(std::make_shared<QuietLog>());
    AllowBlocking allowBlocking;
    TemporaryDirectory folder;
    const Audio audio;
    std::filesystem::create_directories(folder.path() / "necessary");
    Necessary necessary(folder.path() / "necessary");
    auto store = std::make_shared<RecordingStore>(folder.path(), kIdentity, crypto::SymmetricKey::generate(), false);
    RunLoop loop;
    auto engine = MacCapture::create([] { return std::int64_t{1} << 40; }, loop);
    auto mic = std::make_shared<ManualSource>(SourceKind::microphone, "bench microphone");
    auto monitor = std::make_shared<ManualSource>(SourceKind::meetingAudio, "bench monitor");

    double storage = 0, mixing = 0, needMix = 0, needStore = 0;
    for (auto _ : state) {
        state.PauseTiming();
        RecordingManifest manifest = RecordingManifest::make(UUID::random(), kIdentity, "bench", {}, 16000);
        manifest.liveCapture = true;
        const UUID id = manifest.id;
        loop.runUntilDone(engine->start(store, manifest, {mic, monitor}, kRange));
        const pid_t storageThread = loop.runUntilDone(engine->perform<pid_t>([](RecordingStore&) { return threadID(); }));
        loop.runUntilDone(engine->settle());
        std::vector<pid_t> mixThreads;
        for (pid_t t : serialThreads())
            if (t != storageThread) mixThreads.push_back(t);
        state.ResumeTiming();

        const auto mixRun = [&] {
            double sum = 0;
            for (pid_t t : mixThreads) sum += runNanoseconds(t);
            return sum;
        };
        const double s0 = runNanoseconds(storageThread);
        const double m0 = mixRun();
        std::set<UUID> sent;
        for (int second = 0; second < kSeconds; ++second) {
            for (int b = 0; b < kBlocksPerSecond; ++b) {
                mic->feed({audio.mic.begin() + long(b * kMicBlock), audio.mic.begin() + long((b + 1) * kMicBlock)},
                          48000);
                monitor->feed({audio.monitor.begin() + long(b * kMonitorBlock),
                               audio.monitor.begin() + long((b + 1) * kMonitorBlock)},
                              44100);
                // Mixed before the next block comes, as the sound server's blocks come 100 ms apart; what the mixing
                // hands to the storage queue goes on meanwhile.
                loop.runUntilDone(engine->settle(false));
                loop.runUntilIdle();
            }
            loop.runUntilDone(engine->settle());
            loop.runUntilIdle();
            // The live lane's second: the fresh manifest, the new ranges read back, their receipt.
            std::shared_ptr<const RecordingManifest> fresh = engine->settledManifest(id);
            if (!fresh)
                fresh = loop.runUntilDone(engine->perform<std::shared_ptr<const RecordingManifest>>(
                    [id](RecordingStore& s) { return s.loadShared(id); }));
            std::vector<AudioRange> reads;
            for (const AudioRange& r : fresh->ranges)
                if (!sent.contains(r.id)) reads.push_back(r);
            if (reads.empty()) continue;
            loop.runUntilDone(engine->perform<int>([reads, id](RecordingStore& s) {
                for (const AudioRange& r : reads) benchmark::DoNotOptimize(s.audio(r, id));
                return 0;
            }));
            std::set<UUID> receipt;
            for (const AudioRange& r : reads) receipt.insert(r.id), sent.insert(r.id);
            loop.runUntilDone(engine->perform<RecordingManifest>([receipt, id](RecordingStore& s) {
                return s.applyDeliveryReceipt(id, s.loadShared(id)->revision, receipt, std::nullopt);
            }));
        }
        storage += (runNanoseconds(storageThread) - s0) * 1e-9;
        mixing += (mixRun() - m0) * 1e-9;

        const auto [mixPart, storePart] = necessary.minute(audio);
        needMix += mixPart;
        needStore += storePart;

        state.PauseTiming();
        loop.runUntilDone(engine->stop(false));
        loop.runUntilIdle();
        state.ResumeTiming();
    }
    engine.reset();
    const double n = double(state.iterations());
    state.counters["storage_ms_per_min"] = storage / n * 1e3;
    state.counters["mix_ms_per_min"] = mixing / n * 1e3;
    state.counters["necessary_storage_ms"] = needStore / n * 1e3;
    state.counters["necessary_mix_ms"] = needMix / n * 1e3;
    if (needStore > 0) state.counters["storage_over_necessary"] = storage / needStore;
    if (needStore + needMix > 0) state.counters["queues_over_necessary"] = (storage + mixing) / (needStore + needMix);
    setLogSink(previous);
}
BENCHMARK(BM_CaptureQueuesMinute)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
}  // namespace orvan

BENCHMARK_MAIN();
