#include "ui/qt/TabChain.h"

#include <QWidget>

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

QWidget* tabStopBefore(QWidget* list) {
    for (QWidget* w = list->previousInFocusChain(); w != nullptr && w != list; w = w->previousInFocusChain()) {
        if (!list->isAncestorOf(w) && takesTab(w)) return w;
    }
    return nullptr;
}

void chainTabStops(QWidget* previous, const std::vector<QWidget*>& stops) {
    for (QWidget* stop : stops) {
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
