#include "ui/qt/ImageCodec.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace orvan::ImageCodec {

namespace {

std::string describe(ImageCodecError::Kind kind) {
    return kind == ImageCodecError::Kind::unreadable ? "image: unreadable" : "image: too large";
}

// The largest image Qt may allocate while decoding one picture (a 120-megapixel picture at 4 bytes a pixel).
constexpr int kAllocationLimitMiB = 480;

}  // namespace

ImageCodecError::ImageCodecError(Kind kind) : Error(describe(kind)), kind_(kind) {}

std::optional<PixelSize> pixelSize(const Bytes& data) {
    QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data.data()), static_cast<qsizetype>(data.size()));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty()) return std::nullopt;
    return PixelSize{size.width(), size.height()};
}

Thumbnail jpegThumbnail(const Bytes& data, int longestSide, double quality, std::size_t maximumBytes) {
    using Kind = ImageCodecError::Kind;
    QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data.data()), static_cast<qsizetype>(data.size()));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    reader.setAllocationLimit(kAllocationLimitMiB);
    const QSize stored = reader.size();
    if (!stored.isValid() || stored.isEmpty()) throw ImageCodecError(Kind::unreadable);
    if (static_cast<std::int64_t>(stored.width()) * stored.height() > maximumPixels) {
        throw ImageCodecError(Kind::tooLarge);
    }
    const int longer = std::max(stored.width(), stored.height());
    if (longer > longestSide) {
        const double scale = static_cast<double>(longestSide) / longer;
        // Readers that scale while decoding (JPEG) never hold the full picture.
        reader.setScaledSize(QSize(std::max(1, static_cast<int>(std::lround(stored.width() * scale))),
                                   std::max(1, static_cast<int>(std::lround(stored.height() * scale)))));
    }
    QImage image = reader.read();
    if (image.isNull()) throw ImageCodecError(Kind::unreadable);
    if (std::max(image.width(), image.height()) > longestSide) {
        image = image.scaled(longestSide, longestSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    if (image.hasAlphaChannel()) {
        QImage flat(image.size(), QImage::Format_RGB32);
        flat.fill(Qt::white);
        QPainter painter(&flat);
        painter.drawImage(0, 0, image);
        painter.end();
        image = std::move(flat);
    }
    QByteArray encoded;
    QBuffer out(&encoded);
    out.open(QIODevice::WriteOnly);
    QImageWriter writer(&out, "JPEG");
    writer.setQuality(std::clamp(static_cast<int>(std::lround(quality * 100)), 0, 100));
    if (!writer.write(image) || encoded.isEmpty() || static_cast<std::size_t>(encoded.size()) > maximumBytes) {
        throw ImageCodecError(Kind::tooLarge);
    }
    Thumbnail thumbnail;
    thumbnail.jpeg.assign(encoded.begin(), encoded.end());
    thumbnail.size = {image.width(), image.height()};
    return thumbnail;
}

}  // namespace orvan::ImageCodec
