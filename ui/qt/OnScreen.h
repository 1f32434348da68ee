#pragma once

// Whether a view can be seen now: it is shown, its window is shown, exposed and not minimised, and, on X11, not
// wholly covered by other windows (the X server's visibility notices, which Qt itself does not ask for). A view
// that draws on a clock holds its drawing while it cannot be seen and catches up when it can again.

#include <QObject>
#include <QPointer>

#include <functional>

class QWidget;
class QWindow;

namespace orvan::ui {

class OnScreen final : public QObject {
public:
    // Watches `host` and its window; `changed` runs as soon as `seen()` changes, inside the event that changed
    // it and before Qt handles that event (an exposed window is then painted with what `changed` did): keep it
    // light.
    OnScreen(QWidget& host, std::function<void()> changed);
    ~OnScreen() override;

    bool seen() const { return seen_; }
    // Measured now, for a view without a watcher (a timer's tick asks each time).
    static bool measure(const QWidget& widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class CoveredWindows;
    void watchWindow();
    void remeasure();

    QWidget& host_;
    std::function<void()> changed_;
    QPointer<QWidget> window_;
    QPointer<QWindow> handle_;
    bool seen_ = false;
};

}  // namespace orvan::ui
