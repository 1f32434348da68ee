// Recording a copied picture in the clipboard history against the plain work it stands on: the history reads a
// 24-megapixel PNG off the clipboard, re-encodes it as PNG at fixed settings and digests it; the counterpart
// decodes, encodes and digests the same bytes with Qt and OpenSSL directly. The history should cost at most
// about one and a half of the counterpart; the ratio is printed as the counter "vs_plain".

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QImage>

#include <chrono>

#include "BenchPictures.h"
#include "launcher/clipboard/ClipboardHistoryModel.h"
#include "os/crypto/Crypto.h"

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

}  // namespace

BENCHMARK_MAIN();
