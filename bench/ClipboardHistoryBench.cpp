// Recording a copied picture in the clipboard history against the plain work it stands on: the history reads a
// 24-megapixel PNG off the clipboard, re-encodes it as PNG at fixed settings and digests it; the counterpart
// decodes, encodes and digests the same bytes with Qt and OpenSSL directly. The history should cost at most
// about one and a half of the counterpart; the ratio is printed as the counter "vs_plain".
// A second benchmark copies the same picture from another program and times ClipboardHistoryModel::capture as
// the app runs it on its main loop (the poll, the read of the clipboard, the background capture and the stored
// record): the longest single pass of the main thread should stay under 2 ms.

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QImage>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "BenchPictures.h"
#include "base/Files.h"
#include "base/async/Clock.h"
#include "base/async/RunLoop.h"
#include "launcher/clipboard/ClipboardHistoryModel.h"
#include "os/crypto/Crypto.h"
#include "os/defaults/UserDefaults.h"
#include "os/pasteboard/SimulatedPasteboard.h"

namespace {

// A 24-megapixel picture (6000 x 4000) with gradients and noise, as PNG.
const orvan::Bytes& picture() {
    static const orvan::Bytes bytes = orvan::benchpictures::encoded(orvan::benchpictures::photo(5, 0x00070707u), "PNG");
    return bytes;
}

double plainSeconds() {
    const auto start = std::chrono::steady_clock::now();
    QImage image;
    image.loadFromData(reinterpret_cast<const uchar*>(picture().data()), static_cast<int>(picture().size()), "PNG");
    QByteArray encoded;
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    benchmark::DoNotOptimize(
        orvan::crypto::sha256(std::string_view(encoded.constData(), static_cast<std::size_t>(encoded.size()))));
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_PlainDecodeEncodeDigest(benchmark::State& state) {
    state.SetLabel("baseline: Qt PNG decode + encode + SHA-256");
    for (auto _ : state) benchmark::DoNotOptimize(plainSeconds());
}
BENCHMARK(BM_PlainDecodeEncodeDigest)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_HistoryRecordsPicture(benchmark::State& state) {
    state.SetLabel("ClipboardHistoryModel::buildCapture of a copied picture");
    const orvan::PasteboardSnapshot snapshot{.changeCount = 1, .imageData = picture(), .imageMime = "image/png"};
    double plain = 0;
    double history = 0;
    for (auto _ : state) {
        state.PauseTiming();
        plain += plainSeconds();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        auto result =
            orvan::ClipboardHistoryModel::buildCapture(snapshot, "Paint", {}, orvan::ClipboardImageCodec::qt());
        benchmark::DoNotOptimize(result.record);
        history += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["vs_plain"] = history / plain;
}
BENCHMARK(BM_HistoryRecordsPicture)->Unit(benchmark::kMillisecond)->Iterations(3);

double threadSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Each pass of the loop is as long as the main thread is held: the longest wall and processor times of a pass
// until `done` holds.
template <class Done>
void settle(orvan::RunLoop& loop, Done done, double& worst, double& worstCPU) {
    for (;;) {
        const auto start = std::chrono::steady_clock::now();
        const double startCPU = threadSeconds();
        loop.runUntilIdle();
        worst = std::max(worst, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        worstCPU = std::max(worstCPU, threadSeconds() - startCPU);
        if (done()) return;
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
}

void BM_CaptureHoldsTheMainThread(benchmark::State& state) {
    orvan::RunLoop loop;
    orvan::TemporaryDirectory folder;
    orvan::SimulatedPasteboard pasteboard;
    const std::shared_ptr<orvan::UserDefaults> defaults = orvan::UserDefaults::inMemory();
    orvan::ClipboardHistoryModel history(
        orvan::ClipboardHistoryModel::Options{.loop = &loop,
                                              .clock = &orvan::systemClock(),
                                              .pasteboard = &pasteboard,
                                              .defaults = defaults.get(),
                                              .folder = folder.path() / "ClipboardHistory",
                                              .images = &orvan::ClipboardImageCodec::qt(),
                                              .frontAppName = [] { return std::optional<std::string>("Paint"); }});
    history.setAccessGranted(true);
    history.loadIfNeeded();
    double ignored = 0;
    double ignoredCPU = 0;
    settle(
        loop, [&] { return history.loaded(); }, ignored, ignoredCPU);
    int stored = 0;
    const orvan::Observable::Subscription watch =
        history.observeStored([&stored](const orvan::ClipboardRecord&) { ++stored; });
    double worst = 0;
    double worstCPU = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Another program copies the picture (the same one again is read, decoded, re-encoded and stored again).
        const int before = stored;
        pasteboard.externalWrite({orvan::PasteboardItem{{{"image/png", picture()}}}});
        state.ResumeTiming();
        history.capture();
        settle(
            loop, [&] { return !history.capturing() && stored > before; }, worst, worstCPU);
    }
    state.counters["worst_hold_ms"] = 1000 * worst;
    state.counters["worst_hold_cpu_ms"] = 1000 * worstCPU;
    state.counters["goal_ms"] = 2;
    state.counters["png_MB"] = static_cast<double>(picture().size()) / 1e6;
    state.SetLabel("ClipboardHistoryModel::capture on the main loop (poll, read, background capture, stored)");
}
BENCHMARK(BM_CaptureHoldsTheMainThread)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
