/*
 * Builds the file in one string: objects are collected first, then written in order while their
 * byte offsets are noted for the cross-reference table. An object's number is its index plus one,
 * so the references to catalog 1, page tree 2 and font 3 rest on this order.
 */
#pragma once

// A small PDF for tests, written by hand: US Letter pages, each showing its lines in Helvetica.

#include <cstdio>
#include <string>
#include <vector>

namespace orvan::testing {

// No lines: an empty page.
inline std::string pdfOf(const std::vector<std::vector<std::string>>& pages) {
    // The page tree's slot stays empty until the page numbers are known.
    std::vector<std::string> objects{"<< /Type /Catalog /Pages 2 0 R >>", "",
                                     "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
    std::string kids;
    for (const auto& lines : pages) {
        std::string content = "BT /F1 24 Tf 25 TL 20 700 Td";
        for (const auto& line : lines) content += " (" + line + ") Tj T*";
        content += " ET";
        objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
        // Evaluated before the push, size() is the number of the content just added: the first
        // page gets content 4 and is itself object 5.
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
        // Each entry must be exactly 20 bytes, trailing space included, because readers find
        // entries by position.
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return out;
}

}  // namespace orvan::testing
