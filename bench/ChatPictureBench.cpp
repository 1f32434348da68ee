// Re-encoding an attached photo for a chat message against a plain decode of the same photo: the chat sends a
// JPEG of at most 2048 pixels, decoded at a reduced size where the format allows, and must cost no more than
// about one and a half plain decodes of the full picture. The ratio is printed as the counter "vs_decode".

#include <benchmark/benchmark.h>

#include <QImage>

#include <chrono>

#include "BenchPictures.h"
#include "ui/qt/ImageCodec.h"

namespace {

// A 24-megapixel photo-like JPEG: gradients and noise, so the encoder has real work.
const orvan::Bytes& photo() {
    static const orvan::Bytes bytes =
        orvan::benchpictures::encoded(orvan::benchpictures::photo(3, 0x000F0F0Fu), "JPEG", 90);
    return bytes;
}

double plainDecodeSeconds() {
    const auto start = std::chrono::steady_clock::now();
    QImage image;
    image.loadFromData(reinterpret_cast<const uchar*>(photo().data()), static_cast<int>(photo().size()), "JPEG");
    benchmark::DoNotOptimize(image.bits());
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_PlainDecode(benchmark::State& state) {
    state.SetLabel("baseline: QImage::loadFromData");
    for (auto _ : state) benchmark::DoNotOptimize(plainDecodeSeconds());
}
BENCHMARK(BM_PlainDecode)->Unit(benchmark::kMillisecond);

void BM_ChatReencode(benchmark::State& state) {
    state.SetLabel("ImageCodec::jpegThumbnail (readChatFile's picture step)");
    double decode = 0;
    double encode = 0;
    for (auto _ : state) {
        state.PauseTiming();
        decode += plainDecodeSeconds();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        auto thumbnail = orvan::ImageCodec::jpegThumbnail(photo(), 2048, 0.8, 2'097'152);
        benchmark::DoNotOptimize(thumbnail.jpeg.data());
        encode += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["vs_decode"] = encode / decode;
}
BENCHMARK(BM_ChatReencode)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
