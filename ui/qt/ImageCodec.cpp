/*
 * Decodes raster picture data and gives it back as a bounded JPEG, a normalised PNG or raw
 * premultiplied pixels. The functions that need more than the format build a Reader first, whose
 * constructor picks the format from the leading bytes and checks the stated size before any pixels
 * are decoded. The caller then sets orientation and scaling on the reader before read(), because
 * both take effect during that call. Failures travel as ImageCodecError, which pixelSize turns
 * into an empty result.
 */
#include "ui/qt/ImageCodec.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <string_view>

namespace orvan::ImageCodec {

namespace {

std::string describe(ImageCodecError::Kind kind) {
    return kind == ImageCodecError::Kind::unreadable ? "image: unreadable" : "image: too large";
}

// The largest image Qt may allocate while decoding one picture (a 120-megapixel picture at 4 bytes a pixel).
constexpr int kAllocationLimitMiB = 480;

// A reader over the data (which must outlive it) of raster pictures only, read by the handler of the format
// their bytes name (never guessed by Qt's image plugins), that refuses pictures claiming more than
// maximumPixels.
struct Reader {
    explicit Reader(const Bytes& data)
        : bytes(
              QByteArray::fromRawData(reinterpret_cast<const char*>(data.data()), static_cast<qsizetype>(data.size()))),
          buffer(&bytes) {
        const std::optional<std::string> format = rasterFormat(data);
        if (!format) throw ImageCodecError(ImageCodecError::Kind::unreadable);
        buffer.open(QIODevice::ReadOnly);
        reader.setAutoDetectImageFormat(false);
        reader.setFormat(QByteArray::fromStdString(*format));
        reader.setDevice(&buffer);
        // At the pixel limit, 4 bytes a pixel make 480,000,000 bytes, about 458 MiB, which fits. A
        // picture decoded at 8 bytes a pixel reaches the limit near 63 million pixels; its read
        // then fails and is reported as unreadable.
        reader.setAllocationLimit(kAllocationLimitMiB);
        stored = reader.size();
        if (!stored.isValid() || stored.isEmpty()) throw ImageCodecError(ImageCodecError::Kind::unreadable);
        // Widened before multiplying: 100,000 by 100,000 is 10,000,000,000, which overflows a
        // 32-bit int. A picture of exactly maximumPixels passes.
        if (static_cast<std::int64_t>(stored.width()) * stored.height() > maximumPixels) {
            throw ImageCodecError(ImageCodecError::Kind::tooLarge);
        }
    }
    QImage read() {
        QImage image = reader.read();
        if (image.isNull()) throw ImageCodecError(ImageCodecError::Kind::unreadable);
        return image;
    }

    // The order of these members matters: the buffer points at the bytes and the reader at the
    // buffer, so each is built after what it uses and destroyed before it.
    QByteArray bytes;
    QBuffer buffer;
    QImageReader reader;
    QSize stored;
};

}  // namespace

ImageCodecError::ImageCodecError(Kind kind) : Error(describe(kind)), kind_(kind) {}

std::optional<std::string> rasterFormat(const Bytes& data) {
    // Eight bytes cover the longest signature, PNG's. Shorter or empty data simply matches fewer
    // prefixes or none.
    const std::string_view head(reinterpret_cast<const char*>(data.data()), std::min<std::size_t>(data.size(), 8));
    if (head.starts_with("\x89PNG\r\n\x1a\n")) return "png";
    if (head.starts_with("\xFF\xD8\xFF")) return "jpeg";
    if (head.starts_with("GIF87a") || head.starts_with("GIF89a")) return "gif";
    if (head.starts_with("BM")) return "bmp";
    // The explicit length keeps the zero byte in the signature; as a plain literal "MM\0*" would
    // end after "MM" and match far more.
    if (head.starts_with(std::string_view("II*\0", 4)) || head.starts_with(std::string_view("MM\0*", 4))) return "tiff";
    return std::nullopt;
}

std::optional<PixelSize> pixelSize(const Bytes& data) {
    try {
        const Reader reader(data);
        // Too many pixels also end in the empty result, since the constructor throws for that as
        // well as for unreadable data.
        return PixelSize{reader.stored.width(), reader.stored.height()};
    } catch (const ImageCodecError&) {
        return std::nullopt;
    }
}

Thumbnail jpegThumbnail(const Bytes& data, int longestSide, double quality, std::size_t maximumBytes) {
    using Kind = ImageCodecError::Kind;
    Reader source(data);  // raster formats only, read by the format their bytes name
    QImageReader& reader = source.reader;
    // Scaling is applied before the rotation. A quarter turn only swaps the sides, so the limit on
    // the longer one still holds: 4000 by 3000 with a limit of 1000 decodes at 1000 by 750 and may
    // end as 750 by 1000.
    reader.setAutoTransform(true);
    const QSize stored = source.stored;
    const int longer = std::max(stored.width(), stored.height());
    if (longer > longestSide) {
        const double scale = static_cast<double>(longestSide) / longer;
        // Readers that scale while decoding (JPEG) never hold the full picture.
        reader.setScaledSize(QSize(std::max(1, static_cast<int>(std::lround(stored.width() * scale))),
                                   std::max(1, static_cast<int>(std::lround(stored.height() * scale)))));
    }
    QImage image = source.read();
    // The first scaling relied on the size the header states; this one measures the picture
    // actually decoded.
    if (std::max(image.width(), image.height()) > longestSide) {
        image = image.scaled(longestSide, longestSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    // JPEG has no alpha channel, so transparency is blended onto white before encoding.
    if (image.hasAlphaChannel()) {
        QImage flat(image.size(), QImage::Format_RGB32);
        flat.fill(Qt::white);
        QPainter painter(&flat);
        painter.drawImage(0, 0, image);
        // The painter must let go of the image before it is moved from.
        painter.end();
        image = std::move(flat);
    }
    QByteArray encoded;
    QBuffer out(&encoded);
    out.open(QIODevice::WriteOnly);
    QImageWriter writer(&out, "JPEG");
    // Maps 0.8 to 80, and clamps values outside the range, so 1.5 becomes 100.
    writer.setQuality(std::clamp(static_cast<int>(std::lround(quality * 100)), 0, 100));
    if (!writer.write(image) || encoded.isEmpty() || static_cast<std::size_t>(encoded.size()) > maximumBytes) {
        throw ImageCodecError(Kind::tooLarge);
    }
    Thumbnail thumbnail;
    thumbnail.jpeg.assign(encoded.begin(), encoded.end());
    thumbnail.size = {image.width(), image.height()};
    return thumbnail;
}

PNGPicture pngPicture(const Bytes& data) {
    Reader source(data);
    // Keeps the pixels as stored, so the resulting size agrees with pixelSize.
    source.reader.setAutoTransform(false);
    const QImage decoded = source.read();
    // Settling on one of two 32-bit formats keeps the source's own pixel layout, such as a
    // palette, from influencing the encoded bytes.
    const QImage::Format format = decoded.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32;
    const QImage converted = decoded.convertToFormat(format);
    // A picture over the same pixels (no copy: `converted` outlives it) carries none of the source's text or
    // colour metadata.
    QImage clean(converted.constBits(), converted.width(), converted.height(), converted.bytesPerLine(), format);
    // 72 dots per inch divided by 0.0254 metres per inch is about 2834.6, rounded to 2835.
    clean.setDotsPerMeterX(2835);
    clean.setDotsPerMeterY(2835);
    QByteArray encoded;
    QBuffer out(&encoded);
    out.open(QIODevice::WriteOnly);
    QImageWriter writer(&out, "PNG");
    if (!writer.write(clean) || encoded.isEmpty()) throw ImageCodecError(ImageCodecError::Kind::unreadable);
    PNGPicture picture;
    picture.png.assign(encoded.begin(), encoded.end());
    picture.size = {clean.width(), clean.height()};
    return picture;
}

Bitmap boundedBitmap(const Bytes& data, int longestSide) {
    Reader source(data);
    source.reader.setAutoTransform(true);
    // A zero or negative limit becomes 1, which keeps the scale positive.
    longestSide = std::max(1, longestSide);
    const int longer = std::max(source.stored.width(), source.stored.height());
    if (longer > longestSide) {
        const double scale = static_cast<double>(longestSide) / longer;
        source.reader.setScaledSize(QSize(std::max(1, static_cast<int>(std::lround(source.stored.width() * scale))),
                                          std::max(1, static_cast<int>(std::lround(source.stored.height() * scale)))));
    }
    QImage image = source.read();
    if (std::max(image.width(), image.height()) > longestSide) {
        image = image.scaled(longestSide, longestSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    // The row copy below reads each pixel as one 32-bit value, so it depends on this conversion.
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    Bitmap bitmap;
    bitmap.width = image.width();
    bitmap.height = image.height();
    bitmap.pixels.resize(static_cast<std::size_t>(bitmap.width) * static_cast<std::size_t>(bitmap.height));
    for (int y = 0; y < bitmap.height; ++y) {
        const auto* line = reinterpret_cast<const std::uint32_t*>(image.constScanLine(y));
        // Rows are packed without gaps: with a width of 100, row 2 starts at index 200.
        std::copy(line, line + bitmap.width, bitmap.pixels.begin() + static_cast<std::ptrdiff_t>(y) * bitmap.width);
    }
    return bitmap;
}

}  // namespace orvan::ImageCodec
