#include "chat/documents/TextRecognizer.h"

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <memory>

namespace orvan {
namespace {

class TesseractRecognizer final : public TextRecognizer {
public:
    std::vector<RecognizedLine> recognize(const PageImage& image) override {
        if (image.width <= 0 || image.height <= 0 || image.bytesPerRow < image.width ||
            image.pixels.size() < static_cast<std::size_t>(image.bytesPerRow) * static_cast<std::size_t>(image.height))
            throw TextRecognitionError("text recognition was given no picture");
        tesseract::TessBaseAPI api;
        api.SetVariable("debug_file", "/dev/null");  // the engine's warnings are not ours to print
        if (api.Init(nullptr, "eng", tesseract::OEM_DEFAULT) != 0)
            throw TextRecognitionError("text recognition could not load its English language data");
        api.SetVariable("debug_file", "/dev/null");
        api.SetPageSegMode(tesseract::PSM_AUTO);
        api.SetImage(image.pixels.data(), image.width, image.height, 1, image.bytesPerRow);
        api.SetSourceResolution(image.resolution);
        if (api.Recognize(nullptr) != 0) throw TextRecognitionError("text recognition failed on a page");

        std::vector<RecognizedLine> lines;
        std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
        if (it != nullptr) {
            do {
                if (it->Empty(tesseract::RIL_TEXTLINE)) continue;
                std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_TEXTLINE));
                std::string line = text != nullptr ? std::string(text.get()) : std::string();
                while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
                lines.push_back({std::move(line), it->Confidence(tesseract::RIL_TEXTLINE) / 100.0});
            } while (it->Next(tesseract::RIL_TEXTLINE));
        }
        api.End();
        return lines;
    }
};

}  // namespace

std::shared_ptr<TextRecognizer> makeTextRecognizer() { return std::make_shared<TesseractRecognizer>(); }

}  // namespace orvan
