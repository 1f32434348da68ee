#include "ui/design/Popover.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <utility>

#include "ui/design/PaletteQt.h"

namespace orvan::ui {

Popover::Popover(QWidget* anchor, QWidget* content, std::function<void()> closed)
    : QWidget(anchor, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint),
      anchor_(anchor),
      content_(content),
      closed_(std::move(closed)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoMouseReplay);  // a click on the anchor that closes the popover does not reopen it
    setAttribute(Qt::WA_DeleteOnClose);
    // No look of its own: the anchor is its parent, so it is drawn as the anchor is, also after that changes.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, static_cast<int>(arrowHeight), 0, 0);
    layout->addWidget(content);
    adjustSize();
}

void Popover::present() {
    adjustSize();
    const QPoint bottom = anchor_->mapToGlobal(QPoint(anchor_->width() / 2, anchor_->height()));
    move(bottom.x() - width() / 2, bottom.y());
    show();
}

void Popover::closeEvent(QCloseEvent* event) {
    if (closed_) std::exchange(closed_, nullptr)();
    QWidget::closeEvent(event);
}

void Popover::hideEvent(QHideEvent* event) {
    if (closed_) std::exchange(closed_, nullptr)();
    QWidget::hideEvent(event);
}

void Popover::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF body = QRectF(rect()).adjusted(0.5, arrowHeight + 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(body, cornerRadius, cornerRadius);
    QPainterPath arrow;
    const double cx = width() / 2.0;
    arrow.moveTo(cx - arrowHalfWidth, body.top() + 1);
    arrow.lineTo(cx, 0.5);
    arrow.lineTo(cx + arrowHalfWidth, body.top() + 1);
    arrow.closeSubpath();
    path = path.united(arrow);
    painter.setPen(QPen(color(OrvanColor::rule, this), 1));
    painter.setBrush(color(OrvanColor::panel, this));
    painter.drawPath(path);
}

}  // namespace orvan::ui
