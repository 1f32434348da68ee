/*
 * Checks the attributed text built from small Markdown samples: its exact string, and the fonts,
 * colours, paragraph styles, boxes and cells behind it. A test calls make() and then finds its way
 * by text: spanWith() picks the first span holding a needle, and that span's paragraph index leads
 * to a style whose textBlocks lead on to boxes or cells. Both lookups return references into the
 * AttributedText they are given, so it must be kept in a variable unless the value is read in the
 * same expression.
 */
#include "markdown/model/MarkdownAttributedText.h"
#include "markdown/model/MarkdownTree.h"

#include <gtest/gtest.h>

#include <string>

namespace orvan {
namespace {

using MarkdownAttributedText::make;

// The expectations use the same fixed palette that make() is given, so one installed with
// setCurrent() does not affect them.
const MarkdownPalette& palette() { return MarkdownPalette::system(); }

// The span that holds the text (first occurrence).
const AttributedSpan& spanWith(const AttributedText& text, std::string_view needle) {
    // A needle has to lie within one span, since text split by a change of attributes is not
    // joined for the search.
    for (const AttributedSpan& span : text.spans) {
        if (span.text.find(needle) != std::string::npos) return span;
    }
    ADD_FAILURE() << "no span with " << needle;
    // ADD_FAILURE() lets the test go on, so a reference is still owed, and it has to be static to
    // outlive the call.
    static const AttributedSpan none;
    return none;
}

const ParagraphStyle& styleOf(const AttributedText& text, std::string_view needle) {
    // A span without a paragraph has index -1, which the cast makes huge; at() then throws instead
    // of reading outside the vector.
    return text.paragraphs.at(static_cast<std::size_t>(spanWith(text, needle).attributes.paragraph));
}

TEST(MarkdownAttributedText, EmptySourceGivesEmptyText) {
    const AttributedText text = make("", 15, palette());
    EXPECT_TRUE(text.spans.empty());
    EXPECT_EQ(text.string(), "");
}

TEST(MarkdownAttributedText, HeadingsAndParagraphs) {
    const AttributedText text = make("# Title\n\nBody text\n\n## Later\n", 15, palette());
    // One line feed parts two blocks although the source has a blank line there, and the last
    // block gets none.
    EXPECT_EQ(text.string(), "Title\nBody text\nLater");
    const AttributedSpan& title = spanWith(text, "Title");
    // A first-level heading is 1.4 times the base size: 15 gives 21 here, and 30 gives 42 below.
    EXPECT_EQ(title.attributes.font, (TextFont{21, true, false, false}));
    EXPECT_EQ(styleOf(text, "Title").paragraphSpacingBefore, 0);  // nothing precedes it
    EXPECT_EQ(styleOf(text, "Title").paragraphSpacing, 8);
    // The line feed after the heading is written in the heading's style.
    EXPECT_EQ(title.text, "Title\n");
    EXPECT_EQ(styleOf(text, "Body").lineSpacing, 4.5);
    EXPECT_EQ(styleOf(text, "Body").paragraphSpacing, 12);
    EXPECT_EQ(styleOf(text, "Later").paragraphSpacingBefore, 14);
    EXPECT_EQ(spanWith(text, "Later").attributes.font.points, 18);
    // Headings scale with the base size.
    EXPECT_EQ(spanWith(make("# T", 30, palette()), "T").attributes.font.points, 42);
}

TEST(MarkdownAttributedText, ListMarkersAndIndents) {
    struct Case {
        const char* markdown;
        const char* text;
    };
    // Bullets change with depth: U+2022, U+25E6, then U+25AA, which the fourth level repeats. A
    // numbered list counts as a level too, so the bullet inside "1. a" is already the second kind.
    // A task box takes the bullet's place.
    const Case cases[] = {
        {"- one\n- two\n", "\u2022\tone\n\u2022\ttwo"},
        {"3. three\n", "3.\tthree"},
        {"1. a\n   - b\n", "1.\ta\n\u25E6\tb"},
        {"- a\n  - b\n    - c\n      - d\n", "\u2022\ta\n\u25E6\tb\n\u25AA\tc\n\u25AA\td"},
        {"- a\n\n  second\n", "\u2022\ta\nsecond"},
        {"- [ ] open\n- [x] done\n", "\u2610\topen\n\u2611\tdone"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.markdown);
        EXPECT_EQ(make(c.markdown, 15, palette()).string(), c.text);
    }
    const AttributedText list = make("- one\n- two\n", 15, palette());
    const ParagraphStyle& first = styleOf(list, "one");
    // The marker hangs: the first line starts at 0 and its tab jumps to the stop at 22, where
    // wrapped lines begin as well. Stop and headIndent have to agree, or the item's first line
    // would not align with the others.
    EXPECT_EQ(first.firstLineHeadIndent, 0);
    EXPECT_EQ(first.headIndent, 22);
    EXPECT_EQ(first.tabStops, std::vector<double>{22});
    EXPECT_EQ(first.paragraphSpacing, 4);
    const AttributedSpan& marker = list.spans.front();
    EXPECT_EQ(marker.text, "\u2022\t");
    EXPECT_EQ(marker.attributes.foreground, palette().secondary);
    EXPECT_EQ(marker.attributes.font, (TextFont{15, false, false, false}));
    // The second paragraph of an item has no marker and starts at the indent.
    const AttributedText two = make("- a\n\n  second\n", 15, palette());
    EXPECT_EQ(styleOf(two, "second").firstLineHeadIndent, 22);
}

TEST(MarkdownAttributedText, CodeBlocksShareOneBox) {
    const AttributedText text = make("```\nline one\nline two\n```\n", 15, palette());
    EXPECT_EQ(text.string(), "line one\nline two");
    ASSERT_EQ(text.boxes.size(), 1u);
    const TextBox& box = text.boxes[0];
    EXPECT_EQ(box.kind, TextBox::Kind::code);
    EXPECT_EQ(box.background, codeCardBackground());
    EXPECT_EQ(box.border, Edges::all(1));
    EXPECT_EQ(box.padding, Edges::all(12));
    EXPECT_EQ(box.marginTop, 4);
    EXPECT_EQ(box.marginBottom, 12);
    const AttributedSpan& span = spanWith(text, "line one");
    EXPECT_EQ(span.attributes.font, (TextFont{12.5, false, true, false}));
    const ParagraphStyle& style = styleOf(text, "line one");
    EXPECT_EQ(style.lineSpacing, 4.375);
    // The gap below the block comes from the box's bottom margin of 12, not from its paragraphs.
    EXPECT_EQ(style.paragraphSpacing, 0);
    EXPECT_EQ(style.textBlocks, (std::vector{TextBlockRef{TextBlockRef::Kind::box, 0}}));
    // A block after the code ends it with a line feed.
    EXPECT_EQ(make("```\nx\n```\nafter", 15, palette()).string(), "x\nafter");
}

TEST(MarkdownAttributedText, InlineCode) {
    const AttributedText heading = make("# The `call`\n", 15, palette());
    const AttributedSpan& code = spanWith(heading, "call");
    // Inline code is 0.92 times the size around it: 21 gives 19.32 here, 15 gives 13.8 below. It
    // keeps the semibold or italic of its surroundings.
    EXPECT_EQ(code.attributes.font, (TextFont{21 * 0.92, true, true, false}));
    EXPECT_EQ(code.attributes.background, palette().fill);
    const AttributedText plain = make("*a `b`*", 15, palette());
    EXPECT_EQ(spanWith(plain, "b").attributes.font, (TextFont{15 * 0.92, false, true, true}));
}

TEST(MarkdownAttributedText, TablesAndCells) {
    const AttributedText text = make("| h1 | h2 |\n|---|---|\n| a | b |\n| c | d |\n| e | f |\n", 15, palette());
    EXPECT_EQ(text.string(), "h1\nh2\na\nb\nc\nd\ne\nf\n");  // a table at the end closes its last cell
    ASSERT_EQ(text.tables.size(), 1u);
    EXPECT_EQ(text.tables[0].columns, 2);
    EXPECT_EQ(spanWith(text, "h1").attributes.font.semibold, true);
    EXPECT_EQ(spanWith(text, "a").attributes.font.semibold, false);
    // Fits tables outside a quote only: the cell must be the paragraph's single block.
    auto cellOf = [&](std::string_view needle) {
        const ParagraphStyle& style = styleOf(text, needle);
        EXPECT_EQ(style.textBlocks.size(), 1u);
        return text.cells.at(static_cast<std::size_t>(style.textBlocks.at(0).index));
    };
    EXPECT_EQ(cellOf("h2").row, 0);
    EXPECT_EQ(cellOf("h2").column, 1);
    // Shading falls on even rows below the header, which is row 0: "d" in row 2 has it, "a" in row
    // 1 and "e" in row 3 do not.
    EXPECT_EQ(cellOf("a").background, std::nullopt);
    EXPECT_EQ(cellOf("c").row, 2);
    EXPECT_EQ(cellOf("d").background, palette().fill);
    EXPECT_EQ(cellOf("e").background, std::nullopt);
    EXPECT_EQ(cellOf("e").padding, 6);
    EXPECT_EQ(cellOf("e").border, 1);
}

TEST(MarkdownAttributedText, EveryCellOfALongTableLandsInItsRow) {
    // Two tables one after the other, the second inside a quote, each with many rows and an empty cell.
    constexpr int rows = 3'000;
    std::string markdown = "| a | b | c |\n|---|---|---|\n";
    // The empty middle cell still has to take up its column, or the x cell would land in column 1
    // instead of 2.
    for (int r = 1; r <= rows; ++r) markdown += "| " + std::to_string(r) + " | | x" + std::to_string(r) + " |\n";
    markdown += "\n> | d | e |\n> |---|---|\n";
    for (int r = 1; r <= 40; ++r) markdown += "> | q" + std::to_string(r) + " | w |\n";
    const AttributedText text = make(markdown, 15, palette());
    ASSERT_EQ(text.tables.size(), 2u);
    // Header rows count too: 3,001 rows of 3 make 9,003 cells and 41 rows of 2 make 82, so 9,085
    // in all.
    ASSERT_EQ(text.cells.size(), static_cast<std::size_t>((rows + 1) * 3 + 41 * 2));
    for (std::size_t i = 0; i < text.cells.size(); ++i) {
        const TableCell& cell = text.cells[i];
        const bool first = i < static_cast<std::size_t>((rows + 1) * 3);
        const int columns = first ? 3 : 2;
        // Cells lie table after table and row by row, so a position yields row and column by
        // division. The last cell, 9,084, is number 81 within the second table: row 81 / 2 = 40,
        // column 81 % 2 = 1.
        const std::size_t within = first ? i : i - static_cast<std::size_t>((rows + 1) * 3);
        ASSERT_EQ(cell.table, first ? 0 : 1) << i;
        ASSERT_EQ(cell.row, static_cast<int>(within) / columns) << i;
        ASSERT_EQ(cell.column, static_cast<int>(within) % columns) << i;
        ASSERT_EQ(cell.background.has_value(), cell.row != 0 && cell.row % 2 == 0) << i;
    }
    // The text of a row's cells sits in that row.
    const auto cellOf = [&](std::string_view needle) {
        // Blocks run from the outermost inwards, so back() is the cell in both tables, also behind
        // the quote's box.
        return text.cells.at(static_cast<std::size_t>(styleOf(text, needle).textBlocks.back().index));
    };
    EXPECT_EQ(cellOf("x2999").row, 2999);
    EXPECT_EQ(cellOf("q40").row, 40);
    EXPECT_EQ(cellOf("q40").table, 1);
}

TEST(MarkdownAttributedText, LinksImagesBreaksAndQuotes) {
    const AttributedText text = make(
        "[web](https://x.example) [file](file:///etc/passwd) [js](javascript:alert(1)) ![](a.png)\n"
        "line  \nbreak\nsoft\n\n> quoted\n",
        15, palette());
    EXPECT_EQ(spanWith(text, "web").attributes.link, "https://x.example");
    // Refused links lose their target but keep the link colour.
    for (const char* refused : {"file", "js"}) {
        const AttributedSpan& span = spanWith(text, refused);
        EXPECT_EQ(span.attributes.link, std::nullopt) << refused;
        EXPECT_EQ(span.attributes.foreground, palette().link) << refused;
    }
    EXPECT_EQ(spanWith(text, "Image").attributes.foreground, palette().secondary);
    // Two trailing spaces make a hard break, written as U+2028; a plain line end becomes a space.
    EXPECT_NE(text.string().find("line\u2028break soft"), std::string::npos);
    const AttributedSpan& quoted = spanWith(text, "quoted");
    EXPECT_EQ(quoted.attributes.foreground, palette().secondary);
    ASSERT_EQ(text.boxes.size(), 1u);
    EXPECT_EQ(text.boxes[0].kind, TextBox::Kind::quote);
    // Edges are given as top, right, bottom, left, so the bar and its padding are on the left
    // only.
    EXPECT_EQ(text.boxes[0].border, (Edges{0, 0, 0, 3}));
    EXPECT_EQ(text.boxes[0].padding, (Edges{0, 0, 0, 12}));
}

TEST(MarkdownAttributedText, AnswerViewOptions) {
    MarkdownAttributedText::Options options;
    options.scaleHeadings = false;
    options.imageSymbols = true;
    const auto tree = MarkdownParser::parse("# Big\n\nsee ![alt](x.png)\n");
    const AttributedText text = make(tree->runs(), 13, palette(), options);
    // The heading stays at 21 with a base of 13; scaled, it would be 18.2.
    EXPECT_EQ(spanWith(text, "Big").attributes.font.points, 21);
    EXPECT_EQ(spanWith(text, "see").attributes.font.points, 13);
    EXPECT_TRUE(spanWith(text, MarkdownAttributedText::objectReplacement).attributes.imageSymbol);
    EXPECT_EQ(text.string().find("alt"), std::string::npos);
}

TEST(MarkdownAttributedText, LargeAndDeepInputStaysBounded) {
    const std::size_t tenMegabytes = 10u * 1024 * 1024;
    std::string line;
    while (line.size() < tenMegabytes) line += "word ";
    EXPECT_EQ(make(line, 15, palette()).string().size(), line.size() - 1);  // the last space is trimmed
    const std::string fence = "```\n" + line + "\n";                        // never closed
    const AttributedText code = make(fence, 15, palette());
    EXPECT_EQ(code.boxes.size(), 1u);
    // An unclosed fence runs to the end of the source, and code keeps the trailing space that a
    // paragraph loses.
    EXPECT_EQ(code.string(), line);
    const AttributedText deep = make(std::string(10'000, '>') + " deep", 15, palette());
    EXPECT_EQ(deep.string(), "deep");
    EXPECT_LE(deep.boxes.size(), std::size_t{MarkdownParser::maximumDepth});
}

}  // namespace
}  // namespace orvan
