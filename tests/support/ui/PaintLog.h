#pragma once

#include <QApplication>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <cstddef>
#include <vector>

namespace orvan::testing {

// The paints widgets receive while it lives: views that settle paint nothing more, and a change repaints only the
// part it touched.
class PaintLog : public QObject {
public:
    PaintLog() { qApp->installEventFilter(this); }
    ~PaintLog() override { qApp->removeEventFilter(this); }

    // Whether the widget or one inside it that is still alive was painted.
    bool painted(const QWidget* widget) const {
        return std::any_of(painted_.begin(), painted_.end(),
                           [&](const QPointer<QWidget>& w) { return w && (w == widget || widget->isAncestorOf(w)); });
    }
    // Every paint so far, of any widget (deleted ones too).
    std::size_t paints() const { return painted_.size(); }
    void clear() { painted_.clear(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched->isWidgetType())
            painted_.emplace_back(static_cast<QWidget*>(watched));
        return false;
    }

private:
    std::vector<QPointer<QWidget>> painted_;
};

}  // namespace orvan::testing
