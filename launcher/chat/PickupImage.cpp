#include "launcher/chat/PickupImage.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QPainter>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>
#include <vector>

#include "base/Files.h"
#include "ui/qt/RasterReader.h"

namespace orvan {

namespace {

constexpr std::size_t kMaximumFileBytes = 8 * 1024 * 1024;  // the chat reads at most 8 MiB of a file
constexpr qsizetype kMaximumJPEGBytes = 2 * 1024 * 1024;    // an image goes out as at most 2 MiB of JPEG
constexpr int kMaximumSide = 2048;                          // the longest side sent
constexpr int kDecodeLimitMegabytes = 256;                  // what one decoded image may take in memory

QByteArray qbytes(const Bytes& bytes) {
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

Bytes bytesOf(const QByteArray& data) {
    return Bytes(reinterpret_cast<const std::uint8_t*>(data.constData()),
                 reinterpret_cast<const std::uint8_t*>(data.constData()) + data.size());
}

// The decoded image, upright; null when it does not decode, would take too much memory, or is in no raster
// format: it is read by the format its bytes name, never by what Qt's readers make of them (an SVG would be
// drawn by a reader that loads the files it names, and their pixels would go out with the chat).
QImage decode(const QByteArray& data) {
    QByteArray copy = data;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    const std::unique_ptr<QImageReader> reader = ui::rasterReader(&buffer);
    if (!reader) return QImage();
    reader->setAutoTransform(true);
    reader->setAllocationLimit(kDecodeLimitMegabytes);
    return reader->read();
}

QSize fitted(QSize size, int side) {
    if (size.width() <= side && size.height() <= side) return size;
    QSize scaled = size.scaled(side, side, Qt::KeepAspectRatio);
    return QSize(std::max(1, scaled.width()), std::max(1, scaled.height()));
}

// The image scaled (smoothly) to fit `side`, on white when it has transparency (JPEG has none).
QImage flattened(const QImage& image, QSize size) {
    QImage scaled = size == image.size() ? image : image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (!scaled.hasAlphaChannel()) return scaled.convertToFormat(QImage::Format_RGB32);
    QImage flat(scaled.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    QPainter painter(&flat);
    painter.drawImage(QPoint(0, 0), scaled);
    return flat;
}

// The image as JPEG of quality 80 that fits in 2 MiB, and the scaled image it was made from.
std::optional<std::pair<QByteArray, QImage>> jpeg(const QImage& image) {
    QImage flat = flattened(image, fitted(image.size(), kMaximumSide));
    for (int attempt = 0; attempt < 12; ++attempt) {
        QByteArray out;
        QBuffer buffer(&out);
        buffer.open(QIODevice::WriteOnly);
        if (!flat.save(&buffer, "JPEG", 80)) return std::nullopt;
        if (out.size() <= kMaximumJPEGBytes) return std::pair{out, flat};
        const QSize smaller(std::max(1, flat.width() * 3 / 4), std::max(1, flat.height() * 3 / 4));
        flat = flat.scaled(smaller, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    return std::nullopt;
}

// A preview of the image, at most 64 pixels on its long side. Made from the whole decoded picture (scaled down
// first for sending when it is large), never from a thumbnail embedded in the file.
std::shared_ptr<const PickupThumbnail> thumbnailOf(const QImage& image) {
    const QSize size = fitted(image.size(), pickupThumbnailSide);
    const QImage small = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (small.isNull()) return nullptr;
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!small.save(&buffer, "PNG")) return nullptr;
    return std::make_shared<const PickupThumbnail>(PickupThumbnail{small.width(), small.height(), bytesOf(png)});
}

struct Decoded {
    ChatAttachment attachment;
    QImage image;
};

std::optional<Decoded> readImageFile(const std::filesystem::path& file) {
    Bytes original;
    try {
        original = readFile(file, kMaximumFileBytes);
    } catch (const FileError&) {
        return std::nullopt;
    }
    const QImage image = decode(qbytes(original));
    if (image.isNull()) return std::nullopt;
    const auto sent = jpeg(image);
    if (!sent) return std::nullopt;
    ChatAttachment attachment(file.filename().string(), std::move(original), std::nullopt, bytesOf(sent->first),
                              std::string("image/jpeg"));
    return Decoded{std::move(attachment), sent->second};
}

}  // namespace

std::optional<ChatAttachment> readChatImage(const std::filesystem::path& file) {
    std::optional<Decoded> decoded = readImageFile(file);
    if (!decoded) return std::nullopt;
    return std::move(decoded->attachment);
}

std::optional<PickupImage> loadImageAttachment(const Bytes& data, const std::filesystem::path& temporaryRoot) {
    std::string pattern = (temporaryRoot / "pickup-XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (::mkdtemp(buffer.data()) == nullptr) return std::nullopt;
    const std::filesystem::path folder(buffer.data());
    struct Remove {
        std::filesystem::path folder;
        ~Remove() {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        }
    } remove{folder};

    const std::filesystem::path file = folder / "Clipboard.png";
    try {
        writeFileAtomic(file, data);
    } catch (const FileError&) {
        return std::nullopt;
    }
    std::optional<Decoded> decoded = readImageFile(file);
    if (!decoded || !decoded->attachment.image) return std::nullopt;
    return PickupImage{std::move(decoded->attachment), thumbnailOf(decoded->image)};
}

}  // namespace orvan
