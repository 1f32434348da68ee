#include "windows/views/ViewParts.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace orvan {

void fillRounded(QPainter& painter, const QRectF& rect, double radius, const QColor& color) {
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    painter.fillPath(path, color);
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
