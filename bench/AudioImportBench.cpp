// Importing a 1-hour M4A (AAC, 44.1 kHz stereo, speech-like bursts of tone) into a recording: the whole import
// (staging copy, decoding, conversion, silence gate, sealed ranges, journal) against FFmpeg's decoding plus
// libswresample's conversion to 16 kHz mono float of the same file, done directly. Each iteration runs both, one
// after the other; the counter ratio_ours_over_raw is the import's time over the plain decode's (goal <= 1.5), and
// import_s and raw_s are each one's seconds a pass. The same in processor time of the whole process (every thread:
// the decoding queue, the store's batches on the blocking executor): cpu_ratio, import_cpu_s, raw_cpu_s. Resident
// memory: rss_kept_mb, what the process holds once the import has ended and its loop is idle, above what it held
// before the import began (goal: about nothing; rss_kept_mb_1 and _2 for each pass), heap_in_use_kept_mb the
// C library's heap still in use then; rss_peak_mb, the most it held above that during the import.

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <fstream>
#include <limits>
#include <string>
#include <thread>

#include <malloc.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include "ProcessFigures.h"
#include "base/Files.h"
#include "base/async/BlockingGuard.h"
#include "base/async/RunLoop.h"
#include "os/crypto/Crypto.h"
#include "os/media/MediaFile.h"
#include "os/monitors/SystemConditions.h"
#include "recordings/controller/testdata/ControllerTestFixture.h"
#include "recordings/live/AudioImporter.h"
#include "recordings/store/RecordingStore.h"

namespace orvan {
namespace {

namespace fs = std::filesystem;
using bench::processCpuSeconds;
using bench::residentMb;
using bench::threadCpuSeconds;
using Clock = std::chrono::steady_clock;

constexpr int kRate = 44100;
constexpr int kSeconds = 3600;

void put32(std::ofstream& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.put(char(v >> (8 * i)));
}
void put16(std::ofstream& out, std::uint16_t v) {
    out.put(char(v));
    out.put(char(v >> 8));
}

// The hour as a stereo WAV, then as AAC in M4A (made once per process).
const fs::path& hourM4A(const fs::path& folder) {
    static const fs::path made = [&] {
        const fs::path wav = folder / "hour.wav";
        {
            std::ofstream out(wav, std::ios::binary);
            const std::uint32_t data = std::uint32_t(kRate) * kSeconds * 4;
            out.write("RIFF", 4);
            put32(out, 36 + data);
            out.write("WAVEfmt ", 8);
            put32(out, 16);
            put16(out, 1);
            put16(out, 2);
            put32(out, kRate);
            put32(out, kRate * 4);
            put16(out, 4);
            put16(out, 16);
            out.write("data", 4);
            put32(out, data);
            std::vector<char> second(std::size_t(kRate) * 4);
            for (int s = 0; s < kSeconds; ++s) {
                for (int i = 0; i < kRate; ++i) {
                    // 0.7 s of a wavering tone, then 0.3 s of quiet.
                    const double t = double(i) / kRate;
                    const double v = t < 0.7 ? 0.3 * std::sin(2 * M_PI * (220 + 40 * std::sin(t * 7 + s)) * t) : 0.0;
                    const auto x = std::uint16_t(std::int16_t(v * 32767));
                    for (int c = 0; c < 2; ++c) {
                        second[std::size_t(i) * 4 + std::size_t(c) * 2] = char(x);
                        second[std::size_t(i) * 4 + std::size_t(c) * 2 + 1] = char(x >> 8);
                    }
                }
                out.write(second.data(), std::streamsize(second.size()));
            }
        }
        const fs::path m4a = folder / "hour.m4a";
        media::exportAudioAsM4A(wav, m4a, {});
        fs::remove(wav);
        return m4a;
    }();
    return made;
}

double heapInUseMb() { return double(mallinfo2().uordblks) / (1024.0 * 1024.0); }

// FFmpeg and libswresample alone: every packet decoded and converted to 16 kHz mono float.
std::int64_t plainDecode(const fs::path& file) {
    AVFormatContext* in = nullptr;
    if (avformat_open_input(&in, file.c_str(), nullptr, nullptr) < 0) std::abort();
    avformat_find_stream_info(in, nullptr);
    const int index = av_find_best_stream(in, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    const AVCodec* codec = avcodec_find_decoder(in->streams[index]->codecpar->codec_id);
    AVCodecContext* decoder = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(decoder, in->streams[index]->codecpar);
    avcodec_open2(decoder, codec, nullptr);
    AVChannelLayout mono;
    av_channel_layout_default(&mono, 1);
    SwrContext* swr = nullptr;
    swr_alloc_set_opts2(&swr, &mono, AV_SAMPLE_FMT_FLT, 16000, &decoder->ch_layout, decoder->sample_fmt,
                        decoder->sample_rate, 0, nullptr);
    swr_init(swr);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    std::vector<float> out;
    std::int64_t total = 0;
    auto convert = [&](const AVFrame* f) {
        const int room = swr_get_out_samples(swr, f ? f->nb_samples : 0);
        out.resize(std::size_t(std::max(room, 1)));
        auto* target = reinterpret_cast<std::uint8_t*>(out.data());
        total += swr_convert(swr, &target, room, f ? const_cast<const std::uint8_t**>(f->extended_data) : nullptr,
                             f ? f->nb_samples : 0);
        benchmark::DoNotOptimize(out.data());
    };
    auto drain = [&] {
        while (avcodec_receive_frame(decoder, frame) == 0) {
            convert(frame);
            av_frame_unref(frame);
        }
    };
    while (av_read_frame(in, packet) >= 0) {
        if (packet->stream_index == index && avcodec_send_packet(decoder, packet) == 0) drain();
        av_packet_unref(packet);
    }
    avcodec_send_packet(decoder, nullptr);
    drain();
    convert(nullptr);
    av_frame_free(&frame);
    av_packet_free(&packet);
    swr_free(&swr);
    avcodec_free_context(&decoder);
    avformat_close_input(&in);
    return total;
}

void BM_ImportHourM4A_Ratio(benchmark::State& state) {
    AllowBlocking allowBlocking;
    static TemporaryDirectory sources;
    const fs::path& m4a = hourM4A(sources.path());
    const Identity identity{"bench-user", "bench-workspace"};
    const crypto::SymmetricKey key = crypto::SymmetricKey::generate();
    Clock::duration ours{};
    Clock::duration raw{};
    double oursCpu = 0;
    double rawCpu = 0;
    double kept = 0;
    double heapKept = 0;
    int pass = 0;
    double peak = 0;
    for (auto _ : state) {
        TemporaryDirectory folder;
        auto store = std::make_shared<RecordingStore>(folder.path(), identity, key, false);
        RunLoop loop;
        auto importer = AudioImporter::create(loop, std::make_shared<StatvfsFreeSpace>());
        const RecordingManifest m = RecordingManifest::make(UUID::random(), identity, "Hour", {}, 16000);
        const double rssBefore = residentMb();
        const double heapBefore = heapInUseMb();
        std::atomic<bool> importing{true};
        std::atomic<double> most{0};
        std::thread watch([&] {
            while (importing.load()) {
                most.store(std::max(most.load(), residentMb()));
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        });
        const double cpuA = processCpuSeconds();
        const Clock::time_point a = Clock::now();
        const RecordingManifest done =
            loop.runUntilDone(importer->run(m4a, m, store, std::numeric_limits<std::int64_t>::max()));
        loop.runUntilIdle();
        const Clock::time_point b = Clock::now();
        const double cpuB = processCpuSeconds();
        importing.store(false);
        watch.join();
        kept += residentMb() - rssBefore;
        heapKept += heapInUseMb() - heapBefore;
        state.counters["rss_kept_mb_" + std::to_string(++pass)] = residentMb() - rssBefore;
        peak = std::max(peak, most.load() - rssBefore);
        const double cpuC = processCpuSeconds();
        const Clock::time_point c0 = Clock::now();
        benchmark::DoNotOptimize(plainDecode(m4a));
        const Clock::time_point c = Clock::now();
        const double cpuD = processCpuSeconds();
        if (done.totalSamples.value_or(0) < std::int64_t(kSeconds - 1) * 16000) state.SkipWithError("short import");
        ours += b - a;
        raw += c - c0;
        oursCpu += cpuB - cpuA;
        rawCpu += cpuD - cpuC;
    }
    const double o = std::chrono::duration<double>(ours).count();
    const double r = std::chrono::duration<double>(raw).count();
    if (o > 0 && r > 0) state.counters["ratio_ours_over_raw"] = o / r;
    state.counters["import_s"] = o / double(state.iterations());
    state.counters["raw_s"] = r / double(state.iterations());
    const double n = double(state.iterations());
    if (rawCpu > 0) state.counters["cpu_ratio"] = oursCpu / rawCpu;
    state.counters["import_cpu_s"] = oursCpu / n;
    state.counters["raw_cpu_s"] = rawCpu / n;
    state.counters["rss_kept_mb"] = kept / n;
    state.counters["heap_in_use_kept_mb"] = heapKept / n;
    state.counters["rss_peak_mb"] = peak;
}
struct ControllerWorld : testing::ControllerTest {
    void TestBody() override {}
    using ControllerTest::loop;
    using ControllerTest::model;
    using ControllerTest::run;
    using ControllerTest::signIn;
};

// The same hour imported as the app imports it: `RecordingsModel::importAudio` of a signed-in controller (the look
// at the file, the staging, the decoding into the store, every progress and manifest the main loop takes in) up
// to its return, with the network held back so that no upload follows. Counters: cpu_ratio (the process's
// processor time over the plain decode's), import_cpu_s, main_cpu_s (the main thread's share), raw_cpu_s, rss_kept_mb
// (resident memory once it has returned and the loop is idle, above before the call).
void BM_ImportHourThroughController(benchmark::State& state) {
    static TemporaryDirectory sources;
    const fs::path& m4a = hourM4A(sources.path());
    double oursCpu = 0;
    double mainCpu = 0;
    double rawCpu = 0;
    double kept = 0;
    for (auto _ : state) {
        ControllerWorld world;
        world.signIn();
        const double rssBefore = residentMb();
        const double cpuA = processCpuSeconds();
        const double mainA = threadCpuSeconds();
        const RecordingsModel::ImportOutcome outcome =
            world.run(world.model->importAudio(m4a, std::nullopt, std::nullopt));
        world.loop.runUntilIdle();
        mainCpu += threadCpuSeconds() - mainA;
        oursCpu += processCpuSeconds() - cpuA;
        kept += residentMb() - rssBefore;
        if (!outcome.imported) state.SkipWithError("not imported");
        const double cpuC = processCpuSeconds();
        benchmark::DoNotOptimize(plainDecode(m4a));
        rawCpu += processCpuSeconds() - cpuC;
    }
    const double n = double(state.iterations());
    if (rawCpu > 0) state.counters["cpu_ratio"] = oursCpu / rawCpu;
    state.counters["import_cpu_s"] = oursCpu / n;
    state.counters["main_cpu_s"] = mainCpu / n;
    state.counters["raw_cpu_s"] = rawCpu / n;
    state.counters["rss_kept_mb"] = kept / n;
}

BENCHMARK(BM_ImportHourM4A_Ratio)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportHourThroughController)->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orvan

BENCHMARK_MAIN();
