// Attaching a camera photo to a chat message, the way the chat window reads it (readChatFile: the file read
// under the 8 MiB limit, its orientation applied, scaled to at most 2048 pixels, JPEG 0.8, at most 2 MiB),
// against a plain decode of the same photo's bytes into a full-size picture. The photo is 24 megapixels
// (6000 x 4000) and says it was taken turned (EXIF orientation 6). Goal: within 1.5 plain decodes; the ratio
// is printed as "vs_decode".

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QImage>
#include <QPainter>

#include <chrono>
#include <cmath>

#include "base/Files.h"
#include "chat/window/ChatFileReader.h"

namespace {

using Steady = std::chrono::steady_clock;

double secondsOf(Steady::duration d) { return std::chrono::duration<double>(d).count(); }

// An EXIF block (big-endian TIFF, one entry) saying the picture must be turned a quarter clockwise.
const QByteArray& orientationSix() {
    static const QByteArray exif = [] {
        const unsigned char bytes[] = {0xFF, 0xE1, 0x00, 0x22, 'E',  'x',  'i',  'f',  0x00, 0x00, 'M',  'M',
                                       0x00, 0x2A, 0x00, 0x00, 0x00, 0x08, 0x00, 0x01, 0x01, 0x12, 0x00, 0x03,
                                       0x00, 0x00, 0x00, 0x01, 0x00, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
        return QByteArray(reinterpret_cast<const char*>(bytes), sizeof bytes);
    }();
    return exif;
}

// A photo-like 6000 x 4000 JPEG at quality 90: soft shapes over a gradient, with fine grain everywhere so the
// codec has detail to keep, and the EXIF block after the start marker.
QByteArray photo() {
    QImage image(6000, 4000, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, 4000);
    sky.setColorAt(0, QColor(70, 120, 190));
    sky.setColorAt(0.6, QColor(200, 190, 160));
    sky.setColorAt(1, QColor(60, 90, 40));
    painter.fillRect(image.rect(), sky);
    painter.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 60; ++i) {
        painter.setBrush(QColor::fromHsv((i * 37) % 360, 120, 200, 140));
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QPointF((i * 997) % 6000, (i * 613) % 4000), 150 + (i * 53) % 500, 100 + (i * 31) % 400);
    }
    painter.end();
    std::uint32_t seed = 11;
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            line[x] ^= (seed >> 8) & 0x001F1F1Fu;
        }
    }
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    data.insert(2, orientationSix());
    return data;
}

void BM_AttachPhoto(benchmark::State& state) {
    state.SetLabel("readChatFile (ChatFileReading::read's work on a photo)");
    orvan::TemporaryDirectory folder;
    const QByteArray bytes = photo();
    const auto path = folder.path() / "IMG_0001.jpg";
    orvan::writeFileAtomic(path, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    if (static_cast<std::size_t>(bytes.size()) > orvan::ChatFileLimits::maximumBytes) {
        state.SkipWithError("the photo is over the attachment limit");
        return;
    }
    double attach = 0;
    double decode = 0;
    for (auto _ : state) {
        auto start = Steady::now();
        orvan::ChatAttachment attachment = orvan::readChatFile(path);
        const double seconds = secondsOf(Steady::now() - start);
        state.SetIterationTime(seconds);
        attach += seconds;
        if (!attachment.image || attachment.image->size() > orvan::ChatFileLimits::maximumImageBytes)
            state.SkipWithError("no picture within the limit");

        start = Steady::now();
        QImage image;
        image.loadFromData(bytes, "JPEG");
        benchmark::DoNotOptimize(image.constBits());
        decode += secondsOf(Steady::now() - start);
        if (image.width() != 6000) state.SkipWithError("the plain decode failed");
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["photo_MB"] = static_cast<double>(bytes.size()) / 1e6;
    state.counters["attach_ms"] = 1000 * attach / n;
    state.counters["decode_ms"] = 1000 * decode / n;
    state.counters["vs_decode"] = attach / decode;
    state.counters["goal"] = 1.5;
}
BENCHMARK(BM_AttachPhoto)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);

}  // namespace

BENCHMARK_MAIN();
