/*
 * Holds refillDocument to one standard: a document carried from text to text in place must match,
 * in blocks, formats, size and pixels, a document that fillDocument makes from the newest text
 * alone. Two tests make that comparison through expectSameDocument. The other two look at how the
 * result was reached, through the document's change signal and its block layouts, because filling
 * everything anew would pass the comparison as well. The tests carry the last text along and hand
 * it to the next refill, which measures against it what both texts share.
 */
#include "markdown/views/AttributedTextDocument.h"

#include <QImage>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace orvan {
namespace {

// Everything a document shows, block by block: the block's and its characters' formats, and each fragment's
// text and format.
void expectSameDocument(QTextDocument& got, QTextDocument& expected, const std::string& label) {
    // The loop below walks both documents in step and stops at the shorter one, so the counts have
    // to agree first. A failed ASSERT leaves only this function; the calling test goes on to its
    // next text.
    ASSERT_EQ(got.blockCount(), expected.blockCount()) << label;
    ASSERT_EQ(got.toPlainText(), expected.toPlainText()) << label;
    for (QTextBlock a = got.begin(), b = expected.begin(); a.isValid() && b.isValid(); a = a.next(), b = b.next()) {
        EXPECT_TRUE(a.blockFormat() == b.blockFormat()) << label << ", block " << a.blockNumber();
        EXPECT_TRUE(a.charFormat() == b.charFormat()) << label << ", block " << a.blockNumber();
        // A fragment is a run of characters with one format, so text that reads the same but is
        // split into other runs still fails here.
        QTextBlock::iterator x = a.begin();
        QTextBlock::iterator y = b.begin();
        for (; !x.atEnd() && !y.atEnd(); ++x, ++y) {
            EXPECT_EQ(x.fragment().text(), y.fragment().text()) << label << ", block " << a.blockNumber();
            EXPECT_TRUE(x.fragment().charFormat() == y.fragment().charFormat())
                << label << ", block " << a.blockNumber() << ": " << x.fragment().text().toStdString();
        }
        // The inner loop ends with the shorter list of fragments; this catches a run left over on
        // either side.
        EXPECT_TRUE(x.atEnd() && y.atEnd()) << label << ", block " << a.blockNumber();
    }
    // The size depends on the text width, so callers give both documents the same width before
    // they compare.
    EXPECT_EQ(got.size(), expected.size()) << label;
    // And they draw the same.
    auto drawn = [](QTextDocument& document) {
        // An image without width or height cannot be painted on, hence at least one pixel each way
        // for an empty document.
        QImage image(document.size().toSize().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds uninitialised memory; without the fill, two equal drawings could
        // differ in the pixels no text covers.
        image.fill(Qt::white);
        QPainter painter(&image);
        document.drawContents(&painter);
        return image;
    };
    EXPECT_TRUE(drawn(got) == drawn(expected)) << label;
}

// A text streamed in `steps` growing prefixes of `source` (each cut at a character's start).
std::vector<std::string> prefixesOf(const std::string& source, std::size_t steps) {
    std::vector<std::string> texts;
    for (std::size_t i = 1; i <= steps; ++i) {
        // Multiplying before dividing spreads the cuts evenly and makes the last prefix the whole
        // source: 10 bytes in 4 steps end at 2, 5, 7 and 10. A cut on a UTF-8 continuation byte
        // (binary 10xxxxxx) moves on to the next character, so one that falls inside the two bytes
        // of "é" takes in both.
        std::size_t end = source.size() * i / steps;
        while (end < source.size() && (static_cast<unsigned char>(source[end]) & 0xC0) == 0x80) ++end;
        texts.push_back(source.substr(0, end));
    }
    return texts;
}

TEST(AttributedTextDocumentTests, ARefilledDocumentIsTheDocumentAFreshFillMakes) {
    const MarkdownPalette palette = MarkdownPalette::system();
    struct Case {
        const char* name;
        std::vector<std::string> texts;  // filled in turn into one document
    };
    // The cases cover growth at the end, changes in earlier paragraphs, a paragraph that turns
    // into another kind, text that shrinks, and quotes or tables, with which a refill has to start
    // anew. The quote case needs three texts: its last step has the quote only in the previous
    // text, not in the new one.
    const std::vector<Case> cases = {
        {"a paragraph that grows", {"Some", "Some words", "Some words and more."}},
        {"paragraphs added", {"One.", "One.\n\nTwo", "One.\n\nTwo and a half.\n\nThree"}},
        {"a list that grows",
         {"- first", "- first item\n- second", "- first item\n- second item\n- third **bold** and `code`"}},
        {"a heading and a numbered list", {"# Title\n\n1. one", "# Title\n\n1. one\n2. two\n\n## Next"}},
        {"an earlier paragraph changes", {"Plain one.\n\nTwo.", "Now *emphasised* one.\n\nTwo.\n\nThree."}},
        {"a paragraph becomes a heading", {"Title\n\nBody", "# Title\n\nBody"}},
        {"an empty heading gets its words", {"One.\n\n#", "One.\n\n# Two"}},
        {"the text shrinks", {"One.\n\nTwo.\n\nThree.", "One.\n\nTw"}},
        {"a quote comes and goes", {"Before", "Before\n\n> quoted", "Before\n\nafter"}},
        {"a table comes", {"Text", "Text\n\n| a | b |\n|---|---|\n| 1 | 2 |"}},
        {"a link and an image",
         {"See [the site](https://example.com)", "See [the site](https://example.com) ![x](y.png)"}},
        {"a paragraph streamed in pieces",
         prefixesOf("One long paragraph of words, *some emphasised*, some **bold**, a [link](https://example.com) "
                    "and `code`, \u00e9t\u00e9 and \U0001F600 faces, on and on, then more words to the end.",
                    40)},
        {"a paragraph ends and others follow",
         prefixesOf("A first paragraph that grows.\n\nA second one, **bold** at its end\n\n- an item\n- another "
                    "item\n\n# A heading\n\nLast words.",
                    30)},
        {"an emphasis closes", {"Plain and *started", "Plain and *started*", "Plain and *started* on"}},
        {"a paragraph goes back", {"Words that grow longer", "Words that grew", "Words"}},
        {"lines broken in a paragraph", prefixesOf("One line  \nthe next line\\\nand a third that grows", 12)},
    };
    for (const bool trim : {false, true}) {
        for (const Case& c : cases) {
            QTextDocument refilled;
            // Empty for a case's first text, so the first refill gets a null `previous` and fills
            // the document from nothing.
            std::optional<AttributedText> previous;
            for (const std::string& source : c.texts) {
                const AttributedText text = MarkdownAttributedText::make(source, 15, palette);
                refillDocument(refilled, previous ? &*previous : nullptr, text, Appearance::light, palette.link,
                               palette.rule, trim);
                // Has to follow the refill: `previous` must describe what the document holds now,
                // not the text before that.
                previous = text;
                QTextDocument fresh;
                fillDocument(fresh, text, Appearance::light, palette.link, palette.rule, trim);
                // The width stays on `refilled` for the next round, so from the second text on a
                // refill works on a document that is already laid out. `fresh` starts without a
                // width each time.
                refilled.setTextWidth(400);
                fresh.setTextWidth(400);
                expectSameDocument(refilled, fresh, std::string(c.name) + (trim ? " (trimmed)" : "") + ": " + source);
            }
        }
    }
}

// A text whose last paragraph is empty (its block collapsed to take no room), refilled as it grows: the block is
// written as a fresh fill writes it, with the paragraph's formats, not left collapsed.
TEST(AttributedTextDocumentTests, ARefillAfterAnEmptyLastParagraphIsAFreshFill) {
    const MarkdownPalette palette = MarkdownPalette::system();
    AttributedText before = MarkdownAttributedText::make("One.\n\nTwo *and more*", 15, palette);
    // Copying the last span keeps its attributes, so the spans added by hand differ from it in
    // their text alone.
    AttributedSpan ending = before.spans.back();
    ending.text = "\n\n";  // "Two and more", then an empty paragraph
    before.spans.push_back(ending);
    // `after` is `before` plus one span, so all of the old text is shared and the new word lands
    // in the paragraph that was empty.
    AttributedText after = before;
    ending.text = "Three";
    after.spans.push_back(ending);
    for (const bool trim : {false, true}) {
        QTextDocument refilled;
        fillDocument(refilled, before, Appearance::light, palette.link, palette.rule, trim);
        refillDocument(refilled, &before, after, Appearance::light, palette.link, palette.rule, trim);
        QTextDocument fresh;
        fillDocument(fresh, after, Appearance::light, palette.link, palette.rule, trim);
        refilled.setTextWidth(400);
        fresh.setTextWidth(400);
        expectSameDocument(refilled, fresh, trim ? "trimmed" : "not trimmed");
    }
}

TEST(AttributedTextDocumentTests, AGrowingParagraphIsAppendedToInOneChange) {
    const MarkdownPalette palette = MarkdownPalette::system();
    for (const bool trim : {false, true}) {
        // The growing paragraph is in turn the only block, the last item of a list and a paragraph
        // after another, so the append is tried with and without blocks before it.
        for (const char* shape : {"Words and words", "- An item\n- Words and words", "First.\n\nWords and words"}) {
            QTextDocument document;
            // Each step adds 15 characters, 300 over the 20 steps, so at this narrow width the
            // paragraph wraps onto further lines as it grows.
            document.setTextWidth(300);
            std::string source = shape;
            AttributedText previous = MarkdownAttributedText::make(source, 15, palette);
            fillDocument(document, previous, Appearance::light, palette.link, palette.rule, trim);
            document.size();  // laid out, as a shown document is
            for (int step = 0; step < 20; ++step) {
                const std::string label =
                    std::string(shape) + (trim ? " (trimmed)" : "") + ", step " + std::to_string(step);
                source += " and more words";
                const AttributedText text = MarkdownAttributedText::make(source, 15, palette);
                // characterCount includes the separator that closes the last block, so one less is
                // the position behind the last character: "Words and words" counts 16 and ends at
                // 15. It is read before the refill, which moves the end.
                const int end = document.characterCount() - 1;
                std::vector<std::tuple<int, int, int>> changes;
                // Connected just around the refill, so that the changes of the first fill are not
                // counted.
                QObject::connect(&document, &QTextDocument::contentsChange, &document,
                                 [&](int at, int removed, int added) { changes.emplace_back(at, removed, added); });
                refillDocument(document, &previous, text, Appearance::light, palette.link, palette.rule, trim);
                // The lambda holds a reference to `changes`, which ends with this step; a
                // connection left in place would write to it during the next refill.
                QObject::disconnect(&document, &QTextDocument::contentsChange, &document, nullptr);
                // One change, at the old end, removing nothing: the block is laid out again once, and the text
                // before it stays.
                ASSERT_EQ(changes.size(), 1u) << label;
                EXPECT_EQ(std::get<0>(changes[0]), end) << label;
                EXPECT_EQ(std::get<1>(changes[0]), 0) << label;
                previous = text;
            }
        }
    }
}

TEST(AttributedTextDocumentTests, AGrowingTextKeepsTheLayoutsOfItsEarlierParagraphs) {
    const MarkdownPalette palette = MarkdownPalette::system();
    QTextDocument document;
    document.setTextWidth(400);
    const AttributedText before = MarkdownAttributedText::make("- first\n- second\n- third", 15, palette);
    fillDocument(document, before, Appearance::light, palette.link, palette.rule, true);
    document.size();  // laid out
    // The layout belongs to the document's block, so finding the same pointer after the refill
    // shows that the block was kept and not replaced.
    const QTextLayout* first = document.firstBlock().layout();
    const int lines = first->lineCount();
    // A layout that was cleared has no lines. Were the count zero here already, comparing it later
    // would prove nothing.
    ASSERT_GT(lines, 0);
    const AttributedText after =
        MarkdownAttributedText::make("- first\n- second\n- third and fourth\n- fifth", 15, palette);
    refillDocument(document, &before, after, Appearance::light, palette.link, palette.rule, true);
    EXPECT_EQ(document.firstBlock().layout(), first);
    EXPECT_EQ(document.firstBlock().layout()->lineCount(), lines);
    // One block for each of the four list items.
    EXPECT_EQ(document.blockCount(), 4);
    // A document changed elsewhere since its fill is filled anew.
    document.setPlainText("something else");
    // Both texts are `after`, so a refill that relied on `previous` alone would find nothing to do
    // and leave the single block of plain text in place.
    refillDocument(document, &after, after, Appearance::light, palette.link, palette.rule, true);
    EXPECT_EQ(document.blockCount(), 4);
    EXPECT_TRUE(document.lastBlock().text().endsWith(QStringLiteral("fifth")));
}

}  // namespace
}  // namespace orvan
