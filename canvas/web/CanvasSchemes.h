#pragma once

// The two private URL schemes of the canvas web views. Registered once, before the QApplication is made.

namespace orvan {

void registerCanvasSchemes();

}  // namespace orvan
