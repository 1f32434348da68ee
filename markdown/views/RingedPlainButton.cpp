/*
 * Draws a symbol and a title on one line and tracks whether focus arrived by the keyboard.
 * sizeHint() and paintEvent() lay the label out from the same constants, so a change to padding,
 * gap or font size must reach both. The focus events set keyboardFocus_, ringShown() combines it
 * with the live focus, and paintRing() draws nothing unless that holds. Colours are resolved at
 * each paint.
 */
#include "markdown/views/RingedPlainButton.h"

#include <QFocusEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

#include "ui/design/Painting.h"
#include "ui/design/PaletteQt.h"
#include "ui/qt/Fonts.h"
#include "ui/qt/Symbols.h"

namespace orvan {

namespace {
constexpr double fontSize = 12;
constexpr double horizontalPadding = 8;
constexpr double buttonHeight = 24;
constexpr double symbolGap = 4;
}  // namespace

double RingedPlainButtonStyle::opacity(const Look& look) {
    // Disabled wins over pressed: a disabled button is drawn at 0.5 even if pressed is set too.
    if (!look.enabled) return 0.5;
    return look.pressed ? 0.75 : 1.0;
}

RingedPlainButton::RingedPlainButton(RingedPlainButtonStyle style, MarkdownColor content, QWidget* parent)
    : QAbstractButton(parent), style_(style), content_(content) {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::ArrowCursor);
    setFixedHeight(static_cast<int>(buttonHeight));
}

void RingedPlainButton::setLabel(std::string symbol, const QString& title) {
    symbol_ = std::move(symbol);
    setText(title);
    setAccessibleName(title);
    updateGeometry();
    update();
}

RingedPlainButtonStyle::Look RingedPlainButton::look() const { return {isDown(), isEnabled(), ringShown()}; }

bool RingedPlainButton::ringShown() const { return keyboardFocus_ && hasFocus(); }

QSize RingedPlainButton::sizeHint() const {
    const QFontMetricsF metrics(ui::font(fontSize));
    const double width =
        horizontalPadding * 2 + ui::symbolBoxSize(fontSize) + symbolGap + metrics.horizontalAdvance(text());
    // Rounds up so that the title is not cut: a width of 74.3 gives 75.
    return {static_cast<int>(std::ceil(width)), static_cast<int>(buttonHeight)};
}

void RingedPlainButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(RingedPlainButtonStyle::opacity(look()));
    const QColor color = ui::toQColor(content_.resolve(ui::appearanceOf(this)));
    const double box = ui::symbolBoxSize(fontSize);
    const QRectF symbolRect(horizontalPadding, (buttonHeight - box) / 2, box, box);
    ui::drawSymbol(painter, symbol_, symbolRect, fontSize, color);
    painter.setFont(ui::font(fontSize));
    painter.setPen(color);
    const QRectF textRect(symbolRect.right() + symbolGap, 0, width() - symbolRect.right() - symbolGap, buttonHeight);
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, text());
}

void RingedPlainButton::paintRing(QPainter& painter, const QWidget* host) const {
    if (!ringShown()) return;
    // `host` must be an ancestor, as mapTo() demands. A 100 by 24 button at (10, 10) in it gets a
    // ring box of 110 by 34 at (5, 5).
    const QPointF origin = mapTo(host, QPoint(0, 0));
    const QRectF outer = QRectF(origin, QSizeF(size()))
                             .adjusted(-style_.ringOutset, -style_.ringOutset, style_.ringOutset, style_.ringOutset);
    ui::paintBox(painter, outer,
                 {.line = ui::toQColor(style_.ring.resolve(ui::appearanceOf(this))),
                  .radius = style_.ringRadius,
                  .lineInside = true,
                  .lineWidth = style_.ringWidth});
}

void RingedPlainButton::focusInEvent(QFocusEvent* event) {
    QAbstractButton::focusInEvent(event);
    const Qt::FocusReason reason = event->reason();
    // A mouse click brings another reason and leaves the ring off. OtherFocusReason is what
    // setFocus() passes by default, so focus given by code shows the ring.
    keyboardFocus_ = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
                     reason == Qt::ShortcutFocusReason || reason == Qt::OtherFocusReason;
    if (parentWidget() != nullptr) parentWidget()->update();  // the widget that paints the ring
}

void RingedPlainButton::focusOutEvent(QFocusEvent* event) {
    QAbstractButton::focusOutEvent(event);
    keyboardFocus_ = false;
    if (parentWidget() != nullptr) parentWidget()->update();
}

}  // namespace orvan
