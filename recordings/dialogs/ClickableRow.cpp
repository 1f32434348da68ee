/*
 * Runs the stored action when the left button is released inside the row; releasing after a drag
 * outside does nothing.
 */
#include "recordings/dialogs/ClickableRow.h"

#include <QMouseEvent>

#include <utility>

namespace orvan {

ClickableRow::ClickableRow(std::function<void()> action) : action_(std::move(action)) {
    setCursor(Qt::PointingHandCursor);
}

void ClickableRow::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) action_();
}

}  // namespace orvan
