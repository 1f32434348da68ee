#pragma once

class QAbstractScrollArea;
class QScrollArea;
class QWidget;

namespace orvan::ui {

// Gives the area thin scroll bars (6 wide, or 6 high, no arrows) in the palette's rule colour for the appearance
// the bar is painted in; the colour follows a change of appearance. Calling it again does no harm.
void applyThinScrollBar(QAbstractScrollArea* area);

// A vertical scroll area over `content` that draws nothing of its own (no frame, no fill: what lies under it
// shows through), with the thin scroll bar, no horizontal one, and no Tab stop of its own.
QScrollArea* plainScrollArea(QWidget* content, QWidget* parent);

}  // namespace orvan::ui
