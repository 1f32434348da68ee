/*
 * Settles the format from at most 16 leading bytes before a reader is made, returning null for a
 * missing or unreadable device.
 */
#include "ui/qt/RasterReader.h"

#include <QByteArray>
#include <QIODevice>

#include "ui/qt/ImageCodec.h"

namespace orvan::ui {

std::unique_ptr<QImageReader> rasterReader(QIODevice* device) {
    if (device == nullptr || !device->isReadable()) return nullptr;
    // peek leaves the bytes in place, so the reader still starts at the picture's first byte.
    const QByteArray head = device->peek(16);
    const std::optional<std::string> format = ImageCodec::rasterFormat(Bytes(head.begin(), head.end()));
    if (!format) return nullptr;
    auto reader = std::make_unique<QImageReader>(device, QByteArray::fromStdString(*format));
    reader->setAutoDetectImageFormat(false);
    return reader;
}

}  // namespace orvan::ui
