/*
 * An application-wide event filter drops the matching key events and deletes itself after the
 * release or the timeout, so the caller holds no handle.
 */
#include "launcher/panel/KeyboardPrimer.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QTimer>

namespace orvan {

namespace {

class KeySwallow final : public QObject {
public:
    explicit KeySwallow(std::uint32_t keycode) : keycode_(keycode) {
        // If the release deletes the object first, the timer dies with it.
        QTimer::singleShot(2000, this, [this] { deleteLater(); });
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride) return false;
        const auto* key = static_cast<const QKeyEvent*>(event);
        // Both must hold: an event that carries a Qt key passes even when its scan code matches.
        if ((key->key() != 0 && key->key() != Qt::Key_unknown) || key->nativeScanCode() != keycode_) return false;
        if (type == QEvent::KeyRelease) {
            // Taken off at once, because deleteLater() waits for the event loop.
            QCoreApplication::instance()->removeEventFilter(this);
            deleteLater();
        }
        return true;
    }

private:
    std::uint32_t keycode_;
};

}  // namespace

void swallowKeyWithoutSymbol(std::uint32_t keycode) {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) return;
    app->installEventFilter(new KeySwallow(keycode));
}

}  // namespace orvan
