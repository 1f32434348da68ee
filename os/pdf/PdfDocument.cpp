/*
 * Wraps the PDF module's table of C functions in a C++ class that owns one open document. The
 * factories fetch the table, loading the module on first use, and build a Document only around a
 * handle that opened; the destructor closes that handle. Page calls go through the same table, and
 * a return of 0 becomes an empty string or nullopt. Text and pixels come back through callbacks
 * that copy them into a local object passed as the context pointer.
 */
#include "os/pdf/PdfDocument.h"

#include <cstring>
#include <mutex>

#include "os/paths/AppModules.h"
#include "os/pdf/PdfModuleABI.h"

namespace orvan::pdf {
namespace {

constexpr const char* kModuleName = "liborvan_pdf_reader.so";

// The module's functions, loaded once per process; the module stays loaded. Throws ReaderMissingError when
// it cannot be found or loaded.
const OrvanPdfFunctions* moduleFunctions() {
    static std::mutex mutex;
    static const OrvanPdfFunctions* functions = nullptr;
    std::lock_guard lock(mutex);
    // Only success is remembered: after a failed load the pointer is still null, so the next call
    // tries again. The lock keeps two threads from loading at once.
    if (functions != nullptr) return functions;
#ifdef ORVAN_PDF_READER_MODULE
    constexpr std::string_view buildCopy = ORVAN_PDF_READER_MODULE;
#else
    constexpr std::string_view buildCopy;
#endif
    std::string why;
    functions = loadAppModuleTable<OrvanPdfFunctionsFunction>(kModuleName, buildCopy, kOrvanPdfFunctionsSymbol,
                                                              kOrvanPdfModuleVersion, "PDF reading", why);
    if (functions == nullptr) throw ReaderMissingError("PDF reading is not installed (" + why + "); reinstall the app");
    return functions;
}

}  // namespace

Document::Document(const OrvanPdfFunctions* functions, OrvanPdfDocument* document)
    : functions_(functions), document_(document) {}

// No null check is needed, since both factories return before constructing when the handle is
// null.
Document::~Document() { functions_->close(document_); }

std::unique_ptr<Document> Document::fromBytes(const Bytes& bytes) {
    const OrvanPdfFunctions* functions = moduleFunctions();
    OrvanPdfDocument* document = functions->openData(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (document == nullptr) return nullptr;
    // The constructor is private, so std::make_unique could not reach it.
    return std::unique_ptr<Document>(new Document(functions, document));
}

std::unique_ptr<Document> Document::fromFile(const std::filesystem::path& path) {
    const OrvanPdfFunctions* functions = moduleFunctions();
    OrvanPdfDocument* document = functions->openFile(path.c_str());
    if (document == nullptr) return nullptr;
    return std::unique_ptr<Document>(new Document(functions, document));
}

int Document::pageCount() const { return functions_->pageCount(document_); }

std::string Document::pageText(int index) const {
    std::string text;
    // The lambda captures nothing, which is what lets it convert to the plain function pointer the
    // C table takes; the string travels as context.
    const auto sink = [](void* context, const char* utf8, std::size_t length) {
        static_cast<std::string*>(context)->assign(utf8, length);
    };
    if (functions_->pageText(document_, index, sink, &text) == 0) return {};
    return text;
}

std::optional<PageSize> Document::pageSize(int index) const {
    PageSize size;
    if (functions_->pageSize(document_, index, &size.width, &size.height) == 0) return std::nullopt;
    return size;
}

std::optional<PageImage> Document::render(int index, double resolution, PixelFormat format) const {
    PageImage image;
    const auto sink = [](void* context, const std::uint8_t* pixels, int width, int height, int bytesPerRow) {
        auto& out = *static_cast<PageImage*>(context);
        out.width = width;
        out.height = height;
        out.bytesPerRow = bytesPerRow;
        // The copy is needed because the pixels belong to the module's image, which is gone once
        // renderPage returns. Both factors are widened first so the product is not computed in
        // int; 308 bytes per row by 396 rows copies 121968 bytes.
        out.pixels.assign(pixels, pixels + static_cast<std::size_t>(bytesPerRow) * static_cast<std::size_t>(height));
    };
    const int wanted = format == PixelFormat::gray8 ? orvanPdfGray8 : orvanPdfARGB32;
    if (functions_->renderPage(document_, index, resolution, wanted, sink, &image) == 0) return std::nullopt;
    return image;
}

}  // namespace orvan::pdf
