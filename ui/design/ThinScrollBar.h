#pragma once

class QAbstractScrollArea;

namespace orvan::ui {

// Gives the area thin scroll bars (6 wide, or 6 high, no arrows) in the palette's rule colour for the appearance
// the bar is painted in; the colour follows a change of appearance. Calling it again does no harm.
void applyThinScrollBar(QAbstractScrollArea* area);

}  // namespace orvan::ui
