#include "recordings/dialogs/OverlayDialog.h"

#include <QEvent>
#include <QVBoxLayout>

namespace orvan {

OverlayDialog::OverlayDialog(QWidget* parent) : QWidget(parent), column_(new QVBoxLayout(this)) {
    column_->setContentsMargins(0, 0, 0, 0);
}

bool OverlayDialog::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    // The content's layout changed: no layout above takes the dialog to its new size, so it takes it itself.
    if (event->type() == QEvent::LayoutRequest && !isWindow()) {
        const QRect before = geometry();
        adjustSize();
        if (size() != before.size()) move(before.center() - rect().center());
    }
    return handled;
}

}  // namespace orvan
