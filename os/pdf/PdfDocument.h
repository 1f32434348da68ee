#pragma once

// Reading PDFs: page count, each page's selectable text and size, and pages rendered as pictures. The reader
// (poppler) lives in a module of its own, loaded the first time a PDF is opened (PdfModuleABI.h).

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Bytes.h"
#include "base/Error.h"

struct OrvanPdfDocument;
struct OrvanPdfFunctions;

namespace orvan::pdf {

// The PDF reading module is missing or cannot be loaded; the description names the remedy.
class ReaderMissingError : public Error {
public:
    using Error::Error;
};

enum class PixelFormat { gray8, argb32 };  // argb32: 32-bit words 0xAARRGGBB in the machine's byte order

struct PageImage {
    int width = 0;
    int height = 0;
    int bytesPerRow = 0;
    std::vector<std::uint8_t> pixels;  // bytesPerRow × height
};

struct PageSize {
    double width = 0;  // the media box, in points
    double height = 0;
};

// One open document. Not shared between threads; different documents may be read on different threads.
class Document {
public:
    // Null when the bytes or the file are not a readable PDF, or the document is locked with a password.
    // Throws ReaderMissingError when the reading module cannot be loaded.
    static std::unique_ptr<Document> fromBytes(const Bytes& bytes);
    static std::unique_ptr<Document> fromFile(const std::filesystem::path& path);

    ~Document();
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    int pageCount() const;
    // The page's selectable text as the reader gives it (UTF-8, the page ends with a form feed); empty when
    // the page cannot be read.
    std::string pageText(int index) const;
    std::optional<PageSize> pageSize(int index) const;
    // The page rendered (antialiased) at `resolution` dots per inch; nothing when it cannot be rendered.
    std::optional<PageImage> render(int index, double resolution, PixelFormat format) const;

private:
    Document(const OrvanPdfFunctions* functions, OrvanPdfDocument* document);

    const OrvanPdfFunctions* functions_;
    OrvanPdfDocument* document_;
};

}  // namespace orvan::pdf
