// Importing a 1-hour M4A (AAC, 44.1 kHz stereo, speech-like bursts of tone) into a recording: the whole import
// (staging copy, decoding, conversion, silence gate, sealed ranges, journal) against FFmpeg's decoding plus
// libswresample's conversion to 16 kHz mono float of the same file, done directly. Each iteration runs both, one
// after the other; the counter ratio_ours_over_raw is the import's time over the plain decode's (goal <= 1.5), and
// import_s and raw_s are each one's seconds a pass.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <limits>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include "base/Files.h"
#include "base/async/BlockingGuard.h"
#include "base/async/RunLoop.h"
#include "os/crypto/Crypto.h"
#include "os/media/MediaFile.h"
#include "os/monitors/SystemConditions.h"
#include "recordings/live/AudioImporter.h"
#include "recordings/store/RecordingStore.h"

namespace orvan {
namespace {

namespace fs = std::filesystem;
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
    for (auto _ : state) {
        TemporaryDirectory folder;
        auto store = std::make_shared<RecordingStore>(folder.path(), identity, key, false);
        RunLoop loop;
        auto importer = AudioImporter::create(loop, std::make_shared<StatvfsFreeSpace>());
        const RecordingManifest m = RecordingManifest::make(UUID::random(), identity, "Hour", {}, 16000);
        const Clock::time_point a = Clock::now();
        const RecordingManifest done =
            loop.runUntilDone(importer->run(m4a, m, store, std::numeric_limits<std::int64_t>::max()));
        loop.runUntilIdle();
        const Clock::time_point b = Clock::now();
        benchmark::DoNotOptimize(plainDecode(m4a));
        const Clock::time_point c = Clock::now();
        if (done.totalSamples.value_or(0) < std::int64_t(kSeconds - 1) * 16000) state.SkipWithError("short import");
        ours += b - a;
        raw += c - b;
    }
    const double o = std::chrono::duration<double>(ours).count();
    const double r = std::chrono::duration<double>(raw).count();
    if (o > 0 && r > 0) state.counters["ratio_ours_over_raw"] = o / r;
    state.counters["import_s"] = o / double(state.iterations());
    state.counters["raw_s"] = r / double(state.iterations());
}
BENCHMARK(BM_ImportHourM4A_Ratio)->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orvan

BENCHMARK_MAIN();
