#include "os/pdf/PdfDocument.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "base/Files.h"

// fontconfig (behind poppler's font lookup) keeps a few allocations for the life of the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace orvan::pdf {
namespace {

// A PDF of US Letter pages, each showing its lines in Helvetica (no lines: an empty page).
std::string pdfOf(const std::vector<std::vector<std::string>>& pages) {
    std::vector<std::string> objects{"<< /Type /Catalog /Pages 2 0 R >>", "",
                                     "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
    std::string kids;
    for (const auto& lines : pages) {
        std::string content = "BT /F1 24 Tf 25 TL 20 700 Td";
        for (const auto& line : lines) content += " (" + line + ") Tj T*";
        content += " ET";
        objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
        objects.push_back(
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> "
            ">> /Contents " +
            std::to_string(objects.size()) + " 0 R >>");
        kids += std::to_string(objects.size()) + " 0 R ";
    }
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>";
    std::string out = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = out.size();
    out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t offset : offsets) {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return out;
}

Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

TEST(PdfDocument, ReadsPagesFromBytesAndFiles) {
    const std::string source = pdfOf({{"Hello"}, {}});
    TemporaryDirectory temp;
    writeFileAtomic(temp.path() / "two.pdf", source);
    for (const auto& document : {Document::fromBytes(bytesOf(source)), Document::fromFile(temp.path() / "two.pdf")}) {
        ASSERT_NE(document, nullptr);
        EXPECT_EQ(document->pageCount(), 2);
        EXPECT_NE(document->pageText(0).find("Hello"), std::string::npos);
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
    const auto grey = document->render(0, 36, PixelFormat::gray8);
    ASSERT_TRUE(grey);
    EXPECT_EQ(grey->width, 306);
    EXPECT_EQ(grey->height, 396);
    EXPECT_GE(grey->bytesPerRow, grey->width);
    EXPECT_EQ(grey->pixels.size(), static_cast<std::size_t>(grey->bytesPerRow) * 396);
    // The text leaves dark pixels on a white page.
    EXPECT_NE(std::count(grey->pixels.begin(), grey->pixels.end(), std::uint8_t{255}),
              static_cast<std::ptrdiff_t>(grey->pixels.size()));
    const auto colour = document->render(0, 36, PixelFormat::argb32);
    ASSERT_TRUE(colour);
    EXPECT_EQ(colour->width, 306);
    EXPECT_GE(colour->bytesPerRow, 4 * colour->width);
}

TEST(PdfDocument, WhatIsNotAReadablePdfOpensAsNothing) {
    EXPECT_EQ(Document::fromBytes({}), nullptr);
    EXPECT_EQ(Document::fromBytes(bytesOf("%PDF-1.4\nnot a document")), nullptr);
    EXPECT_EQ(Document::fromBytes(bytesOf("plain text")), nullptr);
    EXPECT_EQ(Document::fromFile("/nonexistent/file.pdf"), nullptr);
}

}  // namespace
}  // namespace orvan::pdf
