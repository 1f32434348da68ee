#pragma once

#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <vector>

namespace orvan::testing {

// What is wrong with how the shown ones of `parts` lie in `room`: each that leaves the room (or is squeezed to
// nothing) and each pair that overlaps, by objectName; empty when they lie side by side within it.
inline QStringList layoutFaults(QWidget& room, const std::vector<QWidget*>& parts) {
    QStringList faults;
    std::vector<std::pair<QWidget*, QRect>> shown;
    for (QWidget* part : parts) {
        if (part == nullptr || !part->isVisibleTo(&room)) continue;
        const QRect rect(part->mapTo(&room, QPoint(0, 0)), part->size());
        if (rect.isEmpty() || !room.rect().contains(rect))
            faults << part->objectName() + " outside " + QString::number(rect.x()) + "," + QString::number(rect.y()) +
                          " " + QString::number(rect.width()) + "x" + QString::number(rect.height());
        for (const auto& [other, at] : shown)
            if (at.intersects(rect)) faults << other->objectName() + " over " + part->objectName();
        shown.emplace_back(part, rect);
    }
    return faults;
}

}  // namespace orvan::testing
