/*
 * Implements the buttons' input handling, layout and painting. HoverButton keeps the hover flag
 * and turns Return into a click; OrvanButton and OrvanPlainButton paint on top of it. OrvanButton
 * lays its content out as one centred row, and sizeHint, fittedLabel, contentLeft, placeKeyHint
 * and paintEvent all measure that row from the same widths, so a change to one part's width or
 * spacing has to reach each of them. The key hint is a child widget placed by geometry, while the
 * rest of the row is painted.
 */
#include "ui/design/OrvanButton.h"

#include <QEnterEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

#include "ui/design/FocusRing.h"
#include "ui/design/Indicators.h"
#include "ui/design/Painting.h"
#include "ui/design/PaletteQt.h"
#include "ui/qt/Fonts.h"
#include "ui/qt/Symbols.h"

namespace orvan::ui {
namespace {

QPainterPath roundedRect(const QRectF& rect, double radius) {
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

}  // namespace

HoverButton::HoverButton(double focusRadius, QWidget* parent) : QPushButton(parent) {
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::TabFocus);  // keyboard focus only: a click does not move focus
    FocusRing::follow(this, focusRadius);
}

namespace {

// Return or Enter alone (Enter is on the keypad). A dialog's buttons that default take it themselves.
bool pressesButton(const QKeyEvent& key) {
    // The keypad's Enter carries KeypadModifier, so that bit is masked out before the test;
    // Ctrl+Return still fails it.
    return (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) &&
           (key.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

}  // namespace

bool HoverButton::event(QEvent* event) {
    // Qt asks the focused widget with ShortcutOverride before it fires a shortcut. Accepting makes
    // the key arrive as an ordinary key press, which keyPressEvent turns into a click; otherwise a
    // Return shortcut of the window would take it first.
    if (event->type() == QEvent::ShortcutOverride && !autoDefault() && pressesButton(*static_cast<QKeyEvent*>(event))) {
        event->accept();
        return true;
    }
    return QPushButton::event(event);
}

void HoverButton::keyPressEvent(QKeyEvent* event) {
    // A held key clicks once: its repeats fall through to QPushButton.
    if (!autoDefault() && pressesButton(*event) && !event->isAutoRepeat()) {
        click();
        return;
    }
    QPushButton::keyPressEvent(event);
}

void HoverButton::enterEvent(QEnterEvent* event) {
    hover_ = true;
    update();
    QPushButton::enterEvent(event);
}

void HoverButton::leaveEvent(QEvent* event) {
    hover_ = false;
    update();
    QPushButton::leaveEvent(event);
}

OrvanButton::OrvanButton(const QString& text, OrvanButtonStyle style, QWidget* parent)
    : OrvanButton(text, std::string(), std::move(style), parent) {}

OrvanButton::OrvanButton(const QString& text, std::string symbol, OrvanButtonStyle style, QWidget* parent)
    : HoverButton(OrvanButtonStyle::cornerRadius, parent), style_(std::move(style)), symbol_(std::move(symbol)) {
    setText(text);
    applyStyle();
}

void OrvanButton::setSymbol(std::string symbol) {
    if (symbol == symbol_) return;
    symbol_ = std::move(symbol);
    updateGeometry();
    update();
}

double OrvanButton::symbolRoom() const {
    return symbol_.empty() ? 0 : symbolBoxSize(style_.fontSize) + OrvanButtonStyle::spacing;
}

// Replaces the hint outright: the old child is deleted and a new one made. The filled look is
// chosen here from the current kind.
void OrvanButton::setKeyHint(const QString& keys) {
    if (keyHint_) {
        delete keyHint_;
        keyHint_ = nullptr;
    }
    if (!keys.isEmpty()) {
        const bool filled = style_.kind == OrvanButtonKind::primary || style_.kind == OrvanButtonKind::record ||
                            style_.kind == OrvanButtonKind::danger;
        keyHint_ = new Kbd(keys, filled, this);
        // Clicks on the hint go through to the button beneath it.
        keyHint_->setAttribute(Qt::WA_TransparentForMouseEvents);
        keyHint_->resize(keyHint_->sizeHint());
        // A child added to a parent that is already visible stays hidden until shown.
        keyHint_->show();
    }
    updateGeometry();
    placeKeyHint();
    update();
}

double OrvanButton::keyHintRoom() const {
    return keyHint_ ? OrvanButtonStyle::spacing + keyHint_->sizeHint().width() : 0;
}

// The label cut with an ellipsis to what the other parts leave. A record button 100 wide without
// symbol or hint leaves 100 - 20 - 14 = 66; in a very narrow button the room stops at 0 instead of
// going negative.
QString OrvanButton::fittedLabel() const {
    const double dot = style_.showsRecordDot() ? OrvanButtonStyle::recordDotSize + OrvanButtonStyle::spacing : 0;
    const double room =
        std::max(0.0, width() - 2 * OrvanButtonStyle::horizontalPadding - dot - symbolRoom() - keyHintRoom());
    return QFontMetricsF(font()).elidedText(text(), Qt::ElideRight, room);
}

// Expects the label as fittedLabel returns it: the full text could be wider than the button and
// push the left edge below 0.
double OrvanButton::contentLeft(const QString& label) const {
    const double dot = style_.showsRecordDot() ? OrvanButtonStyle::recordDotSize + OrvanButtonStyle::spacing : 0;
    const double content = dot + symbolRoom() + QFontMetricsF(font()).horizontalAdvance(label) + keyHintRoom();
    return width() / 2.0 - content / 2;
}

// Puts the hint after the label, at the place paintEvent leaves free. For a record button 100 wide
// with a 40-wide label and a 20-wide hint, the content is 14 + 40 + 26 = 80, so it starts at 10;
// the hint goes to 10 + 14 + 40 + 6 = 70 and ends at 90, the right padding's edge.
void OrvanButton::placeKeyHint() {
    if (!keyHint_) return;
    const QString label = fittedLabel();
    const double dot = style_.showsRecordDot() ? OrvanButtonStyle::recordDotSize + OrvanButtonStyle::spacing : 0;
    const double x = contentLeft(label) + dot + symbolRoom() + QFontMetricsF(font()).horizontalAdvance(label) +
                     OrvanButtonStyle::spacing;
    const QSize hint = keyHint_->sizeHint();
    keyHint_->setGeometry(static_cast<int>(std::lround(x)), (height() - hint.height()) / 2, hint.width(),
                          hint.height());
}

void OrvanButton::resizeEvent(QResizeEvent* event) {
    HoverButton::resizeEvent(event);
    placeKeyHint();
}

void OrvanButton::setButtonStyle(const OrvanButtonStyle& style) {
    style_ = style;
    applyStyle();
}

void OrvanButton::applyStyle() {
    // The font comes before updateGeometry because sizeHint measures the label with font().
    setFont(ui::font(style_.fontSize, QFont::Medium));
    const int height = static_cast<int>(std::lround(style_.height));
    setFixedHeight(height);
    setSizePolicy(style_.fill ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
    updateGeometry();
    update();
}

QSize OrvanButton::sizeHint() const {
    const QFontMetricsF metrics(font());
    double width =
        2 * OrvanButtonStyle::horizontalPadding + metrics.horizontalAdvance(text()) + symbolRoom() + keyHintRoom();
    if (style_.showsRecordDot()) width += OrvanButtonStyle::recordDotSize + OrvanButtonStyle::spacing;
    // Rounded up, so that a fraction of a pixel lost from the width does not elide the label.
    return {static_cast<int>(std::ceil(width)), static_cast<int>(std::lround(style_.height))};
}

// The same as the preferred size, which asks layouts not to squeeze the label into an ellipsis.
QSize OrvanButton::minimumSizeHint() const { return sizeHint(); }

bool OrvanButton::hitButton(const QPoint& pos) const {
    // Tests the pixel's centre. The corner pixel (0, 0) becomes (0.5, 0.5), about 10.6 from the
    // corner circle's centre at (8, 8), so it lies outside the radius of 8 and does not count.
    return roundedRect(QRectF(rect()), OrvanButtonStyle::cornerRadius).contains(QPointF(pos) + QPointF(0.5, 0.5));
}

void OrvanButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(OrvanButtonStyle::opacity(isEnabled(), isDown()));
    const OrvanButtonStyle::Colors colors = style_.colors(isHovered());
    const double radius = OrvanButtonStyle::cornerRadius;

    const QRectF box(rect());
    paintBox(painter, box,
             {.fill = color(colors.background, this),
              .line = color(colors.border, this),
              .radius = radius,
              .lineInside = true});

    // The content, centred: the record dot, the symbol, the label on one line, then the key hint (a child).
    const QFontMetricsF metrics(font());
    const double dot = style_.showsRecordDot() ? OrvanButtonStyle::recordDotSize + OrvanButtonStyle::spacing : 0;
    const double symbol = symbolRoom();
    const QString label = fittedLabel();
    // Runs along the row: each part is drawn at x and then moves it on by its width and spacing.
    double x = contentLeft(label);
    if (style_.showsRecordDot()) {
        const double d = OrvanButtonStyle::recordDotSize;
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawEllipse(QRectF(x, box.center().y() - d / 2, d, d));
        x += dot;
    }
    const QColor labelColor = color(colors.label, this);
    if (!symbol_.empty()) {
        const double side = symbolBoxSize(style_.fontSize);
        drawSymbol(painter, symbol_, QRectF(x, box.center().y() - side / 2, side, side), style_.fontSize, labelColor);
        x += symbol;
    }
    painter.setPen(labelColor);
    painter.setFont(font());
    // drawText with a point takes the text's baseline, not its top.
    painter.drawText(QPointF(x, centredBaseline(metrics, box.center().y())), label);
}

OrvanPlainButton::OrvanPlainButton(double radius, QWidget* parent) : HoverButton(radius, parent) {}

// Draws nothing by default; subclasses override it.
void OrvanPlainButton::paintLook(QPainter&) {}

void OrvanPlainButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Set before paintLook, so a subclass's drawing is dimmed without handling the states itself.
    painter.setOpacity(OrvanPlainButtonStyle::opacity(isEnabled(), isDown()));
    paintLook(painter);
}

}  // namespace orvan::ui
