#pragma once

class QAbstractScrollArea;

namespace orvan::ui {

// Gives the area a thin vertical scroll bar (6 wide, no arrows) in the palette's rule colour for the appearance
// the area is shown in. Call again when the appearance may have changed (on show).
void applyThinScrollBar(QAbstractScrollArea* area);

}  // namespace orvan::ui
