#include "ui/design/ThinScrollBar.h"

#include <QAbstractScrollArea>
#include <QScrollBar>

#include "ui/design/PaletteQt.h"

namespace orvan::ui {

void applyThinScrollBar(QAbstractScrollArea* area) {
    const QColor handle = color(OrvanColor::rule, area);
    area->verticalScrollBar()->setStyleSheet(
        QStringLiteral("QScrollBar:vertical { background: transparent; width: 6px; margin: 0; }"
                       "QScrollBar::handle:vertical { background: rgba(%1, %2, %3, %4);"
                       " border-radius: 3px; min-height: 24px; }"
                       "QScrollBar::add-line, QScrollBar::sub-line { height: 0; }"
                       "QScrollBar::add-page, QScrollBar::sub-page { background: none; }")
            .arg(handle.red())
            .arg(handle.green())
            .arg(handle.blue())
            .arg(handle.alpha()));
}

}  // namespace orvan::ui
