#include "chat/documents/PdfText.h"

#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>

#include "base/Text.h"
#include "chat/documents/DocumentError.h"

namespace orvan::pdf_text {
namespace {

// The library reports every syntax problem of a damaged file on stderr; the refusals here say what matters.
void quietPoppler() {
    static std::once_flag once;
    std::call_once(once, [] { poppler::set_debug_error_function([](const std::string&, void*) {}, nullptr); });
}

// The page's selectable text, without the page-break mark (form feed) the library ends every page with.
std::string pageText(const poppler::page& page) {
    const poppler::byte_array bytes = page.text().to_utf8();
    std::string text(bytes.begin(), bytes.end());
    while (!text.empty() && text.back() == '\f') text.pop_back();
    return text;
}

// The page rendered in grey so that its media box fits into renderSize × renderSize pixels, at no more than
// maximumRenderResolution; nothing when it cannot be rendered.
std::optional<PageImage> render(const poppler::page& page) {
    const poppler::rectf box = page.page_rect(poppler::media_box);
    const double longer = std::max(std::abs(box.width()), std::abs(box.height()));
    if (!(longer > 0)) return std::nullopt;
    const double resolution = std::min(72.0 * renderSize / longer, maximumRenderResolution);
    poppler::page_renderer renderer;
    renderer.set_image_format(poppler::image::format_gray8);
    renderer.set_render_hint(poppler::page_renderer::antialiasing, true);
    renderer.set_render_hint(poppler::page_renderer::text_antialiasing, true);
    const poppler::image image = renderer.render_page(&page, resolution, resolution);
    if (!image.is_valid() || image.width() <= 0 || image.height() <= 0) return std::nullopt;
    PageImage out;
    out.width = image.width();
    out.height = image.height();
    out.bytesPerRow = image.bytes_per_row();
    out.resolution = static_cast<int>(std::lround(resolution));
    const auto size = static_cast<std::size_t>(out.bytesPerRow) * static_cast<std::size_t>(out.height);
    out.pixels.resize(size);
    std::memcpy(out.pixels.data(), image.const_data(), size);
    return out;
}

}  // namespace

std::string recognizedPageBody(const std::vector<RecognizedLine>& lines) {
    std::string body(recognizedPageHeading);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!(lines[i].confidence >= minimumConfidence)) throw DocumentError::scannedPDF();
        if (i > 0) body += '\n';
        body += lines[i].text;
    }
    return body;
}

std::string extract(const Bytes& bytes, const ExtractionControl& control, TextRecognizer& recognizer) {
    quietPoppler();
    if (bytes.size() > static_cast<std::size_t>(INT_MAX)) throw DocumentError::lockedPDF();
    std::unique_ptr<poppler::document> document(poppler::document::load_from_raw_data(
        reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size())));
    if (document == nullptr || document->is_locked()) throw DocumentError::lockedPDF();
    const int count = document->pages();
    if (count < 1 || count > maximumPages) throw DocumentError::pageLimit();

    std::string blocks;
    std::size_t total = 0;
    for (int index = 0; index < count; ++index) {
        control.checkCancelled();
        if (control.pastDeadline()) throw DocumentError::timeout();
        std::unique_ptr<poppler::page> page(document->create_page(index));
        if (page == nullptr) throw DocumentError::timeout();

        std::string body = pageText(*page);
        if (text::trimWhitespace(body).empty()) {
            std::optional<PageImage> image = render(*page);
            if (!image) throw DocumentError::scannedPDF();
            body = recognizedPageBody(recognizer.recognize(*image));
        }
        std::string block = "Page " + std::to_string(index + 1) + "\n" + body;
        total += block.size();
        if (total > maximumTextBytes) throw DocumentError::tooLarge();
        if (index > 0) blocks += "\n\n";
        blocks += block;
    }
    return std::string(header) + blocks;
}

}  // namespace orvan::pdf_text
