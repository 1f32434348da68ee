#pragma once

#include <QApplication>
#include <QPaintEvent>
#include <QPointer>
#include <QRegion>
#include <QWidget>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <optional>
#include <utility>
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
    // What was painted in `window`, in its coordinates, whichever widgets painted it.
    QRegion region(const QWidget& window) const {
        QRegion all;
        for (const auto& [in, part] : regions_)
            if (in == &window) all += part;
        return all;
    }
    void clear() {
        painted_.clear();
        regions_.clear();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            painted_.emplace_back(widget);
            QWidget* window = widget->window();
            regions_.emplace_back(
                window, static_cast<QPaintEvent*>(event)->region().translated(widget->mapTo(window, QPoint(0, 0))));
        }
        return false;
    }

private:
    std::vector<QPointer<QWidget>> painted_;
    std::vector<std::pair<const QWidget*, QRegion>> regions_;
};

// What `read` gives when `widget` is first painted after this is made: a view that caught up while it could not be
// seen shows what is new at its first paint.
template <typename Value>
class FirstPaint : public QObject {
public:
    FirstPaint(QWidget& widget, std::function<Value()> read) : widget_(widget), read_(std::move(read)) {
        widget_.installEventFilter(this);
    }
    std::optional<Value> value;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && !value) value = read_();
        return false;
    }

private:
    QWidget& widget_;
    std::function<Value()> read_;
};

}  // namespace orvan::testing
