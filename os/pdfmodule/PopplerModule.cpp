// PDF reading with poppler, built as liborvan_pdf_reader.so (see os/pdf/PdfModuleABI.h).

#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>

#include <climits>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>

#include "os/pdf/PdfModuleABI.h"

// Completes the type that the app's side knows only as an opaque pointer, which keeps poppler's
// types out of the interface.
struct OrvanPdfDocument {
    std::unique_ptr<poppler::document> document;
};

namespace {

// The library reports every syntax problem of a damaged file on stderr; the app says what matters itself.
void quietPoppler() {
    // The error function is a setting of the whole library, so it is installed once, even when
    // documents are opened on several threads.
    static std::once_flag once;
    std::call_once(once, [] { poppler::set_debug_error_function([](const std::string&, void*) {}, nullptr); });
}

// Takes ownership of the raw pointer straight away, so a locked document is freed on the early
// return. A failed allocation also gives null instead of throwing.
OrvanPdfDocument* adopt(poppler::document* opened) {
    std::unique_ptr<poppler::document> document(opened);
    if (document == nullptr || document->is_locked()) return nullptr;
    return new (std::nothrow) OrvanPdfDocument{std::move(document)};
}

// Shared gate for the page functions: a document of 2 pages accepts indexes 0 and 1, and anything
// else gives null. create_page can return null too, so callers test the result just once for both
// cases.
std::unique_ptr<poppler::page> page(OrvanPdfDocument* document, int index) {
    if (document == nullptr || index < 0 || index >= document->document->pages()) return nullptr;
    return std::unique_ptr<poppler::page>(document->document->create_page(index));
}

OrvanPdfDocument* openData(const char* data, std::size_t size) {
    quietPoppler();
    // Sizes that do not fit an int are refused before the copy is made.
    if (data == nullptr || size > static_cast<std::size_t>(INT_MAX)) return nullptr;
    try {
        poppler::byte_array bytes(data, data + size);
        return adopt(poppler::document::load_from_data(&bytes));  // the document takes the bytes over
    } catch (...) {
        return nullptr;
    }
}

OrvanPdfDocument* openFile(const char* path) {
    quietPoppler();
    if (path == nullptr) return nullptr;
    try {
        return adopt(poppler::document::load_from_file(path));
    } catch (...) {
        return nullptr;
    }
}

// Deleting the wrapper frees the poppler document with it; null is accepted and does nothing.
void close(OrvanPdfDocument* document) { delete document; }

int pageCount(OrvanPdfDocument* document) { return document == nullptr ? 0 : document->document->pages(); }

int pageText(OrvanPdfDocument* document, int index, OrvanPdfTextSink sink, void* context) {
    try {
        const auto read = page(document, index);
        if (read == nullptr) return 0;
        const poppler::byte_array bytes = read->text().to_utf8();
        // The bytes die when this function returns, so the sink must copy them. It runs inside the
        // try block, so if its copy runs out of memory the caller sees 0, and no exception crosses
        // the C boundary.
        sink(context, bytes.data(), bytes.size());
        return 1;
    } catch (...) {
        return 0;
    }
}

// The two outputs are written only on success; when 0 is returned they keep the caller's values.
int pageSize(OrvanPdfDocument* document, int index, double* width, double* height) {
    try {
        const auto read = page(document, index);
        if (read == nullptr) return 0;
        const poppler::rectf box = read->page_rect(poppler::media_box);
        *width = box.width();
        *height = box.height();
        return 1;
    } catch (...) {
        return 0;
    }
}

int renderPage(OrvanPdfDocument* document, int index, double resolution, int format, OrvanPdfImageSink sink,
               void* context) {
    try {
        const auto read = page(document, index);
        if (read == nullptr) return 0;
        poppler::page_renderer renderer;
        const poppler::image::format_enum wanted =
            format == orvanPdfGray8 ? poppler::image::format_gray8 : poppler::image::format_argb32;
        renderer.set_image_format(wanted);
        renderer.set_render_hint(poppler::page_renderer::antialiasing, true);
        renderer.set_render_hint(poppler::page_renderer::text_antialiasing, true);
        // The same resolution is used on both axes, which keeps the page's proportions.
        const poppler::image image = renderer.render_page(read.get(), resolution, resolution);
        // The sink is not told the pixel format, so a picture in another format than asked for is
        // refused; the caller would misread its bytes.
        if (!image.is_valid() || image.format() != wanted || image.width() <= 0 || image.height() <= 0) return 0;
        sink(context, reinterpret_cast<const std::uint8_t*>(image.const_data()), image.width(), image.height(),
             image.bytes_per_row());
        return 1;
    } catch (...) {
        return 0;
    }
}

// The entries are matched by position, so their order must follow the fields of OrvanPdfFunctions.
// Static storage keeps the returned pointer valid while the module stays loaded.
constexpr OrvanPdfFunctions functions{
    kOrvanPdfModuleVersion, openData, openFile, close, pageCount, pageText, pageSize, renderPage};

}  // namespace

// C linkage keeps the name unmangled, so it matches kOrvanPdfFunctionsSymbol, and default
// visibility exports it even in a build that hides other symbols.
extern "C" __attribute__((visibility("default"))) const OrvanPdfFunctions* orvanPdfFunctions() { return &functions; }
