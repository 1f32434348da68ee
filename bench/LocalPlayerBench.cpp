// Playing a 4-hour recording kept on this computer (14,400 sealed ranges of 16,000 samples) through the local
// player into a sound server that pulls as fast as it is given sound, against composing the same WAV stream with
// WAVComposer straight from the store.
//   BM_LocalPlayer_FirstAudio: from play() at the second hour to the first pulled sound, against composing that
//     first 1 MiB piece alone. Counters first_audio_ms (goal < 100) and ratio_ours_over_raw.
//   BM_LocalPlayer_Streaming: the whole recording pulled as fast as it comes, against composing it in pieces of
//     1 MiB. Counter ratio_ours_over_raw (goal <= 1.2).

#include <benchmark/benchmark.h>

#include <chrono>

#include "base/Files.h"
#include "base/async/BlockingGuard.h"
#include "base/async/RunLoop.h"
#include "os/audio/AudioServer.h"
#include "os/crypto/Crypto.h"
#include "recordings/controller/LocalPlayer.h"
#include "recordings/store/RecordingStore.h"
#include "recordings/store/SerialRecordingStoreAccess.h"
#include "recordings/store/WAVComposer.h"

namespace orvan {
namespace {

using Clock = std::chrono::steady_clock;

const Identity kIdentity{"bench-user", "bench-workspace"};
constexpr std::int64_t kRangeSamples = 16000;
constexpr std::int64_t kRanges = 4 * 3600;

struct FourHours {
    TemporaryDirectory folder;
    std::shared_ptr<RecordingStore> store;
    RecordingManifest manifest;

    FourHours() {
        AllowBlocking setup;
        store = std::make_shared<RecordingStore>(folder.path(), kIdentity, crypto::SymmetricKey::generate(), false);
        manifest = RecordingManifest::make(UUID::random(), kIdentity, "Four hours", {}, 16000);
        store->save(manifest);
        Bytes second(kRangeSamples * 2);
        for (std::size_t i = 0; i < second.size(); ++i) second[i] = std::uint8_t(i * 31 + 7);
        for (std::int64_t i = 0; i < kRanges; ++i) manifest = store->append(second, kRangeSamples, manifest.id);
    }
};

FourHours& fourHours() {
    static FourHours made;
    return made;
}

// Composes [offset, end) of the recording's WAV stream in pieces of 1 MiB, straight from the store.
std::int64_t composeDirectly(const FourHours& f, std::int64_t offset, std::int64_t end) {
    AllowBlocking reading;
    const UUID id = f.manifest.id;
    RecordingStore& store = *f.store;
    WAVComposer composer(f.manifest, [&](const AudioRange& range) { return store.audio(range, id); });
    std::int64_t total = 0;
    for (std::int64_t at = offset; at < end; at += LocalPlayer::kPieceBytes)
        total += std::int64_t(composer.bytes(at, std::min(LocalPlayer::kPieceBytes, end - at)).size());
    return total;
}

// A sound server that pulls, on the benchmark's thread, into one buffer it keeps (as the real server pulls into
// its own), so that the measure holds the player's work and not the allocations of a test server.
class PullingServer final : public AudioServer {
public:
    class Stream final : public AudioPlaybackStream {
    public:
        explicit Stream(PullingServer& server) : server_(server) {}
        ~Stream() override { stop(); }
        void stop() override { server_.callbacks_.reset(); }
        void setPaused(bool) override {}

    private:
        PullingServer& server_;
    };

    bool connected() const override { return true; }
    bool waitReady(Duration) override { return true; }
    std::optional<std::string> defaultSource() const override { return std::nullopt; }
    std::optional<std::string> defaultSink() const override { return "bench"; }
    std::vector<AudioSourceInfo> sources() const override { return {}; }
    std::optional<AudioSourceInfo> source(std::string_view) const override { return std::nullopt; }
    std::shared_ptr<AudioListener> listen(AudioProperty, std::string, ExecutorRef, std::function<void()>) override {
        return nullptr;
    }
    std::unique_ptr<AudioRecordStream> record(const std::string&, AudioFormat, RecordCallbacks) override {
        throw AudioServerError(AudioServerError::Step::createStream, audioerror::invalid);
    }
    std::unique_ptr<AudioPlaybackStream> play(AudioFormat, PlaybackCallbacks callbacks) override {
        callbacks_ = std::move(callbacks);
        return std::make_unique<Stream>(*this);
    }

    std::size_t playing() const { return callbacks_ ? 1 : 0; }
    // One pull of the buffer's size; the stream ends when it gives fewer frames.
    std::size_t pull() {
        if (!callbacks_) return 0;
        const std::size_t wrote = callbacks_->pull(buffer_.data(), buffer_.size());
        if (wrote < buffer_.size()) {
            auto finished = std::move(callbacks_->finished);
            callbacks_.reset();
            if (finished) finished(std::nullopt);
        }
        return wrote;
    }

private:
    std::optional<PlaybackCallbacks> callbacks_;
    std::vector<float> buffer_ = std::vector<float>(4096);
};

struct Playing {
    RunLoop loop;
    std::shared_ptr<PullingServer> audio = std::make_shared<PullingServer>();
    LocalPlayer player{
        {std::make_shared<SerialRecordingStoreAccess>(fourHours().store), audio, nullptr}, systemClock(), loop};
    ~Playing() {
        player.stop();
        loop.runUntilIdle();
    }
};

void BM_LocalPlayer_FirstAudio(benchmark::State& state) {
    FourHours& f = fourHours();
    Playing p;
    const std::int64_t from = WAVComposer::headerLength + 2 * 2 * 3600 * 16000;
    Clock::duration ours{}, raw{};
    for (auto _ : state) {
        const auto a = Clock::now();
        p.player.play(f.manifest, 7200);
        while (p.audio->playing() == 0) p.loop.driveWhile([&] { return p.audio->playing() == 0; });
        benchmark::DoNotOptimize(p.audio->pull());
        const auto b = Clock::now();
        p.player.stop();
        p.loop.runUntilIdle();
        const auto c = Clock::now();
        benchmark::DoNotOptimize(composeDirectly(f, from, from + LocalPlayer::kPieceBytes));
        const auto d = Clock::now();
        ours += b - a;
        raw += d - c;
    }
    const double n = double(state.iterations());
    state.counters["first_audio_ms"] = std::chrono::duration<double, std::milli>(ours).count() / n;
    state.counters["raw_ms"] = std::chrono::duration<double, std::milli>(raw).count() / n;
    state.counters["ratio_ours_over_raw"] = double(ours.count()) / double(raw.count());
}

void BM_LocalPlayer_Streaming(benchmark::State& state) {
    FourHours& f = fourHours();
    Playing p;
    const std::int64_t length = WAVComposer::headerLength + 2 * kRanges * kRangeSamples;
    Clock::duration ours{}, raw{};
    for (auto _ : state) {
        const auto a = Clock::now();
        p.player.play(f.manifest, 0);
        p.loop.driveWhile([&] { return p.audio->playing() == 0; });
        // Pulled as fast as the player gives it: the stream ends once the last piece has been played out.
        while (p.audio->playing() > 0) {
            benchmark::DoNotOptimize(p.audio->pull());
            p.loop.runUntilIdle();
        }
        const auto b = Clock::now();
        p.player.stop();
        p.loop.runUntilIdle();
        const auto c = Clock::now();
        benchmark::DoNotOptimize(composeDirectly(f, WAVComposer::headerLength, length));
        const auto d = Clock::now();
        ours += b - a;
        raw += d - c;
    }
    state.counters["ratio_ours_over_raw"] = double(ours.count()) / double(raw.count());
    state.counters["ours_s"] = std::chrono::duration<double>(ours).count() / double(state.iterations());
}

BENCHMARK(BM_LocalPlayer_FirstAudio)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_LocalPlayer_Streaming)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
}  // namespace orvan

BENCHMARK_MAIN();
