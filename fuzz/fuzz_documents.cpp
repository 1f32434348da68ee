// Attached documents through the extraction the chat runs (DocumentPreparation::extract): Office packages
// (zip and XML) and PDF text. The first byte picks the file's extension, the rest is the file. Text
// recognition of pages without text is replaced by a recogniser that finds nothing: it is not our parser.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/Error.h"
#include "chat/documents/DocumentPreparation.h"
#include "chat/documents/PreparedDocument.h"
#include "chat/documents/TextRecognizer.h"
#include "fuzz/FuzzInput.h"

namespace {

class NoText : public orvan::TextRecognizer {
public:
    std::vector<orvan::RecognizedLine> recognize(const orvan::PageImage&) override { return {}; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orvan;
    if (size < 1) return 0;
    static DocumentPreparation preparation(DocumentPreparation::Options{.recognizer = std::make_shared<NoText>()});
    static const char* const names[] = {"a.docx", "a.xlsx", "a.pptx", "a.pdf"};
    const Bytes bytes(data + 1, data + size);
    try {
        const PreparedDocument document = preparation.extract(bytes, names[data[0] % 4], std::nullopt);
        (void)document;
    } catch (const Error&) {
        // DocumentError, OfficeError, ZipArchiveError: the refusals the chat shows.
    }
    return 0;
}
