#pragma once

// The 24-megapixel pictures (6000 x 4000) the image benchmarks decode, made the same way wherever a benchmark
// needs one: a diagonal gradient, photo-like noise over it, encoded in the format under test.

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <cstdint>

#include "base/Bytes.h"

namespace orvan::benchpictures {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

// A diagonal gradient from `from` (top left) to `to` (bottom right).
inline QImage gradient(QColor from, QColor to) {
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient fill(0, 0, kWidth, kHeight);
    fill.setColorAt(0, from);
    fill.setColorAt(1, to);
    painter.fillRect(image.rect(), fill);
    return image;
}

// A photo-like picture: a blue-to-amber gradient whose every `step`-th pixel of every `step`-th row has random
// low bits (`noise` masks them per channel), so that encoders and decoders have real work.
inline QImage photo(int step, std::uint32_t noise) {
    QImage image = gradient(QColor(30, 80, 160), QColor(220, 180, 90));
    std::uint32_t seed = 7;
    for (int y = 0; y < image.height(); y += step) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); x += step) {
            seed = seed * 1664525u + 1013904223u;
            line[x] ^= seed & noise;
        }
    }
    return image;
}

// The picture's file in `format` ("PNG", "JPEG") at `quality` (-1: the format's default).
inline Bytes encoded(const QImage& image, const char* format, int quality = -1) {
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return Bytes(data.begin(), data.end());
}

}  // namespace orvan::benchpictures
