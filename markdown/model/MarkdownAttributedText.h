#pragma once

// Turns the Markdown of one answer into one attributed text: spans of text with fonts, colours and links,
// paragraph styles, and the boxes (code blocks, quotes), tables and table cells the paragraphs sit in. A plain
// data model: the views map it onto a text document.

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "markdown/model/MarkdownPalette.h"
#include "markdown/model/MarkdownRuns.h"

namespace orvan {

struct MarkdownTree;

struct TextFont {
    double points = 15;
    bool semibold = false;
    bool monospaced = false;
    bool italic = false;
    bool operator==(const TextFont&) const = default;
};

struct Edges {
    double top = 0;
    double right = 0;
    double bottom = 0;
    double left = 0;
    static Edges all(double v) { return {v, v, v, v}; }
    bool operator==(const Edges&) const = default;
};

// The box drawn around all paragraphs of one code block or one block quote.
struct TextBox {
    enum class Kind { code, quote };
    Kind kind = Kind::code;
    std::optional<MarkdownColor> background;
    MarkdownColor borderColor;
    Edges border;
    Edges padding;
    double marginTop = 0;
    double marginBottom = 0;
    bool operator==(const TextBox&) const = default;
};

struct TextTable {
    int columns = 1;
    double marginTop = 0;
    double marginBottom = 0;
    bool operator==(const TextTable&) const = default;
};

struct TableCell {
    int table = 0;  // index into AttributedText::tables
    int row = 0;
    int column = 0;
    MarkdownColor borderColor;
    double border = 0;
    double padding = 0;
    std::optional<MarkdownColor> background;
    bool operator==(const TableCell&) const = default;
};

// A box or a table cell a paragraph sits in.
struct TextBlockRef {
    enum class Kind { box, cell };
    Kind kind = Kind::box;
    int index = 0;  // into AttributedText::boxes or ::cells
    bool operator==(const TextBlockRef&) const = default;
};

struct ParagraphStyle {
    double lineSpacing = 0;
    double paragraphSpacing = 0;
    double paragraphSpacingBefore = 0;
    double headIndent = 0;
    double firstLineHeadIndent = 0;
    std::vector<double> tabStops;  // left-aligned
    double defaultTabInterval = 0;
    std::vector<TextBlockRef> textBlocks;  // outermost first
    bool rule = false;                     // a thematic break: a line across
    bool operator==(const ParagraphStyle&) const = default;
};

struct TextAttributes {
    TextFont font;
    MarkdownColor foreground;
    std::optional<MarkdownColor> background;
    bool strikethrough = false;
    std::optional<std::string> link;  // only links that may be opened
    bool imageSymbol = false;         // the span is one U+FFFC that stands for an image symbol
    int paragraph = -1;               // index into AttributedText::paragraphs
    bool operator==(const TextAttributes&) const = default;
};

struct AttributedSpan {
    std::string text;
    TextAttributes attributes;
};

struct AttributedText {
    std::vector<AttributedSpan> spans;
    std::vector<ParagraphStyle> paragraphs;
    std::vector<TextBox> boxes;
    std::vector<TextTable> tables;
    std::vector<TableCell> cells;

    // The text of all spans.
    std::string string() const;
    bool empty() const;
};

namespace MarkdownAttributedText {

// How the answer view's blocks differ from the selectable text: headings keep their own sizes whatever the
// base size, and images show as a symbol in the line instead of their text.
struct Options {
    bool scaleHeadings = true;
    bool imageSymbols = false;
};

inline constexpr char lineSeparator[] = "\u2028";
inline constexpr char objectReplacement[] = "\uFFFC";

// Code blocks, in the text and in the answer view's code cards alike: their point size, and the spacing
// between their lines (0.35 em of that size).
inline constexpr double codePointSize = 12.5;
inline constexpr double codeLineSpacing = 4.375;

class Builder {
public:
    Builder(double size, MarkdownPalette palette, Options options = {});

    void append(std::string_view text, const PresentationIntent& intent, unsigned inlineBits,
                const std::optional<std::string>& link, const std::optional<std::string>& image);
    void append(const MarkdownRun& run) { append(run.text, run.intent, run.inlineBits, run.link, run.image); }
    AttributedText finish();
    // Room for about this many runs.
    void reserve(std::size_t runs);

    std::optional<std::string> marker(const PresentationIntent& intent);
    int paragraphStyle(const PresentationIntent& intent, bool markerWritten);
    TextFont font(const std::vector<const BlockComponent*>& kinds, unsigned inlineBits) const;

private:
    void write(std::string text, const TextAttributes& attributes);
    bool outputEmpty() const { return output_.spans.empty(); }

    double size_;
    MarkdownPalette palette_;
    Options options_;
    AttributedText output_;
    PresentationIntent block_;
    bool blockStarted_ = false;
    std::set<int> markedItems_;
    std::unordered_map<int, int> codeBlocks_;
    std::unordered_map<int, int> quoteBlocks_;
    std::unordered_map<int, int> tables_;
    // The rows of each table so far: how many, and the identity of the last.
    struct TableRows {
        int last = 0;
        int count = 0;
    };
    std::unordered_map<int, TableRows> tableRows_;
    TextAttributes lastAttributes_;
    int paragraph_ = -1;
};

// The Markdown as attributed text at the base size, in the palette's colours.
AttributedText make(std::string_view markdown, double size, const MarkdownPalette& palette);
// The same from a parsed tree.
AttributedText make(const MarkdownTree& tree, double size, const MarkdownPalette& palette, Options options = {});
// The same from runs that are already parsed.
AttributedText make(const std::vector<MarkdownRun>& runs, double size, const MarkdownPalette& palette,
                    Options options = {});

}  // namespace MarkdownAttributedText

}  // namespace orvan
