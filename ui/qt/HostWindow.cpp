/*
 * Lays one view edge to edge in a top-level window, sizes and centres that window only on its
 * first presentation, and paints the palette colour behind the view.
 */
#include "ui/qt/HostWindow.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

#include "ui/design/PaletteQt.h"

namespace orvan::ui {

Qt::WindowFlags floatingDialogFlags(bool aboveOtherWindows) {
    // CustomizeWindowHint turns off the default decorations, so only the title bar asked for here
    // remains.
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (aboveOtherWindows) flags |= Qt::WindowStaysOnTopHint;
    return flags;
}

HostWindow::HostWindow(QWidget* content, const QString& title, QWidget* parent)
    : QWidget(parent, Qt::Window), content_(content) {
    setWindowTitle(title);
    setAttribute(Qt::WA_DeleteOnClose, false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The layout reparents the view to this window, which from then on deletes it along with
    // itself.
    layout->addWidget(content);
}

void HostWindow::present() {
    if (!placed_) {
        // Sized first, since the centring below works from the frame's current size.
        adjustSize();
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            QRect frame = frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            move(frame.topLeft());
        }
        placed_ = true;
    }
    show();
    raise();
    activateWindow();
}

void HostWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), color(OrvanColor::panel, this));
}

}  // namespace orvan::ui
