/*
 * Exercises Document end to end through the real reading module, with small PDFs generated in
 * memory by pdfOf. The tests cover opening from bytes and from a file, page text and size, both
 * pixel formats, and input that must open as null. Expected picture sizes follow from the 612 by
 * 792 point page and the resolution asked for.
 */
#include "os/pdf/PdfDocument.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "base/Files.h"
#include "tests/support/os/TextPdf.h"

// fontconfig (behind poppler's font lookup) keeps a few allocations for the life of the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace orvan::pdf {
namespace {

using orvan::testing::pdfOf;

Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

TEST(PdfDocument, ReadsPagesFromBytesAndFiles) {
    const std::string source = pdfOf({{"Hello"}, {}});
    TemporaryDirectory temp;
    writeFileAtomic(temp.path() / "two.pdf", source);
    // Both ways of opening run through the same checks. The list's elements are const and
    // unique_ptr cannot be copied, so the loop has to bind by reference.
    for (const auto& document : {Document::fromBytes(bytesOf(source)), Document::fromFile(temp.path() / "two.pdf")}) {
        ASSERT_NE(document, nullptr);
        EXPECT_EQ(document->pageCount(), 2);
        EXPECT_NE(document->pageText(0).find("Hello"), std::string::npos);
        // The second page has no text but may still yield a form feed or line breaks, so the check
        // is that nothing else appears.
        EXPECT_EQ(document->pageText(1).find_first_not_of("\f \n"), std::string::npos);
        const auto size = document->pageSize(0);
        ASSERT_TRUE(size);
        EXPECT_DOUBLE_EQ(size->width, 612);
        EXPECT_DOUBLE_EQ(size->height, 792);
        // Pages out of range are refused, not read.
        EXPECT_EQ(document->pageText(2), "");
        EXPECT_EQ(document->pageSize(-1), std::nullopt);
        EXPECT_EQ(document->render(2, 72, PixelFormat::gray8), std::nullopt);
    }
}

TEST(PdfDocument, RendersInTheFormatAsked) {
    const auto document = Document::fromBytes(bytesOf(pdfOf({{"Hello"}})));
    ASSERT_NE(document, nullptr);
    // At 36 dots per inch a point is half a pixel, so 612 by 792 points become 306 by 396 pixels.
    const auto grey = document->render(0, 36, PixelFormat::gray8);
    ASSERT_TRUE(grey);
    EXPECT_EQ(grey->width, 306);
    EXPECT_EQ(grey->height, 396);
    // Rows may be padded, so the row length is only bounded from below, and the buffer size is
    // checked against it rather than the width.
    EXPECT_GE(grey->bytesPerRow, grey->width);
    EXPECT_EQ(grey->pixels.size(), static_cast<std::size_t>(grey->bytesPerRow) * 396);
    // The text leaves dark pixels on a white page.
    EXPECT_NE(std::count(grey->pixels.begin(), grey->pixels.end(), std::uint8_t{255}),
              static_cast<std::ptrdiff_t>(grey->pixels.size()));
    const auto colour = document->render(0, 36, PixelFormat::argb32);
    ASSERT_TRUE(colour);
    EXPECT_EQ(colour->width, 306);
    // Four bytes per pixel make at least 1224 bytes for a row of 306.
    EXPECT_GE(colour->bytesPerRow, 4 * colour->width);
}

TEST(PdfDocument, WhatIsNotAReadablePdfOpensAsNothing) {
    EXPECT_EQ(Document::fromBytes({}), nullptr);
    // A valid header alone is not enough; the next case lacks even the header, and the last names
    // a file that does not exist.
    EXPECT_EQ(Document::fromBytes(bytesOf("%PDF-1.4\nnot a document")), nullptr);
    EXPECT_EQ(Document::fromBytes(bytesOf("plain text")), nullptr);
    EXPECT_EQ(Document::fromFile("/nonexistent/file.pdf"), nullptr);
}

}  // namespace
}  // namespace orvan::pdf
