#pragma once

// The two private URL schemes of the canvas web views, registered when the web engine is loaded. A program that
// makes its QApplication for web views from the start (the web views' tests) loads the engine first with this.

namespace orvan {

void registerCanvasSchemes();

}  // namespace orvan
