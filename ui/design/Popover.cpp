/*
 * Shows a content widget in a popup window with an arrow towards its anchor. present() measures
 * the popover, has place() choose the side and position, and keeps the result in placement_, from
 * which paintEvent() draws the outline. Closing and hiding share one callback, which is emptied on
 * first use.
 */
#include "ui/design/Popover.h"

#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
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

Popover::Placement Popover::place(const QRect& anchor, const QSize& size, const QRect& screen) {
    Placement placement;
    const int below = screen.bottom() + 1 - (anchor.bottom() + 1);
    const int over = anchor.top() - screen.top();
    // With an anchor from y 700 to 719 on a screen 800 high, 80 pixels remain below and 700 above,
    // so a popover 150 high goes above, at y 550.
    placement.above = size.height() > below && (size.height() <= over || over > below);
    const int middle = anchor.left() + anchor.width() / 2;
    int x = middle - size.width() / 2;
    // The left limit is applied last, so a popover wider than the screen starts at its left edge.
    x = std::min(x, screen.right() + 1 - size.width());
    x = std::max(x, screen.left());
    int y = placement.above ? anchor.top() - size.height() : anchor.bottom() + 1;
    y = std::min(y, screen.bottom() + 1 - size.height());
    y = std::max(y, screen.top());
    placement.topLeft = QPoint(x, y);
    const int edge = static_cast<int>(cornerRadius + arrowHalfWidth);
    // Keeps the arrow clear of the rounded corners: at width 200 the tip stays within 19 to 181.
    // Half the width bounds both limits, so they cannot cross in a narrow popover, whose arrow is
    // then centred.
    placement.arrowX =
        std::clamp(middle - x, std::min(edge, size.width() / 2), std::max(size.width() - edge, size.width() / 2));
    return placement;
}

void Popover::present() {
    adjustSize();
    const QRect anchor(anchor_->mapToGlobal(QPoint(0, 0)), anchor_->size());
    QScreen* screen = anchor_->screen();
    const QRect area = screen != nullptr ? screen->availableGeometry()
                                         : QRect(anchor.topLeft() - QPoint(4096, 4096), QSize(8192, 8192));
    placement_ = place(anchor, size(), area);
    const int arrow = static_cast<int>(arrowHeight);
    // The arrow's margin may change sides but the sum stays the same, so the size given to place()
    // still holds.
    layout()->setContentsMargins(0, placement_.above ? 0 : arrow, 0, placement_.above ? arrow : 0);
    move(placement_.topLeft);
    show();
}

void Popover::closeEvent(QCloseEvent* event) {
    // Emptied before it is called, so the hide event that follows a close does not call it again.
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
    const bool above = placement_.above;
    const QRectF body =
        QRectF(rect()).adjusted(0.5, above ? 0.5 : arrowHeight + 0.5, -0.5, above ? -arrowHeight - 0.5 : -0.5);
    QPainterPath path;
    path.addRoundedRect(body, cornerRadius, cornerRadius);
    QPainterPath arrow;
    const double cx = placement_.arrowX > 0 ? placement_.arrowX : width() / 2.0;
    // Reaches one pixel into the body so that the united outline has no line between the two.
    const double base = above ? body.bottom() - 1 : body.top() + 1;
    arrow.moveTo(cx - arrowHalfWidth, base);
    arrow.lineTo(cx, above ? height() - 0.5 : 0.5);
    arrow.lineTo(cx + arrowHalfWidth, base);
    arrow.closeSubpath();
    path = path.united(arrow);
    painter.setPen(QPen(color(OrvanColor::rule, this), 1));
    painter.setBrush(color(OrvanColor::panel, this));
    painter.drawPath(path);
}

}  // namespace orvan::ui
