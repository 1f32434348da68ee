/*
 * Collects the widgets that take Tab and either moves the focus among them or relinks them in the
 * window's focus chain. The chain is a ring through the whole window, so each walk stops when it
 * is back at its start. Relinking also covers hidden and disabled widgets, while moving the focus
 * passes over them.
 */
#include "ui/qt/TabChain.h"

#include <QWidget>

#include <algorithm>

namespace orvan::ui {

bool takesTab(const QWidget* widget) { return (widget->focusPolicy() & Qt::TabFocus) != 0; }

std::vector<QWidget*> tabStopsIn(QWidget* widget) {
    std::vector<QWidget*> stops;
    if (takesTab(widget)) stops.push_back(widget);
    for (QWidget* child : widget->findChildren<QWidget*>()) {
        if (takesTab(child)) stops.push_back(child);
    }
    return stops;
}

std::vector<QWidget*> reachableTabStopsIn(QWidget* box) {
    std::vector<QWidget*> stops;
    for (QWidget* w = box->nextInFocusChain(); w != nullptr && w != box; w = w->nextInFocusChain()) {
        // Visibility is asked relative to the box, so its stops count even while the box itself is
        // not shown.
        if (box->isAncestorOf(w) && takesTab(w) && w->isEnabled() && w->isVisibleTo(box)) stops.push_back(w);
    }
    return stops;
}

bool cycleTabStops(QWidget* box, bool next) {
    const std::vector<QWidget*> stops = reachableTabStopsIn(box);
    if (stops.empty()) return false;
    const auto n = static_cast<std::ptrdiff_t>(stops.size());
    // Equals n when the focus is elsewhere or nowhere.
    const auto at = std::find(stops.begin(), stops.end(), box->window()->focusWidget()) - stops.begin();
    // From outside the box, Tab comes to its first stop and Shift+Tab to its last.
    const std::ptrdiff_t to = at == n ? (next ? 0 : n - 1) : (at + (next ? 1 : n - 1)) % n;
    stops[static_cast<std::size_t>(to)]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

QWidget* tabStopBefore(QWidget* list) {
    for (QWidget* w = list->previousInFocusChain(); w != nullptr && w != list; w = w->previousInFocusChain()) {
        if (!list->isAncestorOf(w) && takesTab(w)) return w;
    }
    return nullptr;
}

void chainTabStops(QWidget* previous, const std::vector<QWidget*>& stops) {
    for (QWidget* stop : stops) {
        // Each call moves the stop to just behind the one before it, so the links must be made
        // front to back.
        if (previous != nullptr) QWidget::setTabOrder(previous, stop);
        previous = stop;
    }
}

void orderTabStops(QWidget* list, const std::vector<QWidget*>& rows) {
    std::vector<QWidget*> stops;
    for (QWidget* row : rows) {
        const std::vector<QWidget*> in = tabStopsIn(row);
        stops.insert(stops.end(), in.begin(), in.end());
    }
    if (!stops.empty()) chainTabStops(tabStopBefore(list), stops);
}

}  // namespace orvan::ui
