#pragma once

#include <QString>

class QWidget;

namespace orvan::ui {

// The window flags of a confirmation's panel: a dialog window with a frame to move it by and no window buttons
// (no minimise, maximise or close: it ends through its own buttons and Escape).
Qt::WindowFlags modalPanelFlags();

// Makes `panel`, a top-level widget not shown yet, the modal panel of a confirmation as far as the desktop lets
// an application say so: a dialog window (modalPanelFlags) transient for `over`'s window and modal to it, or to
// the whole app without one; on X11 framed by the window manager with its border but no title bar, so that no
// title text shows (`title` still names the window to task lists and screen readers); and moved by dragging
// its background, where no control takes the press.
void makeModalPanel(QWidget& panel, QWidget* over, const QString& title);

}  // namespace orvan::ui
