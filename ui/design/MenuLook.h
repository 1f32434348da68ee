#pragma once

#include <QPalette>

#include "ui/design/OrvanPalette.h"

class QMenu;
class QWidget;

namespace orvan::ui {

// The colours a menu is drawn in: the opaque panel colour behind the primary text, the accent behind the
// highlighted entry (white text on it), secondary text for entries that cannot be chosen.
QPalette menuPalette(Appearance appearance);

// The colours of a window Qt draws for the app (its file dialog): the app's background behind the primary
// text, its surface behind lists and fields, the accent behind what is selected.
QPalette windowPalette(Appearance appearance);

// Keeps a menu and its submenus in the app's colours for the appearance they open in: `anchor`'s (the view
// the menu belongs to), else the app's (chosen in the settings, else the system's). The appearance is read again each
// time a menu is shown, so a menu follows a change of appearance.
void followAppearance(QMenu* menu, const QWidget* anchor = nullptr);

}  // namespace orvan::ui
