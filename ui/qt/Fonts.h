#pragma once

#include <QFont>

namespace orvan::ui {

// The app's fonts. Sizes are logical pixels: font(11.5) is an 11.5 px font whatever the screen's DPI.
// The sans family is Inter (Debian's fonts-inter) so that the app looks the same on every machine; the
// monospaced family is DejaVu Sans Mono. A missing family falls back to the system's sans or monospace.
QFont font(double points, QFont::Weight weight = QFont::Normal);
QFont monoFont(double points, QFont::Weight weight = QFont::Normal);

// Makes font(13) the application's default font. Call once after the QApplication exists; logs once when
// the sans family is not installed.
void installAppFont();

}  // namespace orvan::ui
