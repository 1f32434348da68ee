#pragma once

// Text recognition for pages that carry no selectable text: an 8-bit grey image in, recognised lines in
// reading order out, each with the recogniser's confidence.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/Error.h"

namespace orvan {

// An 8-bit grey image, rows top to bottom.
struct PageImage {
    int width = 0;
    int height = 0;
    int bytesPerRow = 0;
    int resolution = 72;  // pixels per inch the page was rendered at
    std::vector<std::uint8_t> pixels;
};

struct RecognizedLine {
    std::string text;         // UTF-8, without the trailing line break
    double confidence = 0.0;  // 0 to 1

    bool operator==(const RecognizedLine&) const = default;
};

// The recogniser failed (its language data is missing, or it could not run).
class TextRecognitionError : public Error {
public:
    using Error::Error;
};

class TextRecognizer {
public:
    virtual ~TextRecognizer() = default;
    // Blocking; called from one thread at a time. Throws TextRecognitionError.
    virtual std::vector<RecognizedLine> recognize(const PageImage& image) = 0;
};

// The recogniser of this system: tesseract with its English data.
std::shared_ptr<TextRecognizer> makeTextRecognizer();

}  // namespace orvan
