/*
 * Exercises the viewer model without a window: a test builds a model from a file's name and size,
 * hands it the outcome of a read, and compares what it would show. The model starts out loading
 * and moves on once textRead, pictureRead, pagesRead or nothingToRead is called, so values are
 * checked both before and after a read. The SVG helpers are static and chain together: svgText
 * turns bytes into text, svgWorthParsing judges that text, and svgDrawable judges the size before
 * drawing.
 */
#include "chat/answers/MadeFileViewerModel.h"

#include <gtest/gtest.h>

#include <functional>

#include "ui/qt/SvgSelfContained.h"

namespace orvan {
namespace {

using Read = MadeFileViewerModel::Read;
using Showing = MadeFileViewerModel::Showing;
using MadeFileKinds::TextPrefix;
namespace texts = MadeFileViewerTexts;

// The media type is left empty, so the name alone tells the kind, and 2000 bytes is what the
// subtitles below give as 2 KB. The model's third argument keeps its default, under which a whole
// HTML page is refused.
MadeFileViewerModel model(const std::string& name, bool canvas = true) {
    return MadeFileViewerModel(ChatFile("F", name, "", 2000), canvas);
}

TEST(MadeFileViewerModel, EachKindIsReadItsOwnWayAndNamedInTheHeader) {
    struct Case {
        std::string name;
        Read read;
        std::size_t limit;  // when read as text
        bool lines;
        std::string subtitle;
        bool copy;
        bool canvas;
    };
    // Markdown and HTML are the text kinds whose lines aren't indexed, and HTML has the larger
    // limit, 2'500'000 bytes against 1'000'000. CSV is indexed like code yet offers no copy.
    const Case cases[] = {
        {"notes.md", Read::text, 1'000'000, false, "Markdown \u00b7 2 KB", false, true},
        {"page.html", Read::text, 2'500'000, false, "HTML page \u00b7 2 KB", false, false},
        {"table.csv", Read::text, 1'000'000, true, "CSV table \u00b7 2 KB", false, false},
        {"data.json", Read::text, 1'000'000, true, "JSON \u00b7 2 KB", true, false},
        {"log.txt", Read::text, 1'000'000, true, "Text \u00b7 2 KB", true, false},
        {"run.py", Read::text, 1'000'000, true, "Python script \u00b7 2 KB \u00b7 never run", true, false},
        {"chart.svg", Read::svg, MadeFileViewerModel::svgReadLimit, false, "SVG image \u00b7 2 KB", false, false},
        {"photo.png", Read::picture, 0, false, "PNG image \u00b7 2 KB", false, false},
        {"report.pdf", Read::pdf, 0, false, "PDF \u00b7 2 KB", false, false},
        {"letter.docx", Read::nothing, 0, false, "Word document \u00b7 2 KB", false, false},
        {"sheet.xlsx", Read::nothing, 0, false, "Excel workbook \u00b7 2 KB", false, false},
        {"deck.pptx", Read::nothing, 0, false, "PowerPoint presentation \u00b7 2 KB", false, false},
        {"blob.bin", Read::nothing, 0, false, "BIN file \u00b7 2 KB", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MadeFileViewerModel m = model(c.name);
        EXPECT_EQ(m.read(), c.read);
        // The zeros in the rows of the other kinds are fillers that are not compared.
        if (c.read == Read::text || c.read == Read::svg) EXPECT_EQ(m.readLimit(), c.limit);
        EXPECT_EQ(m.indexesLines(), c.lines);
        EXPECT_EQ(m.title(), c.name);
        EXPECT_EQ(m.subtitle(), c.subtitle);
        EXPECT_EQ(m.offersCopy(), c.copy);
        EXPECT_EQ(m.offersCanvas(), c.canvas);
        EXPECT_EQ(m.showing(), Showing::loading) << "nothing is shown before the copy is read";
        // offersCopy speaks of the kind, showsCopy of the present state: log.txt offers a copy
        // here but shows no button until its text has been read.
        EXPECT_FALSE(m.showsCopy());
    }
    EXPECT_FALSE(model("notes.md", false).offersCanvas()) << "no canvases where the window can't open one";
}

TEST(MadeFileViewerModel, WhatWasReadDecidesWhatShows) {
    struct Case {
        std::string name;
        // Plays the reader's part: it hands one result to a fresh model, so no row depends on an
        // earlier one.
        std::function<void(MadeFileViewerModel&)> read;
        Showing showing;
        std::string_view message;
        std::optional<std::string_view> note;
        bool copy;
    };
    // textRead takes a pointer, with null for a copy that can't be read. The lambdas below capture
    // these two by reference, so both must outlive the loop.
    const TextPrefix whole{"text", false};
    const TextPrefix cut{"text", true};
    // A cut leaves text on show with a note but refuses a page: page.html gives pageTooLarge when
    // cut and pageUnsafe when whole. pagesRead takes an error text first. A non-empty one is shown
    // as it stands, while an empty one gives cannotShow when the flag is false or the page count
    // is 0.
    const Case cases[] = {
        {"notes.md", [&](auto& m) { m.textRead(&whole); }, Showing::markdown, "", std::nullopt, false},
        {"notes.md", [&](auto& m) { m.textRead(&cut); }, Showing::markdown, "", texts::markdownCut, false},
        {"log.txt", [&](auto& m) { m.textRead(&whole); }, Showing::code, "", std::nullopt, true},
        {"log.txt", [&](auto& m) { m.textRead(&cut); }, Showing::code, "", texts::textCut, true},
        {"table.csv", [&](auto& m) { m.textRead(&cut); }, Showing::code, "", texts::textCut, false},
        {"log.txt", [](auto& m) { m.textRead(nullptr); }, Showing::message, texts::cannotShow, std::nullopt, false},
        {"page.html", [&](auto& m) { m.textRead(&whole); }, Showing::message, texts::pageUnsafe, std::nullopt, false},
        {"page.html", [&](auto& m) { m.textRead(&cut); }, Showing::message, texts::pageTooLarge, std::nullopt, false},
        {"chart.svg", [](auto& m) { m.pictureRead(true); }, Showing::picture, "", std::nullopt, false},
        {"chart.svg", [](auto& m) { m.pictureRead(false); }, Showing::message, texts::pictureFailed, std::nullopt,
         false},
        {"photo.png", [](auto& m) { m.pictureRead(false); }, Showing::message, texts::pictureFailed, std::nullopt,
         false},
        {"report.pdf", [](auto& m) { m.pagesRead("", true, 3); }, Showing::pages, "", std::nullopt, false},
        {"report.pdf", [](auto& m) { m.pagesRead("", true, 0); }, Showing::message, texts::cannotShow, std::nullopt,
         false},
        {"report.pdf", [](auto& m) { m.pagesRead("", false, 0); }, Showing::message, texts::cannotShow, std::nullopt,
         false},
        {"report.pdf", [](auto& m) { m.pagesRead("The PDF reader is missing.", false, 0); }, Showing::message,
         "The PDF reader is missing.", std::nullopt, false},
        {"letter.docx", [](auto& m) { m.nothingToRead(); }, Showing::message, texts::cannotShow, std::nullopt, false},
        {"blob.bin", [](auto& m) { m.nothingToRead(); }, Showing::message, texts::noPreview, std::nullopt, false},
    };
    for (const Case& c : cases) {
        MadeFileViewerModel m = model(c.name);
        c.read(m);
        SCOPED_TRACE(c.name + " showing " + std::string(toString(c.showing)));
        EXPECT_EQ(m.showing(), c.showing) << toString(m.showing());
        EXPECT_EQ(m.message(), c.message);
        EXPECT_EQ(m.cutNote(), c.note);
        EXPECT_EQ(m.showsCopy(), c.copy);
    }
}

TEST(MadeFileViewerModel, AWholePageShowsOnlyWhereAViewKeepsItOffTheNetwork) {
    const TextPrefix whole{"<p>hi</p>", false};
    const TextPrefix cut{"<p>hi", true};
    // The last argument makes the difference: with it a whole page is shown, where the table above
    // expects pageUnsafe for the same kind of read.
    MadeFileViewerModel page(ChatFile("F", "page.html", "", 2000), false, true);
    page.textRead(&whole);
    EXPECT_EQ(page.showing(), Showing::page);
    EXPECT_FALSE(page.showsCopy());
    // Even with such a view, a page that was cut is refused rather than shown in part.
    MadeFileViewerModel large(ChatFile("F", "page.html", "", 2000), false, true);
    large.textRead(&cut);
    EXPECT_EQ(large.message(), texts::pageTooLarge);
}

TEST(MadeFileViewerModel, AnSvgIsParsedOnlyWholeAndSelfContainedAndDrawnOnlyAtASaneSize) {
    EXPECT_TRUE(MadeFileViewerModel::svgWorthParsing("<svg/>"));
    EXPECT_FALSE(MadeFileViewerModel::svgWorthParsing(std::nullopt)) << "the copy can't be read whole";
    EXPECT_FALSE(MadeFileViewerModel::svgWorthParsing(R"(<svg><image href="https://x.org/a.png"/>)"));
    // An image's "#x" is a file of the working folder to the renderer (a picture drawn, a FIFO that holds the read).
    for (const char* href : {"#x", " #x", "#X"})
        EXPECT_FALSE(MadeFileViewerModel::svgWorthParsing(std::string(R"(<svg><image href=")") + href + R"("/></svg>)"))
            << href;
    // On a use element the same "#x" points into the document itself, so it is no ground for
    // refusal.
    EXPECT_TRUE(MadeFileViewerModel::svgWorthParsing(R"(<svg><use href="#x"/></svg>)"));

    // The text is the document's in whichever of XML's encodings it came.
    struct Case {
        const char* name;
        std::string bytes;
        std::string text;
    };
    // Lengths are passed where the bytes hold zeros, which would otherwise end the string early.
    // What can't be decoded becomes U+FFFD, EF BF BD in UTF-8: the cut UTF-16BE row has a mark,
    // one whole unit for "<" and a lone byte, giving "<" and one replacement. The surrogates D83D
    // DE00 must join into one four-byte character.
    const Case cases[] = {
        {"UTF-8", "<s\xC3\xA9/>", "<s\xC3\xA9/>"},
        {"UTF-8 with a mark", "\xEF\xBB\xBF<s/>", "<s/>"},
        {"broken UTF-8", "<s\xFF/>", "<s\xEF\xBF\xBD/>"},
        {"UTF-16LE", std::string("<\0s\0/\0>\0", 8), "<s/>"},
        {"UTF-16BE", std::string("\0<\0s\0/\0>", 8), "<s/>"},
        {"UTF-16LE with a mark", std::string("\xFF\xFE<\0\x3D\xD8\x00\xDE>\0", 10), "<\xF0\x9F\x98\x80>"},
        {"UTF-16BE with a mark, cut", std::string("\xFE\xFF\0<\0", 5), "<\xEF\xBF\xBD"},
        {"UTF-32LE", std::string("<\0\0\0>\0\0\0", 8), "<>"},
        {"UTF-32BE with a mark", std::string("\0\0\xFE\xFF\0\0\0<", 8), "<"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MadeFileViewerModel::svgText(Bytes(c.bytes.begin(), c.bytes.end())), c.text) << c.name;
    }
    // A failed read passes through as nullopt, which svgWorthParsing refuses, so the two can be
    // chained with no check in between.
    EXPECT_EQ(MadeFileViewerModel::svgText(std::nullopt), std::nullopt);

    // The limit itself still draws and one more doesn't, tried on each side alone so that neither
    // check can stand in for the other.
    constexpr int side = MadeFileViewerModel::svgMaxSide;
    EXPECT_TRUE(MadeFileViewerModel::svgDrawable(true, side, side));
    EXPECT_FALSE(MadeFileViewerModel::svgDrawable(false, 10, 10));
    EXPECT_FALSE(MadeFileViewerModel::svgDrawable(true, side + 1, 10));
    EXPECT_FALSE(MadeFileViewerModel::svgDrawable(true, 10, side + 1));
    EXPECT_FALSE(MadeFileViewerModel::svgDrawable(true, 0, 10)) << "an empty size";
}

// An SVG document around `body`.
std::string svg(const std::string& body) {
    // The body goes in unescaped, so "&pic;" stays an entity reference, and xlink is declared here
    // for the href that the entity brings in.
    return R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="4" height="4">)" +
           body + "</svg>";
}

TEST(MadeFileViewerModel, AnSvgsEncodingHidesNoReferenceFromTheCheck) {
    const auto utf16 = [](const std::string& text, bool bigEndian) {
        Bytes out = bigEndian ? Bytes{0xFE, 0xFF} : Bytes{0xFF, 0xFE};
        for (const char c : text) {
            // Holds for ASCII alone, where the high byte is 0: "<" becomes 3C 00 in little-endian
            // order and 00 3C in big-endian.
            const std::uint8_t unit[2] = {static_cast<std::uint8_t>(c), 0};
            out.push_back(unit[bigEndian ? 1 : 0]);
            out.push_back(unit[bigEndian ? 0 : 1]);
        }
        return out;
    };
    // The image stands in an entity's value and the quotes of its href are character references,
    // so the element with its reference appears only once a parser has expanded both.
    const std::string hostile =
        R"(<!DOCTYPE svg [<!ENTITY pic "<image width='4' height='4' xlink:href=&#39;/home/me/secret.png&#39;/>">]>)" +
        svg("&pic;");
    // The plain document is tried beside the refused one: a decoder that garbled its input could
    // otherwise pass by having everything refused.
    for (const bool bigEndian : {false, true}) {
        EXPECT_FALSE(MadeFileViewerModel::svgWorthParsing(MadeFileViewerModel::svgText(utf16(hostile, bigEndian))));
        EXPECT_TRUE(MadeFileViewerModel::svgWorthParsing(MadeFileViewerModel::svgText(utf16(svg(""), bigEndian))));
    }
    // A declaration that names another encoding changes nothing: the text was decoded by its bytes.
    EXPECT_FALSE(svgIsSelfContained(R"(<?xml version="1.0" encoding="UTF-16"?>)" + hostile));
}

}  // namespace
}  // namespace orvan
