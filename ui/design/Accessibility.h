#pragma once

class QWidget;

namespace orvan::ui {

// Leaves a widget out of what assistive technologies read (decorations: the focus ring, dividers).
void hideFromAccessibility(QWidget* widget);
bool isHiddenFromAccessibility(const QWidget* widget);

// Installs the design system's accessibility factory once (switches read as toggles, hidden widgets as
// invisible). Called by the widgets that need it.
void installAccessibility();

}  // namespace orvan::ui

namespace orvan::ui {
// Makes a checkable button read as an ordinary toggle (a check box) with its accessible name and value.
void markAccessibleToggle(QWidget* widget);
}  // namespace orvan::ui
