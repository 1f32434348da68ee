/*
 * Turns a PDF into labelled page blocks behind a fixed header. extract opens the document, then
 * takes each page's selectable text or, when that is blank, renders the page and passes the
 * picture to the recogniser. A page that cannot be rendered or read with enough confidence ends
 * the whole extraction, so a caller never receives partial text.
 */
#include "chat/documents/PdfText.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>

#include "base/Text.h"
#include "chat/documents/DocumentError.h"
#include "os/pdf/PdfDocument.h"

namespace orvan::pdf_text {
namespace {

// The page's selectable text, without the page-break mark (form feed) the library ends every page with.
std::string pageText(const pdf::Document& document, int index) {
    std::string text = document.pageText(index);
    while (!text.empty() && text.back() == '\f') text.pop_back();
    return text;
}

// The page rendered in grey so that its media box fits into renderSize × renderSize pixels, at no more than
// maximumRenderResolution; nothing when it cannot be rendered.
std::optional<PageImage> render(const pdf::Document& document, int index) {
    const std::optional<pdf::PageSize> box = document.pageSize(index);
    if (!box) return std::nullopt;
    const double longer = std::max(std::abs(box->width), std::abs(box->height));
    // Written as a negation so that NaN is refused along with zero.
    if (!(longer > 0)) return std::nullopt;
    // PDF sizes are in points, 72 to the inch: a longer side of 842 gives about 175 dpi, while one
    // of 10 would give 14,746 and is held at 1200.
    const double resolution = std::min(72.0 * renderSize / longer, maximumRenderResolution);
    std::optional<pdf::PageImage> image = document.render(index, resolution, pdf::PixelFormat::gray8);
    if (!image) return std::nullopt;
    PageImage out;
    out.width = image->width;
    out.height = image->height;
    out.bytesPerRow = image->bytesPerRow;
    out.resolution = static_cast<int>(std::lround(resolution));
    out.pixels = std::move(image->pixels);
    return out;
}

}  // namespace

std::string recognizedPageBody(const std::vector<RecognizedLine>& lines) {
    std::string body(recognizedPageHeading);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // The negated test also refuses a NaN confidence.
        if (!(lines[i].confidence >= minimumConfidence)) throw DocumentError::scannedPDF();
        if (i > 0) body += '\n';
        body += lines[i].text;
    }
    return body;
}

std::string extract(const Bytes& bytes, const ExtractionControl& control, TextRecognizer& recognizer) {
    if (bytes.size() > static_cast<std::size_t>(INT_MAX)) throw DocumentError::lockedPDF();
    const std::unique_ptr<pdf::Document> document = pdf::Document::fromBytes(bytes);
    if (document == nullptr) throw DocumentError::lockedPDF();
    const int count = document->pageCount();
    if (count < 1 || count > maximumPages) throw DocumentError::pageLimit();

    std::string blocks;
    std::size_t total = 0;
    for (int index = 0; index < count; ++index) {
        // Checked once per page, so rendering or recognition already under way is not interrupted
        // from here.
        control.checkCancelled();
        if (control.pastDeadline()) throw DocumentError::timeout();
        std::string body = pageText(*document, index);
        // Trimming only decides whether the page is blank; text that is kept retains its
        // whitespace.
        if (text::trimWhitespace(body).empty()) {
            std::optional<PageImage> image = render(*document, index);
            if (!image) throw DocumentError::scannedPDF();
            body = recognizedPageBody(recognizer.recognize(*image));
        }
        std::string block = "Page " + std::to_string(index + 1) + "\n" + body;
        // Counts page labels and bodies; the header and the blank lines between pages are not
        // included.
        total += block.size();
        if (total > maximumTextBytes) throw DocumentError::tooLarge();
        if (index > 0) blocks += "\n\n";
        blocks += block;
    }
    return std::string(header) + blocks;
}

}  // namespace orvan::pdf_text
