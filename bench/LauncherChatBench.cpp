// The launcher chat's pickup of a copied 24-megapixel PNG: turning it into a chat attachment with its 64-pixel
// preview (written into a private folder, read, scaled, sent as JPEG) against a plain decode of the same bytes.

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QPainter>

#include <chrono>
#include <cmath>

#include "base/Files.h"
#include "launcher/chat/PickupImage.h"

namespace {

using Clock = std::chrono::steady_clock;

// A 6000 × 4000 screenshot-like picture: flat panels, text-like stripes and a soft gradient, as PNG.
orvan::Bytes screenshotPNG() {
    QImage image(6000, 4000, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 6000, 4000);
    gradient.setColorAt(0, QColor(240, 236, 228));
    gradient.setColorAt(1, QColor(200, 210, 230));
    painter.fillRect(image.rect(), gradient);
    for (int y = 40; y < 4000; y += 28) {
        for (int x = 60; x < 5800; x += 180 + (y * 7) % 90)
            painter.fillRect(x, y, 120 + (x * 3) % 50, 10, QColor(40 + x % 60, 40, 60 + y % 80));
    }
    painter.end();
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return orvan::Bytes(out.begin(), out.end());
}

double secondsOf(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

void BM_PickupImageAgainstDecode(benchmark::State& state) {
    const orvan::Bytes png = screenshotPNG();
    const QByteArray bytes(reinterpret_cast<const char*>(png.data()), static_cast<qsizetype>(png.size()));
    orvan::TemporaryDirectory root;
    double pickupSeconds = 0;
    double decodeSeconds = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        auto image = orvan::loadImageAttachment(png, root.path());
        const auto t1 = Clock::now();
        QByteArray copy = bytes;
        QBuffer buffer(&copy);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        reader.setAllocationLimit(256);
        QImage plain = reader.read();
        const auto t2 = Clock::now();
        if (!image || plain.isNull()) state.SkipWithError("the picture did not decode");
        benchmark::DoNotOptimize(image);
        benchmark::DoNotOptimize(plain);
        pickupSeconds += secondsOf(t1 - t0);
        decodeSeconds += secondsOf(t2 - t1);
        state.SetIterationTime(secondsOf(t1 - t0));
    }
    state.counters["png_bytes"] = benchmark::Counter(static_cast<double>(png.size()));
    state.counters["ratio_to_decode"] = benchmark::Counter(pickupSeconds / decodeSeconds);
}
BENCHMARK(BM_PickupImageAgainstDecode)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
