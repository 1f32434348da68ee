#pragma once

// A picture reader over a device that reads only the raster format the device's first bytes name (PNG, JPEG,
// GIF, BMP, TIFF: ImageCodec::rasterFormat), with Qt's guessing of the format off: whatever a file or a
// clipboard calls its bytes, a vector picture (SVG) never reaches its reader, which would load the files and
// addresses it names.

#include <QImageReader>

#include <memory>

class QIODevice;

namespace orvan::ui {

// A reader of `device` (open for reading, outliving the reader), or none when its bytes name no raster format.
std::unique_ptr<QImageReader> rasterReader(QIODevice* device);

}  // namespace orvan::ui
