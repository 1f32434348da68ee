// Re-encoding an attached photo for a chat message against a plain decode of the same photo: the chat sends a
// JPEG of at most 2048 pixels, decoded at a reduced size where the format allows, and must cost no more than
// about one and a half plain decodes of the full picture. The ratio is printed as the counter "vs_decode".

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QImage>
#include <QPainter>

#include <chrono>

#include "ui/qt/ImageCodec.h"

namespace {

// A 24-megapixel photo-like JPEG (6000 x 4000): gradients and noise, so the encoder has real work.
const orvan::Bytes& photo() {
    static const orvan::Bytes bytes = [] {
        QImage image(6000, 4000, QImage::Format_RGB32);
        QPainter painter(&image);
        QLinearGradient gradient(0, 0, 6000, 4000);
        gradient.setColorAt(0, QColor(30, 80, 160));
        gradient.setColorAt(1, QColor(220, 180, 90));
        painter.fillRect(image.rect(), gradient);
        painter.end();
        std::uint32_t seed = 7;
        for (int y = 0; y < image.height(); y += 3) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); x += 3) {
                seed = seed * 1664525u + 1013904223u;
                line[x] ^= seed & 0x000F0F0Fu;
            }
        }
        QByteArray data;
        QBuffer buffer(&data);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPEG", 90);
        return orvan::Bytes(data.begin(), data.end());
    }();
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
    for (auto _ : state) benchmark::DoNotOptimize(plainDecodeSeconds());
}
BENCHMARK(BM_PlainDecode)->Unit(benchmark::kMillisecond);

void BM_ChatReencode(benchmark::State& state) {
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
