/*
 * Shows a long read-only text by laying out just the lines it needs. `Lines::of` splits the text
 * into byte offsets, `laidOut` makes and caches a wrapped layout for one line, and painting, hit
 * testing and scrolling walk from `top_`, a line and a row in it. `updateRange` works out `end_`,
 * the furthest `top_` may go, and must run again when text, width, height or font change. The
 * selection is kept in bytes of the whole text, while Qt's layouts count UTF-16 units, so the two
 * length helpers convert at each crossing.
 */
#include "chat/answers/CodeTextView.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QWheelEvent>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string_view>

#include "ui/qt/KnownObjects.h"

namespace orvan {

namespace {

// Layouts kept for lines out of view before they are dropped (a screenful is some tens of lines).
constexpr std::size_t keptLayouts = 1024;

// UTF-16 units of valid UTF-8 text, and UTF-8 bytes of UTF-16 text: how the positions of a line's layout and
// the text's byte offsets meet.
int utf16Length(std::string_view utf8) {
    int units = 0;
    // Continuation bytes are skipped and a lead byte from 0xF0 up stands for a surrogate pair:
    // "é€😀" is 2 + 3 + 4 bytes and gives 1 + 1 + 2 = 4 units.
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte & 0xC0) != 0x80) units += byte >= 0xF0 ? 2 : 1;
    }
    return units;
}

std::size_t utf8Length(QStringView utf16) {
    std::size_t bytes = 0;
    for (qsizetype i = 0; i < utf16.size(); ++i) {
        const char16_t unit = utf16[i].unicode();
        if (unit < 0x80) bytes += 1;
        else if (unit < 0x800) bytes += 2;
        else if (QChar::isHighSurrogate(unit) && i + 1 < utf16.size() &&
                 QChar::isLowSurrogate(utf16[i + 1].unicode())) {
            // The pair is one character of four bytes, so its second half is stepped over.
            bytes += 4;
            ++i;
        } else bytes += 3;
    }
    return bytes;
}

// Plain text for the clipboard as its UTF-8 bytes: only a reader that asks for a string has it converted.
QMimeData* plainText(const std::string& text) {
    auto* data = new QMimeData;
    data->setData(QStringLiteral("text/plain"), QByteArray::fromStdString(text));
    return data;
}

// What assistive technologies read of the view: a read-only multi-line text with its selection. The text is
// turned into a Qt string only when one asks for it.
class CodeTextAccessible final : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit CodeTextAccessible(CodeTextView* view) : QAccessibleWidget(view, QAccessible::EditableText) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    // The role alone says that the text can be edited; the read-only state takes that back.
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.readOnly = true;
        state.multiLine = true;
        state.selectableText = true;
        return state;
    }
    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Value) return whole();
        return QAccessibleWidget::text(kind);
    }

    void selection(int index, int* start, int* end) const override {
        *start = *end = 0;
        // The offsets stay 0 for an index other than 0 and for an empty selection, in line with
        // `selectionCount`, which knows at most one.
        const auto [from, to] = view()->selection();
        if (index != 0 || from == to) return;
        *start = units(from);
        *end = units(to);
    }
    int selectionCount() const override { return view()->selection().first == view()->selection().second ? 0 : 1; }
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void removeSelection(int) override { setSelection(0, 0, 0); }
    void setSelection(int, int start, int end) override { view()->setSelection(bytes(start), bytes(end)); }
    int cursorPosition() const override { return units(view()->selection().second); }
    void setCursorPosition(int position) override { setSelection(0, position, position); }
    QString text(int start, int end) const override { return whole().mid(start, end - start); }
    int characterCount() const override { return static_cast<int>(whole().size()); }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int* start, int* end) const override {
        *start = *end = offset;
        return {};
    }

private:
    CodeTextView* view() const { return static_cast<CodeTextView*>(widget()); }
    // Converts the text once per generation. `setLines` raises the generation, and the empty
    // optional makes the first call convert whatever the number is.
    const QString& whole() const {
        if (!cachedGeneration_ || *cachedGeneration_ != view()->textGeneration()) {
            cached_ = QString::fromStdString(view()->text());
            cachedGeneration_ = view()->textGeneration();
        }
        return cached_;
    }
    // Walks the text from its start, so the cost grows with the offset.
    int units(std::size_t offset) const { return utf16Length(std::string_view(view()->text()).substr(0, offset)); }
    // The units come from outside the view, so they are held within the text before they are
    // turned into bytes.
    std::size_t bytes(int units) const {
        return utf8Length(QStringView(whole()).left(std::clamp<qsizetype>(units, 0, whole().size())));
    }

    mutable QString cached_;
    mutable std::optional<std::uint64_t> cachedGeneration_;
};

// Qt asks the factory about objects of other classes too. The registry tells which are views of
// this kind; for the rest nullptr leaves the choice to Qt.
QAccessibleInterface* codeTextAccessible(const QString&, QObject* object) {
    auto* view = ui::KnownObjects<CodeTextView>::find(object);
    return view ? new CodeTextAccessible(view) : nullptr;
}

}  // namespace

// `starts` holds the byte offset of each line and has at least the entry 0, even for empty text. A
// final line break opens one more, empty line: "a\nb\n" gives 0, 2, 4.
CodeTextView::Lines CodeTextView::Lines::of(std::shared_ptr<const std::string> text) {
    Lines out;
    out.text = text ? std::move(text) : std::make_shared<const std::string>();
    const char* bytes = out.text->data();
    const std::size_t size = out.text->size();
    // A guess at the line length that saves regrowth; the result does not depend on it.
    out.starts.reserve(size / 64 + 1);
    out.starts.push_back(0);
    std::size_t start = 0;
    while (start < size) {
        const void* found = std::memchr(bytes + start, '\n', size - start);
        const std::size_t end = found ? static_cast<std::size_t>(static_cast<const char*>(found) - bytes) : size;
        // A long line goes on in pieces, each starting at a character.
        while (end - start > longest) {
            // The cut moves back to the first byte of a character, but not past `start + 1`, so
            // the loop advances even on bytes that are not UTF-8. If `longest` were 10, an ASCII
            // line of 25 bytes would start pieces at 0, 10 and 20.
            std::size_t cut = start + longest;
            while (cut > start + 1 && (static_cast<unsigned char>(bytes[cut]) & 0xC0) == 0x80) --cut;
            out.starts.push_back(cut);
            start = cut;
        }
        if (!found) break;
        start = end + 1;
        out.starts.push_back(start);
    }
    return out;
}

CodeTextView::CodeTextView(QWidget* parent) : QAbstractScrollArea(parent) {
    // A static initializer, so the factory is installed once per process however many views are
    // made.
    static const bool accessible = [] {
        QAccessible::installFactory(codeTextAccessible);
        return true;
    }();
    (void)accessible;
    ui::KnownObjects<CodeTextView>::add(this);
    // Lines wrap to the viewport's width, so there is nothing to scroll sideways.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    verticalScrollBar()->setSingleStep(1);
    // One empty line, so the other methods can read the text and the first start before `setLines`
    // is called.
    lines_ = Lines::of(nullptr);
}

CodeTextView::~CodeTextView() { ui::KnownObjects<CodeTextView>::remove(this); }

// Takes over a new text and starts afresh at its top with nothing selected. Layouts are cached by
// line number, so the old ones must go before anything is measured, or they would pass for lines
// of the new text.
void CodeTextView::setLines(Lines lines) {
    if (!lines.text || lines.starts.empty()) lines = Lines::of(std::move(lines.text));
    lines_ = std::move(lines);
    ++textGeneration_;
    anchor_ = cursor_ = 0;
    forgetLayouts();
    top_ = end_ = {};
    // `moving_` marks the view's own changes of the scroll bar, which `scrollContentsBy` must not
    // take for the user's.
    moving_ = true;
    verticalScrollBar()->setValue(0);
    moving_ = false;
    // A hidden view leaves the measuring to its first paint or resize.
    rangeStale_ = true;
    if (isVisible()) updateRange();
    viewport()->update();
}

std::size_t CodeTextView::firstVisibleLine() const { return top_.line; }

std::size_t CodeTextView::lineEnd(std::size_t line) const {
    if (line + 1 >= lines_.starts.size()) return lines_.text->size();
    const std::size_t next = lines_.starts[line + 1];
    const std::string& text = *lines_.text;
    if (text[next - 1] != '\n') return next;
    // A Windows line end shows no more than a plain one.
    return next - 1 > lineStart(line) && text[next - 2] == '\r' ? next - 2 : next - 1;
}

std::size_t CodeTextView::lineOf(std::size_t position) const {
    return static_cast<std::size_t>(std::upper_bound(lines_.starts.begin(), lines_.starts.end(), position) -
                                    lines_.starts.begin() - 1);
}

const CodeTextView::Laid& CodeTextView::laidOut(std::size_t line) const {
    const int width = std::max(1, viewport()->width() - 2 * insetX);
    // Row breaks and heights hold for one width only, so another width empties the whole cache.
    if (width != laidWidth_) {
        laid_.clear();
        laidWidth_ = width;
    }
    auto found = laid_.find(line);
    if (found != laid_.end()) return found->second;
    Laid laid;
    const std::size_t start = lineStart(line);
    laid.layout = std::make_unique<QTextLayout>(
        QString::fromUtf8(lines_.text->data() + start, static_cast<qsizetype>(lineEnd(line) - start)), font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    laid.layout->setTextOption(option);
    // Keeps the shaped text after `endLayout`, which makes drawing the same line again cheaper.
    laid.layout->setCacheEnabled(true);
    laid.layout->beginLayout();
    qreal y = 0;
    for (QTextLine row = laid.layout->createLine(); row.isValid(); row = laid.layout->createLine()) {
        row.setLineWidth(width);
        row.setPosition(QPointF(0, y));
        y += row.height();
    }
    laid.layout->endLayout();
    // An empty line still takes up the height of one row.
    laid.height = std::max(y, QFontMetricsF(font()).height());
    return laid_.emplace(line, std::move(laid)).first->second;
}

// For changes that the width does not show, such as a new font or text. -1 can't equal a real
// width, which is at least 1.
void CodeTextView::forgetLayouts() {
    laid_.clear();
    laidWidth_ = -1;
}

int CodeTextView::rows(std::size_t line) const { return std::max(1, laidOut(line).layout->lineCount()); }

// One row on, across line borders; at the last row it returns the place it was given. `previous`
// mirrors it and has to lay out the line above to find its last row.
CodeTextView::Place CodeTextView::next(Place place) const {
    if (place.row + 1 < rows(place.line)) return {place.line, place.row + 1};
    if (place.line + 1 < lines_.starts.size()) return {place.line + 1, 0};
    return place;
}

CodeTextView::Place CodeTextView::previous(Place place) const {
    if (place.row > 0) return {place.line, place.row - 1};
    if (place.line > 0) return {place.line - 1, rows(place.line - 1) - 1};
    return place;
}

void CodeTextView::updateRange() {
    rangeStale_ = false;
    // From the end back, what fits in one viewport above the bottom inset; of the line that doesn't fit whole,
    // the rows from the first whose rest fits.
    qreal room = viewport()->height() - insetY;
    std::size_t line = lines_.starts.size();
    end_ = {};
    bool all = true;
    // Stops once a viewport is filled, so only lines near the end are laid out, however long the
    // text is.
    while (line > 0) {
        const Laid& laid = laidOut(line - 1);
        if (laid.height <= room) {
            room -= laid.height;
            --line;
            continue;
        }
        const QTextLayout& layout = *laid.layout;
        // Takes the first row from which the rest of the line fits. With five rows of 20 and room
        // for 50, the rests are 100, 80, 60 and 40, so row 3 is chosen.
        int row = 0;
        while (row + 1 < layout.lineCount() && laid.height - layout.lineAt(row).y() > room) ++row;
        end_ = {line - 1, row};
        all = false;
        break;
    }
    // The text fits below the top edge but not together with the top inset, so one row of
    // scrolling is allowed. In a viewport of 100 with insets of 10, a text of 85 leaves 5 and
    // scrolls; one of 75 leaves 15 and does not.
    if (all && room < insetY) end_ = next({});  // the top inset shows only at the very top
    // A wider viewport can leave the top line with fewer rows than before, so the row is pulled in
    // before the places are compared.
    top_.row = std::min(top_.row, rows(top_.line) - 1);
    if (end_ < top_) top_ = end_;
    QScrollBar* bar = verticalScrollBar();
    // `setRange` can move the value by itself, so the flag must already be up here.
    moving_ = true;
    bar->setPageStep(std::max(1, pageRows()));
    bar->setRange(0, static_cast<int>(std::min<std::size_t>(end_.line, INT_MAX)));
    bar->setValue(static_cast<int>(top_.line));
    moving_ = false;
}

// One row less than fits, so that a page step keeps a row of the old page in view: 100 high with
// rows of 20 gives 4.
int CodeTextView::pageRows() const {
    return std::max(1, static_cast<int>(viewport()->height() / QFontMetricsF(font()).height()) - 1);
}

// Relies on `end_` being up to date.
void CodeTextView::scrollTo(Place place) {
    top_ = std::min(place, end_);
    moving_ = true;
    verticalScrollBar()->setValue(static_cast<int>(top_.line));
    moving_ = false;
    // A move between rows of the same line leaves the bar's value as it was, and Qt then reports
    // nothing, so the repaint is asked for here.
    viewport()->update();
}

void CodeTextView::scrollRows(int count) {
    Place place = top_;
    for (; count > 0 && place < end_; --count) place = next(place);
    for (; count < 0 && place > Place{}; ++count) place = previous(place);
    scrollTo(place);
}

// The y of the top line's first row, negative when that row is scrolled out. With rows of 20 and
// `top_.row` 2 it is -40, which puts row 2 at the upper edge.
qreal CodeTextView::top() const {
    if (top_ == Place{}) return insetY;
    return top_.row == 0 ? 0 : -laidOut(top_.line).layout->lineAt(top_.row).y();
}

void CodeTextView::paintEvent(QPaintEvent* event) {
    if (rangeStale_) updateRange();
    // Drops the cache as a whole, before the loop below takes a reference into it.
    if (laid_.size() > keptLayouts) laid_.clear();
    QPainter painter(viewport());
    painter.setPen(palette().color(QPalette::Text));
    const auto [from, to] = selection();
    QTextLayout::FormatRange selected;
    selected.format.setBackground(palette().brush(QPalette::Highlight));
    selected.format.setForeground(palette().brush(QPalette::HighlightedText));
    const qreal bottom = event->rect().bottom() + 1;
    qreal y = top();
    for (std::size_t line = firstVisibleLine(); line < lines_.starts.size() && y < bottom; ++line) {
        const Laid& laid = laidOut(line);
        // Lines above the area to repaint are not drawn, but their heights still count for the y
        // of those below.
        if (y + laid.height > event->rect().top()) {
            QList<QTextLayout::FormatRange> selections;
            const std::size_t start = lineStart(line);
            const std::size_t end = lineEnd(line);
            if (from < to && from < end && to > start) {
                const std::string_view text(*lines_.text);
                // Cuts the selection to this line and counts it in the layout's units. For the
                // line "é=1" starting at byte 10 and a selection of 12 to 14, the range starts at
                // 1 and is 2 long.
                const std::size_t first = std::max(from, start);
                selected.start = utf16Length(text.substr(start, first - start));
                selected.length = utf16Length(text.substr(first, std::min(to, end) - first));
                selections.append(selected);
            }
            laid.layout->draw(&painter, QPointF(insetX, y), selections);
        }
        y += laid.height;
    }
}

void CodeTextView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // `laidOut` sees the new width by itself, but a change of height alone moves the end as well.
    updateRange();
}

void CodeTextView::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        // The width stays the same, so `laidOut` would go on using layouts made with the old font.
        forgetLayouts();
        rangeStale_ = true;
        viewport()->update();
    }
}

// Runs for every move of the bar. When the view made the move, `top_` is already set, and reading
// it back from the bar would lose the row within the line.
void CodeTextView::scrollContentsBy(int, int) {
    if (!moving_) {
        // The scroll bar moved by itself (dragged, clicked): it counts lines; its end is the end of the text.
        const auto value = static_cast<std::size_t>(std::max(0, verticalScrollBar()->value()));
        top_ = value >= end_.line ? end_ : Place{value, 0};
    }
    viewport()->update();
}

void CodeTextView::wheelEvent(QWheelEvent* event) {
    // A notch (120) scrolls the desktop's number of rows; a touchpad's smaller turns add up.
    const int unit = std::max(1, 120 / std::max(1, QApplication::wheelScrollLines()));
    wheel_ += event->angleDelta().y();
    const int steps = wheel_ / unit;
    wheel_ -= steps * unit;
    // A turn away from the user is positive and goes up, hence the minus.
    if (steps != 0) scrollRows(-steps);
    // Accepted even at either end, so the turn does not pass on to a scroll area around this view.
    event->accept();
}

std::size_t CodeTextView::positionAt(QPointF point) const {
    // Within the viewport only: a point above or below it stands for its top or bottom edge.
    point.setY(std::clamp<qreal>(point.y(), 0, std::max(0, viewport()->height() - 1)));
    qreal y = top();
    const std::size_t count = lines_.starts.size();
    for (std::size_t line = firstVisibleLine(); line < count; ++line) {
        const Laid& laid = laidOut(line);
        // The last line also takes the points below the text, as the last row of a line does in
        // the loop.
        if (point.y() < y + laid.height || line + 1 == count) {
            const qreal inside = point.y() - y;
            QTextLayout& layout = *laid.layout;
            for (int i = 0; i < layout.lineCount(); ++i) {
                const QTextLine row = layout.lineAt(i);
                if (inside < row.y() + row.height() || i + 1 == layout.lineCount())
                    return lineStart(line) +
                           utf8Length(QStringView(layout.text()).left(row.xToCursor(point.x() - insetX)));
            }
            return lineStart(line);
        }
        y += laid.height;
    }
    return lines_.text->size();
}

// Takes bytes in either order, since the cursor may lie before the anchor; `selection` puts them
// in order for readers. Offsets past the end are pulled back to it.
void CodeTextView::setSelection(std::size_t anchor, std::size_t cursor) {
    anchor = std::min(anchor, lines_.text->size());
    cursor = std::min(cursor, lines_.text->size());
    if (anchor == anchor_ && cursor == cursor_) return;
    anchor_ = anchor;
    cursor_ = cursor;
    viewport()->update();
}

std::pair<std::size_t, std::size_t> CodeTextView::selection() const {
    return {std::min(anchor_, cursor_), std::max(anchor_, cursor_)};
}

std::string CodeTextView::selectedText() const {
    const auto [from, to] = selection();
    return lines_.text->substr(from, to - from);
}

void CodeTextView::selectAll() { setSelection(0, lines_.text->size()); }

void CodeTextView::copy() const {
    // With nothing selected the clipboard keeps what it has.
    if (anchor_ == cursor_) return;
    if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setMimeData(plainText(selectedText()));
}

void CodeTextView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    const std::size_t at = positionAt(event->position());
    // With Shift the old anchor stays and the selection reaches to the click; otherwise both ends
    // meet there.
    setSelection(event->modifiers() & Qt::ShiftModifier ? anchor_ : at, at);
    selecting_ = true;
    dragPoint_ = event->position();
}

void CodeTextView::dragTo(QPointF point) {
    dragPoint_ = point;
    setSelection(anchor_, positionAt(point));
    const bool outside = point.y() < 0 || point.y() >= viewport()->height();
    // Started only when it is not running: restarting it at each mouse move would keep putting off
    // the next tick.
    if (outside && !autoScroll_.isActive()) autoScroll_.start(50, this);
    if (!outside) autoScroll_.stop();
}

void CodeTextView::mouseMoveEvent(QMouseEvent* event) {
    if (selecting_ && (event->buttons() & Qt::LeftButton)) dragTo(event->position());
}

void CodeTextView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !selecting_) return;
    selecting_ = false;
    autoScroll_.stop();
    QClipboard* clipboard = QGuiApplication::clipboard();
    // Platforms with a separate mouse selection, such as X11, get the text there on release; the
    // ordinary clipboard is not touched.
    if (clipboard && clipboard->supportsSelection() && anchor_ != cursor_)
        clipboard->setMimeData(plainText(selectedText()), QClipboard::Selection);
}

void CodeTextView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const std::size_t at = positionAt(event->position());
    const std::size_t start = lineStart(lineOf(at));
    // Words are looked for in this line alone, so a double click does not select across a line
    // break.
    const std::string_view bytes = std::string_view(*lines_.text).substr(start, lineEnd(lineOf(at)) - start);
    const QString text = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    const qsizetype inside = utf16Length(bytes.substr(0, at - start));
    QTextBoundaryFinder words(QTextBoundaryFinder::Word, text);
    words.setPosition(inside);
    // At the start of a word, stepping back would pick up what lies before it. In "let foo", both
    // 4 and 5 give 4 as the start and 7 as the end.
    qsizetype from = words.isAtBoundary() && (words.boundaryReasons() & QTextBoundaryFinder::StartOfItem)
                         ? inside
                         : words.toPreviousBoundary();
    // The search backwards may have moved the finder, so it is set again before looking forwards.
    words.setPosition(inside);
    qsizetype to = words.toNextBoundary();
    if (from < 0) from = 0;
    if (to < 0) to = text.size();
    setSelection(start + utf8Length(QStringView(text).left(from)), start + utf8Length(QStringView(text).left(to)));
}

void CodeTextView::timerEvent(QTimerEvent* event) {
    if (event->timerId() != autoScroll_.timerId()) {
        QAbstractScrollArea::timerEvent(event);
        return;
    }
    // Goes on while the mouse is held still outside. `positionAt` holds the stored point to the
    // nearest edge, so each tick adds the row that just came into view.
    scrollRows(dragPoint_.y() < 0 ? -1 : 1);
    setSelection(anchor_, positionAt(dragPoint_));
}

bool CodeTextView::event(QEvent* event) {
    // Accepting the override makes Qt deliver the keys here as a key press, instead of firing a
    // shortcut of the window with the same keys.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->matches(QKeySequence::Copy) || key->matches(QKeySequence::SelectAll)) {
            event->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

void CodeTextView::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy)) {
        copy();
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
        return;
    }
    // Only Space looks at Shift. The keys below scroll and leave the selection alone.
    const bool back = event->modifiers() & Qt::ShiftModifier;
    switch (event->key()) {
        case Qt::Key_Up: scrollRows(-1); return;
        case Qt::Key_Down: scrollRows(1); return;
        case Qt::Key_PageUp: scrollRows(-pageRows()); return;
        case Qt::Key_PageDown: scrollRows(pageRows()); return;
        case Qt::Key_Space: scrollRows(back ? -pageRows() : pageRows()); return;
        case Qt::Key_Home: scrollTo({}); return;
        case Qt::Key_End: scrollTo(end_); return;
        default: QAbstractScrollArea::keyPressEvent(event);
    }
}

// `popup` returns at once, so the menu lives on the heap and deletes itself when it closes.
void CodeTextView::contextMenuEvent(QContextMenuEvent* event) {
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* copying = menu->addAction(QStringLiteral("Copy"), this, [this] { copy(); });
    copying->setEnabled(anchor_ != cursor_);
    menu->addAction(QStringLiteral("Select All"), this, [this] { selectAll(); });
    menu->popup(event->globalPos());
}

}  // namespace orvan
