#include "ui/qt/Retire.h"

#include <QBoxLayout>
#include <QLayout>
#include <QWidget>

namespace orvan::ui {

void retireAll(QLayout* layout) {
    if (layout == nullptr) return;
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) retire(widget);
        delete item;
    }
}

void retire(QWidget* widget) {
    if (widget == nullptr) return;
    widget->hide();
    QWidget* parent = widget->parentWidget();
    if (parent != nullptr && parent->layout() != nullptr) parent->layout()->removeWidget(widget);
    widget->setParent(nullptr);
    // Out of its window, it still goes with it: when the former parent is destroyed before the deferred
    // deletion runs (a window closed, a view torn down, a test's app gone before its event loop turns), the
    // retired widget goes at once, as a child would have, and never outlives what it reads.
    if (parent != nullptr) QObject::connect(parent, &QObject::destroyed, widget, [widget] { delete widget; });
    widget->deleteLater();
}

void replace(QLayout* layout, QWidget* old, QWidget* replacement) {
    const int at = old != nullptr ? layout->indexOf(old) : -1;
    retire(old);
    if (replacement == nullptr) return;
    auto* box = qobject_cast<QBoxLayout*>(layout);
    if (box != nullptr && at >= 0) {
        box->insertWidget(at, replacement);
    } else {
        layout->addWidget(replacement);
    }
    // Added to a widget on screen, it would show only on the next turn of the event loop, after the window took
    // its size without it.
    const QWidget* parent = layout->parentWidget();
    if (parent != nullptr && parent->isVisible() && !replacement->testAttribute(Qt::WA_WState_ExplicitShowHide))
        replacement->show();
}

}  // namespace orvan::ui
