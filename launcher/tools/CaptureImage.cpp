#include "launcher/tools/CaptureImage.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>

#include "ui/qt/ImageCodec.h"

namespace orvan {

std::optional<ImagePayload> imagePayloadFromPasteboard(const PasteboardSnapshot& snapshot) {
    if (!snapshot.imageData || snapshot.imageData->empty()) return std::nullopt;
    // Whatever the clipboard called it, only a raster picture is read, by the reader of the format its bytes
    // name: a vector picture (SVG) would have its reader load the files and addresses it names.
    const std::optional<std::string> format = ImageCodec::rasterFormat(*snapshot.imageData);
    if (!format) return std::nullopt;
    if (*format == "png") return ImagePayload{*snapshot.imageData, "image/png"};

    QByteArray bytes(reinterpret_cast<const char*>(snapshot.imageData->data()),
                     static_cast<qsizetype>(snapshot.imageData->size()));
    QBuffer input(&bytes);
    input.open(QIODevice::ReadOnly);
    QImageReader reader;
    reader.setAutoDetectImageFormat(false);
    reader.setFormat(QByteArray::fromStdString(*format));
    reader.setDevice(&input);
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
