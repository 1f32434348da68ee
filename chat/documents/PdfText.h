#pragma once

// The text of a PDF, page by page: the page's selectable text, or the recognised text of the page rendered as
// a picture when it has none.

#include <string>
#include <string_view>
#include <vector>

#include "base/Bytes.h"
#include "chat/documents/ExtractionControl.h"
#include "chat/documents/TextRecognizer.h"

namespace orvan::pdf_text {

inline constexpr std::string_view header =
    "[PDF text extraction. Embedded images, charts and layout are not included; pages without selectable text "
    "use OCR.]\n";
inline constexpr std::string_view recognizedPageHeading = "[OCR transcription \u2014 verify against original]\n";
inline constexpr int maximumPages = 100;
inline constexpr int renderSize = 2048;  // the longer side of a page rendered for recognition, in pixels
// The most a page is enlarged for recognition, in dots per inch: a page a few points wide would otherwise be
// drawn at tens of thousands of dots per inch, and its glyphs rasterised at that size take gigabytes.
inline constexpr double maximumRenderResolution = 1200;
inline constexpr double minimumConfidence = 0.5;
inline constexpr std::size_t maximumTextBytes = 65'536;

// The body of a recognised page: the heading, then the lines joined with line feeds. Throws
// DocumentError::scannedPDF when any line's confidence is below minimumConfidence.
std::string recognizedPageBody(const std::vector<RecognizedLine>& lines);

// The header followed by "Page N\n" + body for every page, joined with blank lines. Throws DocumentError
// (lockedPDF, pageLimit, scannedPDF, timeout, tooLarge), CancellationError, or the recogniser's error.
std::string extract(const Bytes& bytes, const ExtractionControl& control, TextRecognizer& recognizer);

}  // namespace orvan::pdf_text
