#pragma once

// The entry point of the PDF reading module (liborvan_pdf_reader.so), which PdfDocument.cpp loads with dlopen
// the first time a PDF is opened: poppler and the libraries under it (its font, image and colour libraries)
// are not loaded at the app's start. Plain C types only across the boundary: the module links poppler and
// nothing of the app.

#include <cstddef>
#include <cstdint>

extern "C" {

struct OrvanPdfDocument;

using OrvanPdfTextSink = void (*)(void* context, const char* utf8, std::size_t length);
using OrvanPdfImageSink = void (*)(void* context, const std::uint8_t* pixels, int width, int height, int bytesPerRow);

enum OrvanPdfPixelFormat : int { orvanPdfGray8 = 0, orvanPdfARGB32 = 1 };

struct OrvanPdfFunctions {
    int version;  // kOrvanPdfModuleVersion of the module's build
    // Opens a document from a copy of `size` bytes, or from a file; null when it cannot be read or is locked.
    OrvanPdfDocument* (*openData)(const char* data, std::size_t size);
    OrvanPdfDocument* (*openFile)(const char* path);
    void (*close)(OrvanPdfDocument* document);
    int (*pageCount)(OrvanPdfDocument* document);
    // Hands the page's selectable text (UTF-8) to `sink`; returns 0 when the page cannot be read.
    int (*pageText)(OrvanPdfDocument* document, int index, OrvanPdfTextSink sink, void* context);
    // The page's media box in points; returns 0 when the page cannot be read.
    int (*pageSize)(OrvanPdfDocument* document, int index, double* width, double* height);
    // Renders the page (antialiased) at the resolution in dots per inch and hands the pixels to `sink`, which
    // copies them; returns 0 when the page cannot be rendered.
    int (*renderPage)(OrvanPdfDocument* document, int index, double resolution, int format, OrvanPdfImageSink sink,
                      void* context);
};

const OrvanPdfFunctions* orvanPdfFunctions();
using OrvanPdfFunctionsFunction = decltype(&orvanPdfFunctions);
}

inline constexpr int kOrvanPdfModuleVersion = 1;
// The name the module exports its entry point under.
inline constexpr const char* kOrvanPdfFunctionsSymbol = "orvanPdfFunctions";
