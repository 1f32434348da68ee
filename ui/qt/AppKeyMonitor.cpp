#include "ui/qt/AppKeyMonitor.h"
#include "ui/qt/KnownObjects.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QObject>
#include <QPointer>

namespace orvan::ui {

namespace {

std::optional<std::uint32_t> keysymOfQtKey(int key) {
    switch (key) {
        case Qt::Key_Space: return Shortcut::spaceKey;
        case Qt::Key_Return:
        case Qt::Key_Enter: return Shortcut::returnKey;
        case Qt::Key_Tab:
        case Qt::Key_Backtab: return Shortcut::tabKey;
        case Qt::Key_Escape: return Shortcut::escapeKey;
        case Qt::Key_Backspace: return Shortcut::deleteKey;
        case Qt::Key_Delete: return 0xffffu;
        case Qt::Key_Left: return 0xff51u;
        case Qt::Key_Up: return 0xff52u;
        case Qt::Key_Right: return 0xff53u;
        case Qt::Key_Down: return 0xff54u;
        default: break;
    }
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return 0xffbeu + static_cast<std::uint32_t>(key - Qt::Key_F1);
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return static_cast<std::uint32_t>(key - Qt::Key_A + 'a');
    if (key > 0x20 && key < 0x7f) return static_cast<std::uint32_t>(key);  // digits and punctuation
    if (key >= 0xa0 && key <= 0xff) return static_cast<std::uint32_t>(key);
    return std::nullopt;
}

bool isModifierKey(int key) {
    return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Meta ||
           key == Qt::Key_Super_L || key == Qt::Key_Super_R || key == Qt::Key_AltGr || key == Qt::Key_CapsLock;
}

class KeyFilter : public QObject {
public:
    KeyFilter(std::function<bool(const Shortcut&)> keyDown, std::function<bool(const Shortcut&)> beforeShortcuts)
        : keyDown_(std::move(keyDown)), beforeShortcuts_(std::move(beforeShortcuts)) {}

protected:
    ORVAN_ANY_OBJECT bool eventFilter(QObject* watched, QEvent* event) override {
        // Before a shortcut fires, Qt asks the focused object whether it wants the key itself: an accepted
        // override keeps the shortcut back, and the key press follows.
        if (event->type() == QEvent::ShortcutOverride && beforeShortcuts_) {
            const auto shortcut = shortcutOf(*static_cast<QKeyEvent*>(event));
            if (shortcut && beforeShortcuts_(*shortcut)) {
                event->accept();
                return true;
            }
            return false;
        }
        // A key reaches the filter once per object on its way; take it at the window it is sent to first.
        if (event->type() != QEvent::KeyPress || ui::anyWidget(watched) == nullptr) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (auto shortcut = shortcutOf(*key)) {
            auto keyDown = keyDown_;  // the handler may remove this monitor
            return keyDown(*shortcut);
        }
        return false;
    }

private:
    std::function<bool(const Shortcut&)> keyDown_;
    std::function<bool(const Shortcut&)> beforeShortcuts_;
};

}  // namespace

std::optional<Shortcut> shortcutOf(const QKeyEvent& event) {
    if (isModifierKey(event.key())) return std::nullopt;
    std::optional<std::uint32_t> keysym;
    // The platform's keysym names the key itself on X11; keep it only where it is a plain Latin-1 key that
    // Shift does not change (Qt reports the shifted symbol for punctuation).
    const std::uint32_t native = event.nativeVirtualKey();
    if (native >= 'a' && native <= 'z') keysym = native;
    if (!keysym) keysym = keysymOfQtKey(event.key());
    if (!keysym) return std::nullopt;
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    std::uint32_t mask = 0;
    if (modifiers & Qt::ControlModifier) mask |= Shortcut::command;
    if (modifiers & Qt::AltModifier) mask |= Shortcut::option;
    if (modifiers & Qt::MetaModifier) mask |= Shortcut::control;
    if (modifiers & Qt::ShiftModifier) mask |= Shortcut::shift;
    return Shortcut{*keysym, mask};
}

std::shared_ptr<void> installAppKeyMonitor(std::function<bool(const Shortcut&)> keyDown,
                                           std::function<bool(const Shortcut&)> beforeShortcuts) {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) return nullptr;
    auto* filter = new KeyFilter(std::move(keyDown), std::move(beforeShortcuts));
    app->installEventFilter(filter);
    QPointer<KeyFilter> guard(filter);
    return std::shared_ptr<void>(filter, [guard](void*) {
        if (!guard) return;
        if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(guard);
        guard->deleteLater();  // it may be running right now
    });
}

}  // namespace orvan::ui
