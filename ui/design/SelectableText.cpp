/*
 * Draws wrapped text in one colour and lets mouse and keyboard select and copy it. Measuring,
 * painting and hit testing share one text layout that is wrapped again whenever a different width
 * is asked for, so each of them asks for its own width first. Measured heights and the picture
 * last painted are cached beside it, and a change of text or font drops all three together. Mouse,
 * keys and loss of focus change the selection through one clamping method, which also schedules
 * the repaint.
 */
#include "ui/design/SelectableText.h"

#include <QClipboard>
#include <QEvent>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

#include "ui/design/PaletteQt.h"

namespace orvan::ui {

namespace {

// Line feeds break lines in the layout as they do on screen; the text keeps its own length, so positions match.
QString forLayout(QString text) {
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    return text;
}

}  // namespace

SelectableText::SelectableText(const QString& text, const QFont& font, ColorRef color, double lineSpacing,
                               QWidget* parent)
    : QWidget(parent), text_(text), color_(color), lineSpacing_(lineSpacing) {
    setFont(font);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // A click gives focus, Tab does not; without focus the copy and select-all keys would not
    // reach keyPressEvent.
    setFocusPolicy(Qt::ClickFocus);
    setCursor(Qt::IBeamCursor);
    setAccessibleName(text);
}

// Defined here, where QTextLayout is a complete type; the header only declares it, and the
// unique_ptr needs the full type to delete it.
SelectableText::~SelectableText() = default;

// None of these caches records the text or font it was made from: heights_ is keyed by width
// alone, and painted_ is checked only for size, ratio and ink. Without this call, new text in a
// widget of the same size would still show the old picture.
void SelectableText::forget() {
    layout_.reset();
    laidOutWidth_ = -1;
    heights_.clear();
    painted_ = QPixmap();
}

void SelectableText::setText(const QString& text) {
    // Equal text returns early, so the selection and the caches survive.
    if (text == text_) return;
    text_ = text;
    anchor_ = position_ = 0;
    forget();
    setAccessibleName(text);
    updateGeometry();
    update();
}

void SelectableText::setColor(ColorRef color) {
    if (color == color_) return;
    color_ = color;
    // No cache needs dropping: paintEvent compares the ink with paintedInk_, and neither the
    // layout nor the heights depend on colour.
    update();
}

void SelectableText::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) {
        forget();
        updateGeometry();
    }
    QWidget::changeEvent(event);
}

double SelectableText::pitch() const { return QFontMetricsF(font()).lineSpacing() + lineSpacing_; }

// The reference is to the one shared layout, so its lines hold only until a call with another
// width wraps it again. Changing the width reuses the QTextLayout and repeats just the line
// breaking.
QTextLayout& SelectableText::laidOut(double width) const {
    if (layout_ && laidOutWidth_ == width) return *layout_;
    if (!layout_) {
        layout_ = std::make_unique<QTextLayout>(forLayout(text_), font());
        QTextOption option(Qt::AlignLeft);
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout_->setTextOption(option);
        layout_->setCacheEnabled(true);
    }
    const double step = pitch();
    layout_->beginLayout();
    double y = 0;
    for (;;) {
        QTextLine line = layout_->createLine();
        if (!line.isValid()) break;
        // A width of zero or less is raised to 1, so a collapsed widget still gets lines.
        line.setLineWidth(std::max(width, 1.0));
        line.setPosition(QPointF(0, y));
        y += step;
    }
    layout_->endLayout();
    laidOutWidth_ = width;
    return *layout_;
}

int SelectableText::measured(int width) const {
    for (const auto& [w, h] : heights_)
        if (w == width) return h;
    const int lines = std::max(1, laidOut(width).lineCount());
    // The extra room goes between lines, not after the last: 3 lines with a font spacing of 16 and
    // 4 extra give 3 * 20 - 4 = 56.
    const int height = static_cast<int>(std::ceil(lines * pitch() - lineSpacing_));
    // At most four widths are kept; the one measured earliest goes first.
    if (heights_.size() >= 4) heights_.erase(heights_.begin());
    heights_.emplace_back(width, height);
    return height;
}

int SelectableText::lineCount() const { return laidOut(width()).lineCount(); }

std::vector<double> SelectableText::lineTops() const {
    const QTextLayout& layout = laidOut(width());
    std::vector<double> tops;
    for (int i = 0; i < layout.lineCount(); ++i) tops.push_back(layout.lineAt(i).y());
    return tops;
}

QSize SelectableText::sizeHint() const {
    // One line: the real height comes from heightForWidth once the width is known.
    return {280, static_cast<int>(std::ceil(QFontMetricsF(font()).lineSpacing()))};
}

// A minimum width of 0 lets a layout squeeze the text to any width and wrap it.
QSize SelectableText::minimumSizeHint() const { return {0, sizeHint().height()}; }

int SelectableText::heightForWidth(int width) const { return measured(std::max(width, 1)); }

void SelectableText::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QColor ink = color(color_, this);
    // With a selection the text is drawn directly and painted_ is left alone, so the plain picture
    // can be used again once the selection is gone.
    if (hasSelection()) {
        painter.setPen(ink);
        QTextLayout::FormatRange range;
        range.start = std::min(anchor_, position_);
        range.length = std::abs(position_ - anchor_);
        range.format.setBackground(color(OrvanColor::selection, this));
        laidOut(width()).draw(&painter, QPointF(0, 0), {range});
        return;
    }
    const double ratio = devicePixelRatioF();
    // The picture is sized in device pixels, rounded up so the edge is not cut: 101 points at a
    // ratio of 1.5 need 152 pixels.
    const QSize pixels(static_cast<int>(std::ceil(width() * ratio)), static_cast<int>(std::ceil(height() * ratio)));
    if (painted_.size() != pixels || painted_.devicePixelRatio() != ratio || paintedInk_ != ink.rgba()) {
        painted_ = QPixmap();
        if (pixels.isEmpty()) return;
        QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        {
            // The inner scope ends this painter before the image is moved into the pixmap.
            QPainter onto(&image);
            onto.setPen(ink);
            laidOut(width()).draw(&onto, QPointF(0, 0));
        }
        painted_ = QPixmap::fromImage(std::move(image));
        paintedInk_ = ink.rgba();
    }
    painter.drawPixmap(0, 0, painted_);
}

void SelectableText::select(int anchor, int position) {
    const int size = static_cast<int>(text_.size());
    anchor_ = std::clamp(anchor, 0, size);
    position_ = std::clamp(position, 0, size);
    update();
}

QString SelectableText::selectedText() const {
    return text_.mid(std::min(anchor_, position_), std::abs(position_ - anchor_));
}

// Takes the last line whose top is at or above the point: with tops 0, 20 and 40, y = 25 gives the
// second line. Points above the text fall to the first line and points below it to the last, so a
// drag may leave the widget.
int SelectableText::positionAt(const QPointF& point) const {
    const QTextLayout& layout = laidOut(width());
    if (layout.lineCount() == 0) return 0;
    int index = 0;
    while (index + 1 < layout.lineCount() && point.y() >= layout.lineAt(index + 1).y()) ++index;
    return layout.lineAt(index).xToCursor(point.x());
}

void SelectableText::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const int at = positionAt(event->position());
    // With Shift the old anchor stays and only the moving end jumps to the click.
    select((event->modifiers() & Qt::ShiftModifier) ? anchor_ : at, at);
}

void SelectableText::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton)) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    select(anchor_, positionAt(event->position()));
}

void SelectableText::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    const int at = positionAt(event->position());
    QTextBoundaryFinder words(QTextBoundaryFinder::Word, text_);
    words.setPosition(at);
    int start = at;
    // A position already at the start of a word keeps it; stepping back from there would take in
    // what precedes the word. In "hello world", position 8 goes back to 6 and position 6 stays.
    if (!words.isAtBoundary() || !(words.boundaryReasons() & QTextBoundaryFinder::StartOfItem))
        start = words.toPreviousBoundary();
    // The search backwards may have moved the finder, so it is put back before looking for the
    // end.
    words.setPosition(at);
    int end = words.toNextBoundary();
    // The finder returns -1 when there is no boundary further on; the ends of the text stand in
    // for it.
    select(start < 0 ? 0 : start, end < 0 ? static_cast<int>(text_.size()) : end);
}

bool SelectableText::event(QEvent* event) {
    // A selection is copied by this text, before any Ctrl+C of its window (a page's Copy) fires.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Accepting only claims the key, which Qt then delivers to keyPressEvent, so the
        // conditions in both places must agree. Copy without a selection is not claimed and stays
        // free for the window's shortcut.
        if ((key->matches(QKeySequence::Copy) && hasSelection()) || key->matches(QKeySequence::SelectAll)) {
            event->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

void SelectableText::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy) && hasSelection()) {
        QGuiApplication::clipboard()->setText(selectedText());
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        select(0, static_cast<int>(text_.size()));
        return;
    }
    QWidget::keyPressEvent(event);
}

void SelectableText::focusOutEvent(QFocusEvent* event) {
    // A menu opened over the text keeps the selection; focus going elsewhere lets it go.
    if (event->reason() != Qt::PopupFocusReason && hasSelection()) select(position_, position_);
    QWidget::focusOutEvent(event);
}

}  // namespace orvan::ui
