#pragma once

#include <QApplication>
#include <QSet>
#include <QWidget>

#include <cstddef>

namespace orvan::testing {

// The widgets made since it was constructed (and still alive): views that update in place make none for rows
// that did not change.
class WidgetCount {
public:
    WidgetCount() : before_(snapshot()) {}

    std::size_t created() const {
        std::size_t n = 0;
        for (QWidget* w : QApplication::allWidgets())
            if (!before_.contains(w)) ++n;
        return n;
    }
    // Starts counting anew from now.
    void reset() { before_ = snapshot(); }

private:
    static QSet<QWidget*> snapshot() {
        const QWidgetList all = QApplication::allWidgets();
        return QSet<QWidget*>(all.begin(), all.end());
    }

    QSet<QWidget*> before_;
};

}  // namespace orvan::testing
