#pragma once

#include <vector>

class QWidget;

namespace orvan::ui {

// Whether Tab may stop at the widget by its focus policy (Qt itself passes over hidden and disabled ones).
bool takesTab(const QWidget* widget);

// The widget and what it holds that Tab may stop at: the widget first, then its descendants in the order made.
std::vector<QWidget*> tabStopsIn(QWidget* widget);

// The widgets inside `box` that Tab reaches now (shown and enabled), in the window's focus chain order.
std::vector<QWidget*> reachableTabStopsIn(QWidget* box);

// Moves the focus to the next (or previous) of `box`'s reachable Tab stops after the focused one, round from the
// last to the first: Tab never leaves the box. False when the box has none.
bool cycleTabStops(QWidget* box, bool next);

// The last widget before `list` in the window's focus chain that takes Tab and is not inside `list`; none when
// there is none.
QWidget* tabStopBefore(QWidget* list);

// Links `stops` into the window's focus chain one after another, right after `previous` (with none, after the
// first of them where it stands).
void chainTabStops(QWidget* previous, const std::vector<QWidget*>& stops);

// Puts what takes Tab in `rows` into the window's focus chain in the rows' order, after tabStopBefore(list): Tab
// goes from what is before the list through its rows and on to what follows it. A widget joins the end of its
// window's chain when it is made, so a list that makes rows after its window was built calls this (or orders the
// rows it placed the same way) once they are in place.
void orderTabStops(QWidget* list, const std::vector<QWidget*>& rows);

}  // namespace orvan::ui
