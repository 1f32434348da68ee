// The launcher chat's pickup of a copied 24-megapixel PNG: turning it into a chat attachment with its 64-pixel
// preview (written into a private folder, read, scaled, sent as JPEG) against a plain decode of the same bytes.
// Goal: within 1.5x (counters ratio_to_decode, goal_ratio).

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QPainter>

#include <chrono>
#include <cmath>

#include "BenchPictures.h"
#include "base/Files.h"
#include "launcher/chat/PickupImage.h"

namespace {

using Clock = std::chrono::steady_clock;

// A 6000 × 4000 screenshot-like picture: flat panels, text-like stripes and a soft gradient, as PNG.
orvan::Bytes screenshotPNG() {
    QImage image = orvan::benchpictures::gradient(QColor(240, 236, 228), QColor(200, 210, 230));
    QPainter painter(&image);
    for (int y = 40; y < 4000; y += 28) {
        for (int x = 60; x < 5800; x += 180 + (y * 7) % 90)
            painter.fillRect(x, y, 120 + (x * 3) % 50, 10, QColor(40 + x % 60, 40, 60 + y % 80));
    }
    painter.end();
    return orvan::benchpictures::encoded(image, "PNG");
}

double secondsOf(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

void BM_PickupImageAgainstDecode(benchmark::State& state) {
    state.SetLabel("loadImageAttachment (LauncherChatPickup's image loader)");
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
    state.counters["goal_ratio"] = 1.5;
}
BENCHMARK(BM_PickupImageAgainstDecode)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
