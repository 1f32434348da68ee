#pragma once

// ImageCodec: pictures the person attaches, made small enough to send: decoded with their orientation applied,
// scaled so that the longer side is at most a given size, and encoded as JPEG. Formats are Qt's image readers
// (PNG and JPEG always). Safe on any thread; needs no application object. The header stays free of Qt.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/Bytes.h"
#include "base/Error.h"

namespace orvan::ImageCodec {

// Pictures that claim more pixels than this are refused before anything is decoded.
inline constexpr std::int64_t maximumPixels = 120'000'000;

struct PixelSize {
    std::int64_t width = 0;
    std::int64_t height = 0;
    bool operator==(const PixelSize&) const = default;
};

struct Thumbnail {
    Bytes jpeg;
    PixelSize size;  // of the JPEG, orientation applied
};

class ImageCodecError : public Error {
public:
    enum class Kind {
        unreadable,  // no picture could be read from the data
        tooLarge,    // more than maximumPixels, or the JPEG is larger than allowed
    };
    explicit ImageCodecError(Kind kind);
    Kind kind() const noexcept { return kind_; }

private:
    Kind kind_;
};

// The raster format the data's first bytes name ("png", "jpeg", "tiff", "bmp" or "gif"); none for anything
// else, a vector picture (SVG) among them, whose reader would load the files and addresses it names.
std::optional<std::string> rasterFormat(const Bytes& data);

// The pixel size the data's first picture states (as stored, before orientation); none when it states none or
// is in no raster format.
std::optional<PixelSize> pixelSize(const Bytes& data);

// The first picture, orientation applied, scaled to at most `longestSide` pixels on its longer side (never
// enlarged), transparent parts laid on white, encoded as JPEG with `quality` (0 to 1). Raster formats only
// (rasterFormat): an SVG, whatever its file is called, is unreadable. Throws ImageCodecError:
// unreadable, or tooLarge when the picture claims more than maximumPixels or the JPEG has more than
// `maximumBytes` bytes (or none).
Thumbnail jpegThumbnail(const Bytes& data, int longestSide, double quality, std::size_t maximumBytes);

struct PNGPicture {
    Bytes png;
    PixelSize size;
};

// The first picture as stored (no orientation applied), re-encoded as PNG at fixed settings: 32-bit pixels
// (with alpha only when the picture has an alpha channel), 72 dpi, no text chunks. The same pixels give the
// same bytes, whichever format or program they came from. Raster formats only (rasterFormat). Throws
// ImageCodecError: unreadable, or tooLarge when the picture claims more than maximumPixels (refused from its
// header, before decoding).
PNGPicture pngPicture(const Bytes& data);

// Pixels ready to draw: 32-bit premultiplied ARGB, one uint32 per pixel, row after row.
struct Bitmap {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
};

// The first picture, orientation applied, scaled so that its longer side is at most `longestSide` pixels
// (never enlarged); decoded scaled where the format allows. Raster formats only; throws ImageCodecError like
// pngPicture.
Bitmap boundedBitmap(const Bytes& data, int longestSide);

}  // namespace orvan::ImageCodec
