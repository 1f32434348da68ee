#include "windows/views/ViewParts.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "ui/design/Accessibility.h"
#include "ui/design/PaletteQt.h"
#include "ui/qt/Symbols.h"

namespace orvan {

void fillRounded(QPainter& painter, const QRectF& rect, double radius, const QColor& color) {
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    painter.fillPath(path, color);
}

SymbolView::SymbolView(std::string_view symbol, double points, OrvanColor color, QSize size, QWidget* parent)
    : QWidget(parent), symbol_(symbol), points_(points), color_(color) {
    setFixedSize(size);
    ui::hideFromAccessibility(this);
}

void SymbolView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    ui::drawSymbol(painter, symbol_, QRectF(rect()), points_, ui::color(color_, this));
}

ColorFill::ColorFill(OrvanColor color, QWidget* parent) : QWidget(parent), color_(color) {
    ui::hideFromAccessibility(this);
}

void ColorFill::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), ui::color(color_, this));
}

ClickableView::ClickableView(std::function<void()> action, QWidget* parent)
    : QWidget(parent), action_(std::move(action)) {
    setAttribute(Qt::WA_Hover);
}

void ClickableView::enterEvent(QEnterEvent*) {
    hovered_ = true;
    update();
}

void ClickableView::leaveEvent(QEvent*) {
    hovered_ = false;
    update();
}

void ClickableView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && isEnabled() && rect().contains(event->position().toPoint())) click();
}

void ClickableView::click() {
    if (action_) action_();
}

}  // namespace orvan
