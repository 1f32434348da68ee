#include "launcher/tools/CaptureImage.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>

namespace orvan {

std::optional<ImagePayload> imagePayloadFromPasteboard(const PasteboardSnapshot& snapshot) {
    if (!snapshot.imageData || snapshot.imageData->empty()) return std::nullopt;
    if (snapshot.imageMime == "image/png") return ImagePayload{*snapshot.imageData, "image/png"};

    QByteArray bytes(reinterpret_cast<const char*>(snapshot.imageData->data()),
                     static_cast<qsizetype>(snapshot.imageData->size()));
    QBuffer input(&bytes);
    input.open(QIODevice::ReadOnly);
    QImageReader reader(&input);
    const QSize claimed = reader.size();
    if (claimed.isValid() &&
        static_cast<std::int64_t>(claimed.width()) * claimed.height() > kCaptureImageMaximumPixels) {
        return std::nullopt;
    }
    QImage image;
    if (!reader.read(&image) || image.isNull()) return std::nullopt;

    QByteArray png;
    QBuffer output(&png);
    output.open(QIODevice::WriteOnly);
    if (!image.save(&output, "PNG") || png.isEmpty()) return std::nullopt;
    return ImagePayload{Bytes(png.begin(), png.end()), "image/png"};
}

}  // namespace orvan
