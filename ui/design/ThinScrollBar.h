#pragma once

class QAbstractScrollArea;

namespace orvan::ui {

// Gives the area a thin vertical scroll bar (6 wide, no arrows) in the palette's rule colour for the appearance
// the bar is painted in; the colour follows a change of appearance. Calling it again does no harm.
void applyThinScrollBar(QAbstractScrollArea* area);

}  // namespace orvan::ui
