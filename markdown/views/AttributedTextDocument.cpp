#include "markdown/views/AttributedTextDocument.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QPainterPath>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "ui/design/PaletteQt.h"
#include "ui/qt/Fonts.h"
#include "ui/qt/Symbols.h"

namespace orvan {

namespace {

constexpr int quoteBarProperty = QTextFormat::UserProperty + 1;
constexpr int quoteBarWidthProperty = QTextFormat::UserProperty + 2;
constexpr int ruleProperty = QTextFormat::UserProperty + 3;

QColor colorOf(const MarkdownColor& color, Appearance appearance) { return ui::toQColor(color.resolve(appearance)); }

QFont fontOf(const TextFont& f) {
    const QFont::Weight weight = f.semibold ? QFont::DemiBold : QFont::Normal;
    QFont font = f.monospaced ? ui::monoFont(f.points, weight) : ui::font(f.points, weight);
    if (f.italic) font.setItalic(true);
    return font;
}

// A container a paragraph sits in: a box, a table, or a cell of the table above it on the stack.
struct Key {
    enum class Kind { box, table, cell } kind;
    int index;
    bool operator==(const Key&) const = default;
};

struct Open {
    Key key;
    QTextFrame* frame = nullptr;  // box or table
    bool fresh = true;            // its current block is still empty and unstyled
};

// Makes an empty block take no room: the document keeps one before and after each frame.
void collapse(QTextCursor cursor) {
    QTextBlockFormat format = cursor.blockFormat();
    format.setLineHeight(0, QTextBlockFormat::FixedHeight);
    format.setTopMargin(0);
    format.setBottomMargin(0);
    cursor.setBlockFormat(format);
    QTextCharFormat tiny;
    tiny.setFont(ui::font(1));
    cursor.setBlockCharFormat(tiny);
}

// One paragraph of the text as the document gets it: its style's index and its pieces of text, split at line
// feeds (a paragraph takes the style of its first character; an empty one that of its line feed).
using Piece = std::pair<QString, const TextAttributes*>;
struct Paragraph {
    int style = -1;
    std::vector<Piece> pieces;
};

std::vector<Paragraph> paragraphsOf(const AttributedText& text) {
    std::vector<Paragraph> paragraphs;
    Paragraph current;
    for (const AttributedSpan& span : text.spans) {
        const QString all = QString::fromUtf8(span.text.data(), static_cast<qsizetype>(span.text.size()));
        qsizetype start = 0;
        for (;;) {
            const qsizetype end = all.indexOf(QLatin1Char('\n'), start);
            QString piece = all.mid(start, end < 0 ? -1 : end - start);
            if (!piece.isEmpty()) {
                if (current.style < 0) current.style = span.attributes.paragraph;
                current.pieces.emplace_back(std::move(piece), &span.attributes);
            }
            if (end < 0) break;
            if (current.style < 0) current.style = span.attributes.paragraph;
            paragraphs.push_back(std::move(current));
            current = Paragraph{};
            start = end + 1;
        }
    }
    if (current.style >= 0) paragraphs.push_back(std::move(current));
    return paragraphs;
}

const ParagraphStyle& styleOf(const AttributedText& text, int index) {
    static const ParagraphStyle plain;
    return index >= 0 && index < static_cast<int>(text.paragraphs.size()) ? text.paragraphs[std::size_t(index)] : plain;
}

// Whether two paragraphs, each of its own text, would be written alike.
bool sameParagraph(const AttributedText& a, const Paragraph& p, const AttributedText& b, const Paragraph& q) {
    if (!(styleOf(a, p.style) == styleOf(b, q.style)) || p.pieces.size() != q.pieces.size()) return false;
    for (std::size_t i = 0; i < p.pieces.size(); ++i) {
        if (p.pieces[i].first != q.pieces[i].first || !(*p.pieces[i].second == *q.pieces[i].second)) return false;
    }
    return true;
}

bool samePiece(const Piece& a, const Piece& b) { return a.first == b.first && *a.second == *b.second; }

// The characters a piece takes in the document: a symbol is one.
int lengthOf(const Piece& piece) { return piece.second->imageSymbol ? 1 : static_cast<int>(piece.first.size()); }

// The code units two texts start with alike, short of a pair of surrogates split.
qsizetype commonPrefix(const QString& a, const QString& b) {
    const qsizetype most = std::min(a.size(), b.size());
    qsizetype n = 0;
    while (n < most && a[n] == b[n]) ++n;
    if (n > 0 && a[n - 1].isHighSurrogate()) --n;
    return n;
}

// Text of paragraphs in the document's root alone: no quote or other box, no table.
bool flat(const AttributedText& text) { return text.boxes.empty() && text.tables.empty() && text.cells.empty(); }

class DocumentWriter {
public:
    DocumentWriter(QTextDocument& document, const AttributedText& text, Appearance appearance,
                   const MarkdownColor& linkColor, const MarkdownColor& ruleColor, bool trimOuter)
        : document_(document),
          text_(text),
          appearance_(appearance),
          linkColor_(colorOf(linkColor, appearance)),
          ruleColor_(ruleColor),
          trimOuter_(trimOuter),
          cursor_(&document) {}

    void write() {
        const std::vector<Paragraph> paragraphs = paragraphsOf(text_);
        last_ = paragraphs.size() - 1;
        for (index_ = 0; index_ < paragraphs.size(); ++index_) {
            paragraph(paragraphs[index_].style, paragraphs[index_].pieces);
        }
    }

    // Brings a document of root blocks alone (no box, no table) that holds `before`, the paragraphs of `previous`
    // one a block, to the text's `paragraphs`. The paragraphs both start with keep their blocks and layouts; a
    // paragraph that goes on in the same style keeps its block and the characters both have, and only the rest is
    // written after them, so a paragraph that grows at its end is appended to in place. A block that stays takes
    // the formats of its paragraph where it has others (the old last one lost its margin below to the end's trim).
    // Returns the number of the first block written or changed (the block count when the text is the same), or
    // -1 when nothing can stay: the document is then to be filled anew.
    int update(const AttributedText& previous, const std::vector<Paragraph>& before,
               const std::vector<Paragraph>& paragraphs) {
        std::size_t from = 0;
        while (from < before.size() && from < paragraphs.size() &&
               sameParagraph(previous, before[from], text_, paragraphs[from]))
            ++from;
        if (from == before.size() && from == paragraphs.size()) return document_.blockCount();
        // An empty last block was collapsed to take no room: it is written again.
        if (!before.empty() && before.back().pieces.empty()) from = std::min(from, before.size() - 1);
        rootFresh_ = false;
        last_ = paragraphs.size() - 1;
        int changed = static_cast<int>(from);
        std::size_t next = from;
        if (from < before.size() && from < paragraphs.size() && continues(previous, before[from], paragraphs[from])) {
            const Paragraph& old = before[from];
            const Paragraph& now = paragraphs[from];
            // The pieces both have, and the characters the first that differs in both starts with.
            std::size_t piece = 0;
            int kept = 0;
            while (piece < old.pieces.size() && piece < now.pieces.size() &&
                   samePiece(old.pieces[piece], now.pieces[piece])) {
                kept += lengthOf(old.pieces[piece]);
                ++piece;
            }
            qsizetype common = 0;
            if (piece < old.pieces.size() && piece < now.pieces.size() && !now.pieces[piece].second->imageSymbol &&
                *old.pieces[piece].second == *now.pieces[piece].second) {
                common = commonPrefix(old.pieces[piece].first, now.pieces[piece].first);
            }
            cursor_.setPosition(document_.findBlockByNumber(changed).position() + kept + static_cast<int>(common));
            cursor_.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
            if (cursor_.hasSelection()) cursor_.removeSelectedText();
            // (Found again: the block that joins the ones removed after it may be another, with their formats.)
            restyle(document_.findBlockByNumber(changed), now, from);
            if (piece < now.pieces.size() && common > 0) {
                const Piece& rest = now.pieces[piece++];
                cursor_.insertText(rest.first.mid(common), charFormat(*rest.second));
            }
            for (; piece < now.pieces.size(); ++piece) insertPiece(now.pieces[piece]);
            next = from + 1;
        } else if (from == 0) {
            return -1;
        } else {
            // From the end of the block before on.
            --changed;
            if (from < before.size()) {
                cursor_.setPosition(document_.findBlockByNumber(changed + 1).position() - 1);
                cursor_.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
                cursor_.removeSelectedText();
            } else {
                cursor_.movePosition(QTextCursor::End);
            }
            restyle(document_.findBlockByNumber(changed), paragraphs[from - 1], from - 1);
        }
        for (std::size_t i = next; i < paragraphs.size(); ++i) {
            index_ = i;
            paragraph(paragraphs[i].style, paragraphs[i].pieces);
        }
        return changed;
    }

private:
    void paragraph(int styleIndex, const std::vector<Piece>& pieces) {
        const ParagraphStyle& style = styleOf(text_, styleIndex);
        enter(keysOf(style));
        const QTextBlockFormat block = paragraphFormat(style, stack_.empty() && index_ == last_);
        QTextCharFormat first = pieces.empty() ? QTextCharFormat() : charFormat(*pieces.front().second);
        bool& fresh = stack_.empty() ? rootFresh_ : stack_.back().fresh;
        if (fresh) {
            cursor_.setBlockFormat(block);
            // The first block of a frame or cell shares its character format with the frame's own format.
            if (stack_.empty()) cursor_.setBlockCharFormat(first);
            fresh = false;
        } else {
            cursor_.insertBlock(block, first);
        }
        for (const Piece& piece : pieces) insertPiece(piece);
    }

    void insertPiece(const Piece& piece) {
        if (piece.second->imageSymbol) {
            insertSymbol(*piece.second);
        } else {
            cursor_.insertText(piece.first, charFormat(*piece.second));
        }
    }

    // Whether the paragraph `now` of this text can be written into the block of `old`, of `previous`: the same
    // style, and a first piece alike, whose format the block keeps for its own.
    bool continues(const AttributedText& previous, const Paragraph& old, const Paragraph& now) const {
        return !old.pieces.empty() && !now.pieces.empty() &&
               styleOf(previous, old.style) == styleOf(text_, now.style) &&
               *old.pieces.front().second == *now.pieces.front().second;
    }

    // Gives a block that stays the formats its paragraph (number `index`) is written with, where it has others.
    void restyle(const QTextBlock& block, const Paragraph& paragraph, std::size_t index) {
        const QTextBlockFormat format = paragraphFormat(styleOf(text_, paragraph.style), index == last_);
        const QTextCharFormat first =
            paragraph.pieces.empty() ? QTextCharFormat() : charFormat(*paragraph.pieces.front().second);
        if (block.blockFormat() != format) QTextCursor(block).setBlockFormat(format);
        if (block.charFormat() != first) QTextCursor(block).setBlockCharFormat(first);
    }

    // The format of a paragraph's block; the last of the document's root keeps no margin below when the outer
    // margins are trimmed.
    QTextBlockFormat paragraphFormat(const ParagraphStyle& style, bool last) const {
        QTextBlockFormat format = blockFormat(style);
        if (style.rule) format.setProperty(ruleProperty, colorOf(ruleColor(), appearance_));
        if (last && trimOuter_) format.setBottomMargin(0);
        return format;
    }

    std::vector<Key> keysOf(const ParagraphStyle& style) const {
        std::vector<Key> keys;
        for (const TextBlockRef& ref : style.textBlocks) {
            if (ref.kind == TextBlockRef::Kind::box) {
                if (ref.index >= 0 && ref.index < static_cast<int>(text_.boxes.size()))
                    keys.push_back({Key::Kind::box, ref.index});
            } else if (ref.index >= 0 && ref.index < static_cast<int>(text_.cells.size())) {
                keys.push_back({Key::Kind::table, text_.cells[ref.index].table});
                keys.push_back({Key::Kind::cell, ref.index});
            }
        }
        return keys;
    }

    // Closes the containers the paragraph is not in and opens the ones it is in.
    void enter(const std::vector<Key>& keys) {
        std::size_t common = 0;
        while (common < stack_.size() && common < keys.size() && stack_[common].key == keys[common]) ++common;
        while (stack_.size() > common) {
            const Key closed = stack_.back().key;
            stack_.pop_back();
            if (closed.kind == Key::Kind::cell) continue;  // still inside its table
            // After a frame the document goes on in the block that follows it in its parent.
            QTextFrame* parent = nullptr;
            for (auto it = stack_.rbegin(); it != stack_.rend() && parent == nullptr; ++it) parent = it->frame;
            if (parent == nullptr) {
                cursor_ = document_.rootFrame()->lastCursorPosition();
                rootFresh_ = true;
            } else if (auto* table = qobject_cast<QTextTable*>(parent)) {
                cursor_ = table->cellAt(cursor_).lastCursorPosition();
            } else {
                cursor_ = parent->lastCursorPosition();
                stack_.back().fresh = true;
            }
        }
        for (std::size_t i = common; i < keys.size(); ++i) open(keys[i]);
    }

    void open(const Key& key) {
        Open entry{key};
        if (key.kind != Key::Kind::cell) {
            // The frame goes after the current block; an unused one stays behind and must take no room.
            bool& fresh = stack_.empty() ? rootFresh_ : stack_.back().fresh;
            if (fresh) collapse(cursor_);
        }
        if (key.kind == Key::Kind::box) {
            const TextBox& box = text_.boxes[key.index];
            QTextFrameFormat format;
            format.setTopMargin(box.marginTop);
            format.setBottomMargin(box.marginBottom);
            if (box.background) format.setBackground(colorOf(*box.background, appearance_));
            if (box.kind == TextBox::Kind::quote) {
                // The bar is painted on the leading edge (paintQuoteBars); the frame keeps room for it.
                format.setLeftMargin(box.border.left + box.padding.left);
                format.setProperty(quoteBarProperty, colorOf(box.borderColor, appearance_));
                format.setProperty(quoteBarWidthProperty, box.border.left);
            } else {
                format.setBorder(box.border.top);
                format.setBorderBrush(colorOf(box.borderColor, appearance_));
                format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
                format.setPadding(box.padding.top);
            }
            entry.frame = cursor_.insertFrame(format);
        } else if (key.kind == Key::Kind::table) {
            const TextTable& table = text_.tables[key.index];
            QTextTableFormat format;
            format.setBorderCollapse(true);
            format.setCellSpacing(0);
            format.setCellPadding(0);
            format.setBorder(1);
            format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
            format.setBorderBrush(colorOf(ruleColor_, appearance_));
            format.setTopMargin(table.marginTop);
            format.setBottomMargin(table.marginBottom);
            entry.frame = cursor_.insertTable(1, std::max(1, table.columns), format);
        } else {
            const TableCell& cell = text_.cells[key.index];
            auto* table = qobject_cast<QTextTable*>(stack_.empty() ? nullptr : stack_.back().frame);
            if (table == nullptr) return;
            if (cell.row >= table->rows()) table->appendRows(cell.row + 1 - table->rows());
            if (cell.column >= table->columns()) table->appendColumns(cell.column + 1 - table->columns());
            QTextTableCell target = table->cellAt(cell.row, cell.column);
            QTextTableCellFormat format;
            format.setBorder(cell.border);
            format.setBorderBrush(colorOf(cell.borderColor, appearance_));
            format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
            format.setPadding(cell.padding);
            if (cell.background) format.setBackground(colorOf(*cell.background, appearance_));
            target.setFormat(format);
            cursor_ = target.firstCursorPosition();
        }
        stack_.push_back(entry);
    }

    QTextBlockFormat blockFormat(const ParagraphStyle& style) const {
        QTextBlockFormat format;
        format.setLineHeight(style.lineSpacing, QTextBlockFormat::LineDistanceHeight);
        format.setBottomMargin(style.paragraphSpacing);
        format.setTopMargin(style.paragraphSpacingBefore);
        format.setLeftMargin(style.headIndent);
        format.setTextIndent(style.firstLineHeadIndent - style.headIndent);
        if (!style.tabStops.empty()) {
            // Tab positions count from where the first line starts.
            QList<QTextOption::Tab> tabs;
            for (double stop : style.tabStops) {
                tabs.append(QTextOption::Tab(stop - style.firstLineHeadIndent, QTextOption::LeftTab));
            }
            format.setTabPositions(tabs);
        }
        return format;
    }

    QTextCharFormat charFormat(const TextAttributes& a) const {
        QTextCharFormat format;
        format.setFont(fontOf(a.font));
        format.setForeground(colorOf(a.foreground, appearance_));
        if (a.background) format.setBackground(colorOf(*a.background, appearance_));
        if (a.strikethrough) format.setFontStrikeOut(true);
        if (a.link) {
            format.setAnchor(true);
            format.setAnchorHref(QString::fromStdString(*a.link));
            format.setForeground(linkColor_);
            format.setFontUnderline(false);
        }
        return format;
    }

    // Rules are drawn in the colour of the text's hairlines.
    MarkdownColor ruleColor() const { return ruleColor_; }

    void insertSymbol(const TextAttributes& a) {
        const QColor color = colorOf(a.foreground, appearance_);
        const QString name = QStringLiteral("orvan-symbol:photo:%1:%2").arg(a.font.points).arg(color.rgba(), 0, 16);
        if (document_.resource(QTextDocument::ImageResource, QUrl(name)).isNull()) {
            document_.addResource(QTextDocument::ImageResource, QUrl(name),
                                  ui::symbolPixmap("photo", a.font.points, color, 2.0).toImage());
        }
        QTextImageFormat image;
        image.setName(name);
        const double side = ui::symbolBoxSize(a.font.points);
        image.setWidth(side);
        image.setHeight(side);
        image.setVerticalAlignment(QTextCharFormat::AlignMiddle);
        cursor_.insertImage(image);
    }

    QTextDocument& document_;
    const AttributedText& text_;
    Appearance appearance_;
    QColor linkColor_;
    MarkdownColor ruleColor_;
    bool trimOuter_;
    QTextCursor cursor_;
    std::vector<Open> stack_;
    bool rootFresh_ = true;
    // The paragraph being written, and the last one of the text.
    std::size_t index_ = 0;
    std::size_t last_ = 0;
};

// The first frame keeps no margin above, the last none below, nor the last block below it. (A last paragraph of
// the root is written without it: a new format would lay its block out again.)
void trimOuterMargins(QTextDocument& document) {
    const QList<QTextFrame*> frames = document.rootFrame()->childFrames();
    if (!frames.isEmpty()) {
        QTextFrame* first = frames.front();
        if (first->firstPosition() <= 1) {
            QTextFrameFormat format = first->frameFormat();
            format.setTopMargin(0);
            first->setFrameFormat(format);
        }
        QTextFrame* last = frames.back();
        if (last->lastPosition() >= document.characterCount() - 3) {
            QTextFrameFormat format = last->frameFormat();
            format.setBottomMargin(0);
            last->setFrameFormat(format);
        }
    }
    const QTextBlock last = document.lastBlock();
    QTextBlockFormat format = last.blockFormat();
    if (format.bottomMargin() == 0) return;
    format.setBottomMargin(0);
    QTextCursor(last).setBlockFormat(format);
}

// What both fills do at the end: the changed blocks from `from` on keep their shaped lines, the edit ends, and the
// end's own formats are set.
void finishFill(QTextDocument& document, QTextCursor& edit, int from, bool trimOuter) {
    // Each block keeps its shaped lines from the layout at the end of this edit: a paint would shape the lines
    // it draws again otherwise, and a streamed answer repaints every frame.
    for (QTextBlock block = document.findBlockByNumber(from); block.isValid(); block = block.next()) {
        block.layout()->setCacheEnabled(true);
    }
    edit.endEditBlock();
    // The document always keeps a block after a last table or box; it takes no room of its own. (After the edit:
    // the frames are known only once it ends. These changes lay out again only the blocks they touch.)
    QTextBlock last = document.lastBlock();
    if (last.isValid() && last.length() <= 1 && document.blockCount() > 1) collapse(QTextCursor(last));
    if (trimOuter) trimOuterMargins(document);
}

}  // namespace

void fillDocument(QTextDocument& document, const AttributedText& text, Appearance appearance,
                  const MarkdownColor& linkColor, const MarkdownColor& ruleColor, bool trimOuter) {
    document.clear();
    document.setDocumentMargin(0);
    QTextOption option = document.defaultTextOption();
    option.setTabStopDistance(22);
    document.setDefaultTextOption(option);
    document.setUndoRedoEnabled(false);
    // One edit: the document rescans its frames and lays the text out once, at the end, instead of after every
    // change.
    QTextCursor edit(&document);
    edit.beginEditBlock();
    DocumentWriter(document, text, appearance, linkColor, ruleColor, trimOuter).write();
    finishFill(document, edit, 0, trimOuter);
}

void refillDocument(QTextDocument& document, const AttributedText* previous, const AttributedText& text,
                    Appearance appearance, const MarkdownColor& linkColor, const MarkdownColor& ruleColor,
                    bool trimOuter) {
    if (previous == nullptr || !flat(*previous) || !flat(text)) {
        fillDocument(document, text, appearance, linkColor, ruleColor, trimOuter);
        return;
    }
    const std::vector<Paragraph> before = paragraphsOf(*previous);
    // A flat text is one block a paragraph: a document that does not hold that was changed elsewhere.
    if (before.empty() || static_cast<int>(before.size()) != document.blockCount()) {
        fillDocument(document, text, appearance, linkColor, ruleColor, trimOuter);
        return;
    }
    QTextCursor edit(&document);
    edit.beginEditBlock();
    const int from = DocumentWriter(document, text, appearance, linkColor, ruleColor, trimOuter)
                         .update(*previous, before, paragraphsOf(text));
    if (from < 0) {
        edit.endEditBlock();
        fillDocument(document, text, appearance, linkColor, ruleColor, trimOuter);
        return;
    }
    finishFill(document, edit, from, trimOuter);
}

void paintDecorations(QPainter& painter, QTextDocument& document, const QPointF& offset, double radius) {
    QAbstractTextDocumentLayout* layout = document.documentLayout();
    if (layout == nullptr) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    std::vector<QTextFrame*> frames{document.rootFrame()};
    while (!frames.empty()) {
        QTextFrame* frame = frames.back();
        frames.pop_back();
        for (QTextFrame* child : frame->childFrames()) frames.push_back(child);
        const QTextFrameFormat format = frame->frameFormat();
        if (!format.hasProperty(quoteBarProperty)) continue;
        const QRectF box = layout->frameBoundingRect(frame);
        const double width = format.doubleProperty(quoteBarWidthProperty);
        const QRectF bar(offset.x() + box.left(), offset.y() + box.top() + format.topMargin(), width,
                         box.height() - format.topMargin() - format.bottomMargin());
        painter.setBrush(format.colorProperty(quoteBarProperty));
        if (radius > 0) {
            painter.drawRoundedRect(bar, radius, radius);
        } else {
            painter.drawRect(bar);
        }
    }
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QTextBlockFormat format = block.blockFormat();
        if (!format.hasProperty(ruleProperty)) continue;
        // Across the frame the rule sits in, inside its margins, border and padding.
        const QRectF box = layout->blockBoundingRect(block);
        QTextFrame* frame = QTextCursor(block).currentFrame();
        const QTextFrameFormat outer = frame->frameFormat();
        const QRectF area = layout->frameBoundingRect(frame);
        const double inset = outer.border() + outer.padding();
        const double left = area.left() + outer.leftMargin() + inset + format.leftMargin();
        const double right = area.right() - outer.rightMargin() - inset - format.rightMargin();
        const double y = std::round(offset.y() + box.center().y());
        painter.fillRect(QRectF(offset.x() + left, y, std::max(0.0, right - left), 1),
                         format.colorProperty(ruleProperty));
    }
    painter.restore();
}

}  // namespace orvan
