/*
 * Turns Markdown runs into attributed text: spans of characters with attributes, and side arrays
 * of paragraphs, boxes, tables and cells that refer to each other by index. Each make() ends in
 * one Builder that appends the runs in order and is then finished. append() opens a new paragraph
 * when a run's block intent changes, works out font, colours, link and image, and hands the text
 * to write(), which joins equal neighbours. The builder remembers the identities of list items,
 * code blocks, quotes and tables, so a block spread over several paragraphs gets one marker, box
 * or table.
 */
#include "markdown/model/MarkdownAttributedText.h"

#include <algorithm>
#include <utility>

#include "markdown/model/MarkdownTree.h"
#include "markdown/model/OpenableLink.h"

namespace orvan {

std::string AttributedText::string() const {
    std::string out;
    for (const AttributedSpan& span : spans) out += span.text;
    return out;
}

// Also true when there are no spans at all, as all_of holds for an empty range.
bool AttributedText::empty() const {
    return std::all_of(spans.begin(), spans.end(), [](const AttributedSpan& s) { return s.text.empty(); });
}

namespace MarkdownAttributedText {

namespace {

constexpr double paragraphSpacing = 12;
constexpr double headingSpacingBefore = 14;
constexpr double headingSpacingAfter = 8;
constexpr double listItemSpacing = 4;
constexpr double listStep = 22;
constexpr double inlineCodeScale = 0.92;
// Points for heading levels 1 to 6, drawn up for a 15-point body; font() scales them from that
// when asked to.
constexpr double headingSizes[] = {21, 18, 16, 14.5, 14.5, 14.5};
constexpr char imageText[] = "Image";

bool isList(BlockKind kind) { return kind == BlockKind::orderedList || kind == BlockKind::unorderedList; }

// Builds a new string because the replacement may be longer than the one byte it stands in for. An
// ASCII `from` cannot match inside a multi-byte UTF-8 character.
void replaceAll(std::string& text, char from, std::string_view to) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == from) {
            out += to;
        } else {
            out += c;
        }
    }
    text = std::move(out);
}

}  // namespace

Builder::Builder(double size, MarkdownPalette palette, Options options)
    : size_(size), palette_(std::move(palette)), options_(options) {
    lastAttributes_.foreground = palette_.text;
    lastAttributes_.font.points = size_;
}

void Builder::append(std::string_view text, const PresentationIntent& intent, unsigned bits,
                     const std::optional<std::string>& link, const std::optional<std::string>& image) {
    // 1. A new block ends the previous paragraph in its own style.
    std::optional<std::string> mark;
    // The separate flag matters for the first run: if it has no intent it could equal the initial
    // block_, and no paragraph would be opened for it.
    if (!(blockStarted_ && sameIntent(intent, block_))) {
        // Written before paragraph_ changes, so the newline belongs to the paragraph it ends.
        if (blockStarted_) write("\n", lastAttributes_);
        block_ = intent;
        blockStarted_ = true;
        // Must come before paragraphStyle(), which needs to know whether the first line starts
        // with a marker.
        mark = marker(intent);
        paragraph_ = paragraphStyle(intent, mark.has_value());
    }
    // 2. The kinds, innermost first.
    std::vector<const BlockComponent*> kinds;
    // The pointers lead into the caller's intent, so they are used only within this call.
    if (intent) {
        kinds.reserve(intent->size());
        for (const BlockComponent& c : *intent) kinds.push_back(&c);
    }
    const bool inCode = hasKind(intent, BlockKind::codeBlock);
    // 3. to 7. The attributes.
    TextAttributes attributes;
    attributes.font = font(kinds, bits);
    attributes.foreground = hasKind(intent, BlockKind::blockQuote) ? palette_.secondary : palette_.text;
    attributes.paragraph = paragraph_;
    // Inline code only: a code block has the background of its box instead.
    if ((bits & InlineBits::code) != 0 && !inCode) attributes.background = palette_.fill;
    if ((bits & InlineBits::strikethrough) != 0) attributes.strikethrough = true;
    if (link) {
        // A link that openableLink() turns down gets the link colour but no target.
        if (std::optional<std::string> opened = openableLink(*link)) {
            attributes.link = std::move(*opened);
        } else {
            attributes.foreground = palette_.link;
        }
    }
    std::string body(text);
    if (image) {
        // Set after the link, so an image inside a link takes the secondary colour and keeps any
        // target. With symbols on, one placeholder character replaces the alternative text;
        // otherwise that text is shown, or "Image" if it is empty.
        attributes.foreground = palette_.secondary;
        if (options_.imageSymbols) {
            attributes.imageSymbol = true;
            body = objectReplacement;
        } else if (body.empty()) {
            body = imageText;
        }
    }
    // 8. Normalise the text.
    if (!inCode) {
        // Outside code a newline would end the paragraph, so breaks become line separators or
        // spaces. A break bit replaces the whole body, and the hard break wins if both are set.
        if ((bits & InlineBits::lineBreak) != 0) {
            body = lineSeparator;
        } else if ((bits & InlineBits::softBreak) != 0) {
            body = " ";
        } else if (body.find('\n') != std::string::npos) {
            replaceAll(body, '\n', lineSeparator);
        }
    } else if (!body.empty() && body.back() == '\n') {
        // The newline that ends this block is written when the next one starts, so keeping this
        // one would leave a blank line: "a\nb\n" becomes "a\nb". Only one is removed.
        body.pop_back();
    }
    // 9. The marker, in the plain body font and the secondary colour.
    if (mark) {
        // Built afresh, so a bold, linked or struck-through first run does not style the marker.
        // The tab after it moves the text to the stop at the item's indent.
        TextAttributes markerAttributes;
        markerAttributes.font = TextFont{size_, false, false, false};
        markerAttributes.foreground = palette_.secondary;
        markerAttributes.paragraph = paragraph_;
        write(*mark + "\t", markerAttributes);
    }
    // 10. and 11.
    write(std::move(body), attributes);
    // Kept for the newline that will end this paragraph. Font, colour and paragraph carry over; a
    // link, fill, strikethrough or image mark must not extend onto it.
    lastAttributes_ = attributes;
    lastAttributes_.link.reset();
    lastAttributes_.background.reset();
    lastAttributes_.strikethrough = false;
    lastAttributes_.imageSymbol = false;
}

void Builder::write(std::string text, const TextAttributes& attributes) {
    // Image symbols are never joined, so two in a row stay two spans.
    if (!output_.spans.empty() && output_.spans.back().attributes == attributes && !attributes.imageSymbol) {
        output_.spans.back().text += text;
        return;
    }
    output_.spans.push_back(AttributedSpan{std::move(text), attributes});
}

AttributedText Builder::finish() {
    // Text that ends in a table cell gets a closing newline, as no later block will end that
    // cell's paragraph. Other endings get none.
    if (hasKind(block_, BlockKind::tableCell)) write("\n", lastAttributes_);
    // Moves the output away, so the builder is spent after this call.
    return std::move(output_);
}

std::optional<std::string> Builder::marker(const PresentationIntent& intent) {
    const BlockComponent* item = innermost(intent, BlockKind::listItem);
    if (item == nullptr) return std::nullopt;
    // The insert fails for an item already seen, so its second paragraph gets no marker and is
    // only indented.
    if (!markedItems_.insert(item->identity).second) return std::nullopt;
    int depth = 0;
    const BlockComponent* list = nullptr;
    // The intent runs from the innermost block outwards: the first list met is the item's own, and
    // depth counts the lists of both kinds around it.
    for (const BlockComponent& c : *intent) {
        if (!isList(c.kind)) continue;
        if (list == nullptr) list = &c;
        ++depth;
    }
    if (list == nullptr) return std::nullopt;
    // A task box takes the place of a number or bullet. Bullets go by depth, so a bulleted list
    // inside a numbered one is at depth 2 and gets the second shape.
    if (item->task == TaskMark::open) return "\u2610";
    if (item->task == TaskMark::done) return "\u2611";
    if (list->kind == BlockKind::orderedList) return std::to_string(item->value) + ".";
    if (depth == 1) return "\u2022";
    if (depth == 2) return "\u25E6";
    return "\u25AA";
}

// Adds one paragraph and returns its index, registering on the way the boxes, tables and cells it
// needs.
int Builder::paragraphStyle(const PresentationIntent& intent, bool markerWritten) {
    ParagraphStyle style;
    style.lineSpacing = 0.3 * size_;
    style.paragraphSpacing = paragraphSpacing;
    if (intent) {
        // Inner blocks come last and so override outer ones: a heading in a list item ends with 8
        // points of spacing, not 4. The text blocks are also listed from outer to inner.
        for (auto it = intent->rbegin(); it != intent->rend(); ++it) {  // outermost first
            const BlockComponent& c = *it;
            switch (c.kind) {
                case BlockKind::header:
                    // No space above a heading that opens the text.
                    style.paragraphSpacingBefore = outputEmpty() ? 0 : headingSpacingBefore;
                    style.paragraphSpacing = headingSpacingAfter;
                    break;
                case BlockKind::listItem: style.paragraphSpacing = listItemSpacing; break;
                case BlockKind::codeBlock: {
                    // The index is the size before the push, so it names the box about to be
                    // added. A known identity keeps its earlier index and adds no box.
                    auto [slot, made] = codeBlocks_.try_emplace(c.identity, static_cast<int>(output_.boxes.size()));
                    if (made) {
                        output_.boxes.push_back(TextBox{TextBox::Kind::code, codeCardBackground(), palette_.rule,
                                                        Edges::all(1), Edges::all(12), 4, 12});
                    }
                    style.textBlocks.push_back({TextBlockRef::Kind::box, slot->second});
                    style.lineSpacing = codeLineSpacing;
                    style.paragraphSpacing = 0;
                    break;
                }
                case BlockKind::table:
                    // The table lies outside its cells, so it is registered here before the
                    // tableCell case looks it up. A column count below 1 is raised to 1.
                    if (!tables_.contains(c.identity)) {
                        tables_.emplace(c.identity, static_cast<int>(output_.tables.size()));
                        output_.tables.push_back(TextTable{std::max(1, c.value), 4, 12});
                    }
                    break;
                case BlockKind::tableCell: {
                    const BlockComponent* row = nullptr;
                    for (const BlockComponent& r : *intent) {
                        if (r.kind == BlockKind::tableRow || r.kind == BlockKind::tableHeaderRow) {
                            row = &r;
                            break;
                        }
                    }
                    const BlockComponent* table = innermost(intent, BlockKind::table);
                    if (row == nullptr || table == nullptr) break;
                    const auto found = tables_.find(table->identity);
                    if (found == tables_.end()) break;
                    // A table's rows come one after another, each with all its cells: a cell is in the row
                    // met last, or it starts the next one.
                    TableRows& rows = tableRows_[table->identity];
                    if (rows.count == 0 || rows.last != row->identity) {
                        rows.last = row->identity;
                        ++rows.count;
                    }
                    const int rowIndex = rows.count - 1;
                    TableCell cell{found->second, rowIndex, c.value, palette_.rule, 1, 6, std::nullopt};
                    // Rows count from 0, and the first is never filled; after it, rows 2, 4, 6 and
                    // so on are.
                    if (rowIndex % 2 == 0 && rowIndex != 0) cell.background = palette_.fill;
                    style.textBlocks.push_back({TextBlockRef::Kind::cell, static_cast<int>(output_.cells.size())});
                    output_.cells.push_back(cell);
                    style.paragraphSpacing = 0;
                    break;
                }
                case BlockKind::blockQuote: {
                    // Found by identity, so all paragraphs of one quote share a box, while a
                    // nested quote adds its own inside.
                    auto [slot, made] = quoteBlocks_.try_emplace(c.identity, static_cast<int>(output_.boxes.size()));
                    if (made) {
                        output_.boxes.push_back(TextBox{TextBox::Kind::quote, std::nullopt, palette_.rule,
                                                        Edges{0, 0, 0, 3}, Edges{0, 0, 0, 12}, 4, 12});
                    }
                    style.textBlocks.push_back({TextBlockRef::Kind::box, slot->second});
                    break;
                }
                case BlockKind::thematicBreak: style.rule = true; break;
                default: break;
            }
        }
        int depth = 0;
        for (const BlockComponent& c : *intent) depth += isList(c.kind) ? 1 : 0;
        if (depth > 0) {
            // At depth 2 the indent is 44: a first line with a marker starts at 22 and its tab
            // leads to 44, where the later lines begin. Without a marker every line starts at 44.
            const double indent = depth * listStep;
            style.headIndent = indent;
            style.firstLineHeadIndent = markerWritten ? indent - listStep : indent;
            style.tabStops = {indent};
            style.defaultTabInterval = listStep;
        }
    }
    output_.paragraphs.push_back(std::move(style));
    return static_cast<int>(output_.paragraphs.size()) - 1;
}

TextFont Builder::font(const std::vector<const BlockComponent*>& kinds, unsigned bits) const {
    // Checked first, so inside a code block neither headings nor inline styles change the font.
    for (const BlockComponent* c : kinds) {
        if (c->kind == BlockKind::codeBlock) return TextFont{codePointSize, false, true, false};
    }
    TextFont f{size_, false, false, false};
    for (const BlockComponent* c : kinds) {
        if (c->kind == BlockKind::header) {
            // Keeps the index within the six sizes, whatever level arrives.
            const int level = std::clamp(c->value, 1, 6);
            const double points = headingSizes[level - 1];
            // With a 20-point body, level 1 gives 20 * 21 / 15 = 28 when scaled and 21 when not.
            f.points = options_.scaleHeadings ? size_ * points / 15 : points;
            f.semibold = true;
        } else if (c->kind == BlockKind::tableHeaderRow) {
            f.semibold = true;
        }
    }
    if ((bits & InlineBits::stronglyEmphasized) != 0) f.semibold = true;
    if ((bits & InlineBits::code) != 0) {
        f.monospaced = true;
        // Applied after the heading size, so code in a heading shrinks from that size: 21 becomes
        // 19.32.
        f.points *= inlineCodeScale;
    }
    if ((bits & InlineBits::emphasized) != 0) f.italic = true;
    return f;
}

// Only a hint that saves reallocations: 100 runs reserve 125 spans and 50 paragraphs, and both can
// still grow.
void Builder::reserve(std::size_t runs) {
    output_.spans.reserve(runs + runs / 4);
    output_.paragraphs.reserve(runs / 2);
}

AttributedText make(const std::vector<MarkdownRun>& runs, double size, const MarkdownPalette& palette,
                    Options options) {
    Builder builder(size, palette, options);
    builder.reserve(runs.size());
    for (const MarkdownRun& run : runs) builder.append(run);
    return builder.finish();
}

AttributedText make(const MarkdownTree& tree, double size, const MarkdownPalette& palette, Options options) {
    Builder builder(size, palette, options);
    // Counts the runs of all blocks first, so the space is reserved once.
    std::size_t runs = 0;
    for (const auto& block : tree.blocks) runs += block->runs.size();
    builder.reserve(runs);
    // One builder takes all blocks, so the newline between two of them is written when the next
    // one's first run arrives.
    for (const auto& block : tree.blocks) {
        for (const MarkdownRun& run : block->runs) builder.append(run);
    }
    return builder.finish();
}

AttributedText make(std::string_view markdown, double size, const MarkdownPalette& palette) {
    return make(*MarkdownParser::parse(markdown), size, palette);
}

}  // namespace MarkdownAttributedText

}  // namespace orvan
