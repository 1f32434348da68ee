/*
 * Hosts the launcher's content in a frameless window that stays on top, and passes its keys to the
 * router. An app-wide key monitor hands presses to route(), which adds what the widgets know (open
 * dialog, selection, composing) and reports back whether the key was taken. The window turns
 * activation, close and resize events into callbacks, which the constructor forwards to the
 * panel's own. An event filter remembers the server time of the latest press; lastInputTime()
 * weighs it against the time set from outside, and the keyboard priming after activation depends
 * on it. The second half answers the launcher's questions about the desktop: front application,
 * screens, pointer and activation.
 */
#include "launcher/panel/CommandPanel.h"

#include <QtGui/qguiapplication_platform.h>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QImage>
#include <QInputMethodQueryEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <unistd.h>
#include <csignal>

#include "launcher/panel/AppState.h"
#include "launcher/panel/KeyboardPrimer.h"
#include "os/x11/XcbKeyWithoutSymbol.h"
#include "os/log/Log.h"
#include "os/x11/X11Activation.h"
#include "os/x11/XcbAtoms.h"
#include "ui/design/PaletteQt.h"
#include "ui/qt/AppKeyMonitor.h"
#include "ui/qt/KnownObjects.h"
#include "ui/qt/WindowActivation.h"
#include "windows/scene/FrontApp.h"

namespace orvan {

namespace {

// Null when there is no application object yet or when Qt runs on a platform other than X11.
xcb_connection_t* x11Connection() {
    auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 != nullptr ? x11->connection() : nullptr;
}

// Under X11: the window shows on every desktop (EWMH _NET_WM_DESKTOP all, and sticky).
void showOnAllDesktops(QWidget& window) {
    xcb_connection_t* connection = x11Connection();
    if (connection == nullptr) return;
    const auto id = static_cast<xcb_window_t>(window.winId());
    const xcb_atom_t desktop = internAtom(connection, "_NET_WM_DESKTOP");
    const std::uint32_t all = 0xffffffffu;
    if (desktop != XCB_ATOM_NONE) {
        // A plain property write is enough because the constructor calls this before the window is
        // first mapped; for a mapped window EWMH asks for a client message to the root window
        // instead.
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, desktop, XCB_ATOM_CARDINAL, 32, 1, &all);
    }
    // xcb keeps requests in a buffer, so without the flush the change could sit there unsent.
    xcb_flush(connection);
}

// Callbacks may be empty and are tested before each call, so the widget works before anyone has
// connected to it.
class PanelWidget final : public QWidget {
public:
    std::function<void()> onActivate;
    std::function<void()> onDeactivate;
    std::function<void()> onClose;
    std::function<void()> onResizeEnded;
    // True while setFrame() changes the geometry, so that a resize made by the program is not
    // reported as one made by the person.
    bool settingFrame = false;

    PanelWidget() : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
        setObjectName("launcherPanel");
        setWindowTitle("Orvan");
        // Closing neither deletes the widget nor lets Qt count it as the last window whose closing
        // ends the app.
        setAttribute(Qt::WA_DeleteOnClose, false);
        setAttribute(Qt::WA_QuitOnClose, false);
        // Each resize event restarts the timer, so a drag with events every 20 ms gives one
        // onResizeEnded, 300 ms after the last of them.
        resizeEnd_.setSingleShot(true);
        resizeEnd_.setInterval(300);
        QObject::connect(&resizeEnd_, &QTimer::timeout, this, [this] {
            if (onResizeEnded) onResizeEnded();
        });
    }

protected:
    bool event(QEvent* event) override {
        if (event->type() == QEvent::WindowActivate && onActivate) onActivate();
        if (event->type() == QEvent::WindowDeactivate && onDeactivate) onDeactivate();
        return QWidget::event(event);
    }
    void closeEvent(QCloseEvent* event) override {
        // The app quitting closes every window, and one that refuses stops the quit: a close that is not the
        // window system's goes through (the widget is kept; it only hides).
        if (!event->spontaneous()) {
            event->accept();
            return;
        }
        event->ignore();  // never closed by the person: hidden, and kept for the next showing
        if (onClose) onClose();
    }
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        // Resizes of a hidden window, such as the initial one in the constructor, are left out
        // too.
        if (!settingFrame && isVisible()) resizeEnd_.start();
    }

private:
    QTimer resizeEnd_;
};

// Logs Return and keypad Enter presses and releases that reach the panel, once per event, and notes the window
// system's time of the person's last key or button press in the panel.
class ReturnLogger final : public QObject {
public:
    explicit ReturnLogger(QWidget* panel) : panel_(panel) {}

    std::optional<std::uint32_t> lastPressTime() const { return lastPress_; }

protected:
    // Returns false on every path: it watches events and never holds one back. As it is installed
    // on the application it sees the events of all objects, so the cheap test of the type comes
    // first.
    ORVAN_ANY_OBJECT bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::MouseButtonPress) return false;
        QWidget* widget = ui::anyWidget(watched);
        if (widget == nullptr || panel_ == nullptr) return false;
        // window() is the widget's top-level window, so presses in a separate dialog or popup do
        // not change the panel's last press time.
        if (widget->window() != panel_) return false;
        // Under X11 an input event's timestamp is the server's time of the press.
        if (type != QEvent::KeyRelease)
            lastPress_ = static_cast<std::uint32_t>(static_cast<QInputEvent*>(event)->timestamp());
        // A mouse press has done its part by updating the time; the rest is about Return and
        // Enter.
        if (type == QEvent::MouseButtonPress) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return false;
        // The same event on its way up the parents. A release may come in the press's memory with the press's
        // time: its type tells it apart.
        if (event == last_ && key->timestamp() == lastTime_ && event->type() == lastType_) return false;
        last_ = event;
        lastTime_ = key->timestamp();
        lastType_ = event->type();
        const bool down = event->type() == QEvent::KeyPress;
        // The person's own keys: debug only.
        log::insert().debug(
            "launcher %{public}s Return, repeat %{public}d, key window %{public}d, orvan active %{public}d",
            down ? "keyDown" : "keyUp", down && key->isAutoRepeat(), panel_->isActiveWindow(),
            QApplication::activeWindow() != nullptr);
        return false;
    }

private:
    QPointer<QWidget> panel_;
    // Kept only to compare addresses. The event is gone after its delivery, so this pointer must
    // never be dereferenced.
    const QEvent* last_ = nullptr;
    quint64 lastTime_ = 0;
    QEvent::Type lastType_ = QEvent::None;
    std::optional<std::uint32_t> lastPress_;
};

}  // namespace

struct CommandPanel::Impl {
    // A guarded pointer: it turns null if the widget is deleted elsewhere, which is why most
    // methods test it first.
    QPointer<PanelWidget> widget;
    CommandKeyRouter router;
    // Keeps the key monitor installed for as long as it is held; the destructor drops it before
    // the widget goes.
    std::shared_ptr<void> keyMonitor;
    std::unique_ptr<ReturnLogger> returnLogger;
    std::unique_ptr<ui::WindowActivation> activation = ui::makeDesktopWindowActivation();
    bool desktopAnimation = true;
    std::optional<std::uint32_t> activationTime;
    // keyboardPrimed is set after a success and ends all further attempts. keyboardPriming means a
    // timer is already waiting, so quick repeated activations do not start a second one.
    bool keyboardPrimed = false;
    bool keyboardPriming = false;

    Impl(AppState& state, OrvanKeyMap& keys) : router(state, keys) {}
};

CommandPanel::CommandPanel(QWidget* content, AppState& state, OrvanKeyMap& keys)
    : impl_(std::make_unique<Impl>(state, keys)) {
    auto* widget = new PanelWidget();
    impl_->widget = widget;
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    // The layout makes the content a child of the panel widget, so from here on it is deleted
    // together with the panel.
    if (content != nullptr) layout->addWidget(content);
    widget->setMinimumSize(640, 480);
    widget->resize(contentWidth, contentHeight);
    // These lambdas look at the panel's callbacks when the event comes, so the callbacks can be
    // set or replaced after construction.
    widget->onActivate = [this] {
        if (onBecameKey) onBecameKey();
        primeKeyboardSoon();
    };
    widget->onDeactivate = [this] {
        if (onResignedKey) onResignedKey();
    };
    widget->onClose = [this] {
        if (onCloseRequested) onCloseRequested();
    };
    widget->onResizeEnded = [this] {
        if (onResized) onResized();
    };
    // An open popover of the panel (the model picker, a menu) has the keys: Escape closes it, not the panel.
    impl_->keyMonitor = ui::installAppKeyMonitor(
        [this](const Shortcut& key) {
            // Keys typed in another window of the app, for example a dialog, are not routed; they
            // stay with that window.
            QWidget* active = QApplication::activeWindow();
            if (active == nullptr || active != impl_->widget || QApplication::activePopupWidget() != nullptr)
                return false;
            return route(key);
        },
        [this](const Shortcut& key) {
            QWidget* active = QApplication::activeWindow();
            if (active == nullptr || active != impl_->widget || QApplication::activePopupWidget() != nullptr)
                return false;
            // This only asks who goes first and takes no key, so just the modal flag is filled in;
            // route() collects the selection and the composing state when the key is really
            // handled.
            LauncherKeyContext context;
            context.modal = QApplication::activeModalWidget() != nullptr;
            return impl_->router.takesBeforeShortcuts(key, context);
        });
    impl_->returnLogger = std::make_unique<ReturnLogger>(widget);
    if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(impl_->returnLogger.get());
    widget->winId();  // the native window exists from here on
    showOnAllDesktops(*widget);
    // A function object, so it can be replaced. The keycode that was sent is registered to be
    // swallowed, so that the app does not treat it as a typed key. False means nothing was sent,
    // and a later activation tries again.
    primeKeyboard = [](QWidget& window, std::uint32_t time) {
        const std::optional<xcb_keycode_t> code =
            sendKeyWithoutSymbol(x11Connection(), static_cast<xcb_window_t>(window.winId()), time);
        if (code) swallowKeyWithoutSymbol(*code);
        return code.has_value();
    };
}

void CommandPanel::primeKeyboardSoon() {
    // The timer below is tied to the widget, so deleting the widget cancels it and the lambda
    // never runs with a dead panel.
    if (impl_->keyboardPrimed || impl_->keyboardPriming) return;
    impl_->keyboardPriming = true;
    // After the show's first frames, long before a person's first letter.
    QTimer::singleShot(primeKeyboardDelayMs, impl_->widget.data(), [this] {
        Impl& impl = *impl_;
        // Cleared before the checks, so each early return leaves the next activation free to try
        // again.
        impl.keyboardPriming = false;
        QWidget* window = impl.widget;
        // The focus may have moved on during the delay, and the key must not go out while another
        // window has it.
        if (window == nullptr || QGuiApplication::focusWindow() != window->windowHandle()) return;
        // Qt's compose input method reads its table only for a key a text field takes.
        QObject* focus = QGuiApplication::focusObject();
        if (focus == nullptr) return;
        // Asks the focused object itself whether it accepts text input, which works for any kind
        // of object that answers input method queries.
        QInputMethodQueryEvent query(Qt::ImEnabled);
        QCoreApplication::sendEvent(focus, &query);
        if (!query.value(Qt::ImEnabled).toBool()) return;
        const std::optional<std::uint32_t> time = lastInputTime();
        if (!time || !primeKeyboard) return;
        // Stays false if no key was sent, so priming is not marked as done by a failed attempt.
        impl.keyboardPrimed = primeKeyboard(*window, *time);
    });
}

CommandPanel::~CommandPanel() {
    // The monitor and the filter go before the widget, because both refer to the panel and
    // deleting the widget can still cause events. Deleting a null pointer is harmless if the
    // widget is already gone.
    impl_->keyMonitor.reset();
    if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(impl_->returnLogger.get());
    delete impl_->widget.data();
}

// Precondition: exists(). Unlike most methods here it does not test the pointer.
QWidget& CommandPanel::widget() const { return *impl_->widget; }

// Renders the hidden panel once into an image that is thrown away, so that the widgets are
// polished, laid out and painted before the first showing. A visible panel is left alone.
void CommandPanel::paintOffscreen() {
    QWidget& panel = *impl_->widget;
    if (panel.isVisible()) return;
    const qreal ratio = panel.devicePixelRatioF();
    // The image is sized in device pixels: a 640 by 480 panel at ratio 2 needs 1280 by 960.
    // Setting the ratio on the image afterwards lets render() keep drawing in the panel's own
    // coordinates.
    QImage image((QSizeF(panel.size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) return;
    image.setDevicePixelRatio(ratio);
    // A new QImage has undefined contents, so it is filled before anything is blended onto it.
    image.fill(Qt::transparent);
    panel.render(&image);
}

bool CommandPanel::route(const Shortcut& key) {
    LauncherKeyContext context;
    context.modal = QApplication::activeModalWidget() != nullptr;
    QWidget* focus = QApplication::focusWidget();
    // Qt's text widgets share no common selection interface, so each kind is tested in turn. With
    // no selection copySelection stays empty, which leaves the router to choose what to copy.
    if (auto* edit = qobject_cast<QTextEdit*>(focus); edit != nullptr && edit->textCursor().hasSelection()) {
        // The guarded pointer lets the callback outlive the text view: if the view is gone, it
        // does nothing.
        context.copySelection = [edit = QPointer<QTextEdit>(edit)] {
            if (edit) edit->copy();
        };
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(focus);
               plain != nullptr && plain->textCursor().hasSelection()) {
        context.copySelection = [plain = QPointer<QPlainTextEdit>(plain)] {
            if (plain) plain->copy();
        };
    } else if (auto* line = qobject_cast<QLineEdit*>(focus); line != nullptr && line->hasSelectedText()) {
        context.copySelection = [line = QPointer<QLineEdit>(line)] {
            if (line) line->copy();
        };
    }
    // A view that composes text through an input method says so with this property.
    context.composing = focus != nullptr && focus->property("orvanComposing").toBool();
    return impl_->router.handleKeyDown(key, context);
}

bool CommandPanel::exists() const { return impl_->widget != nullptr; }
bool CommandPanel::isVisible() const { return impl_->widget && impl_->widget->isVisible(); }
bool CommandPanel::isMinimized() const { return impl_->widget && impl_->widget->isMinimized(); }
void CommandPanel::restoreFromMinimized() {
    // Removes only the minimized bit, so a state such as maximized survives the restore.
    if (impl_->widget) impl_->widget->setWindowState(impl_->widget->windowState() & ~Qt::WindowMinimized);
}
void CommandPanel::makeKeyAndOrderFront() {
    if (!impl_->widget) return;
    // show() comes first, since raising and activating act on a window that is on the screen.
    impl_->widget->show();
    impl_->widget->raise();
    impl_->widget->activateWindow();
}
void CommandPanel::setActivationTime(std::optional<std::uint32_t> time) { impl_->activationTime = time; }
// Either time may be missing, and then the other is used. With both, the signed difference
// survives the wrap: a set time of 0xffffff00 and a press at 0x00000100 differ by 512, which is
// positive, so the press counts as later although its number is smaller.
std::optional<std::uint32_t> CommandPanel::lastInputTime() const {
    const std::optional<std::uint32_t> key = impl_->activationTime;
    const std::optional<std::uint32_t> press =
        impl_->returnLogger ? impl_->returnLogger->lastPressTime() : std::nullopt;
    if (!key || !press) return key ? key : press;
    // The server's milliseconds wrap after 49 days: the later of the two is the one less than half a wrap ahead.
    return static_cast<std::int32_t>(*press - *key) >= 0 ? press : key;
}

void CommandPanel::activateApplication() {
    if (!impl_->widget) return;
    ui::ActivationRequest request;
    // Under X11 the time travels as a startup id's "_TIME" part (the form the activation reads).
    if (impl_->activationTime) request.startupId = "orvan-launcher_TIME" + std::to_string(*impl_->activationTime);
    impl_->activation->activate(*impl_->widget, request);
}
bool CommandPanel::isKey() const { return impl_->widget && impl_->widget->isActiveWindow(); }
bool CommandPanel::isOnActiveDesktop() const { return isVisible(); }  // it is on every desktop
bool CommandPanel::hasModalChild() const { return QApplication::activeModalWidget() != nullptr; }
// An open popup counts at once. Otherwise the active window must be a different one whose native
// window names the panel as its transient parent, so an unrelated window of the app does not
// count.
bool CommandPanel::focusInOwnChild() const {
    if (QApplication::activePopupWidget() != nullptr) return true;
    QWidget* active = QApplication::activeWindow();
    if (active == nullptr || active == impl_->widget) return false;
    QWindow* handle = active->windowHandle();
    QWindow* panel = impl_->widget ? impl_->widget->windowHandle() : nullptr;
    return handle != nullptr && panel != nullptr && handle->transientParent() == panel;
}
PanelRect CommandPanel::frame() const {
    if (!impl_->widget) return {};
    const QRect g = impl_->widget->geometry();
    return PanelRect{double(g.x()), double(g.y()), double(g.width()), double(g.height())};
}
void CommandPanel::setFrame(const PanelRect& frame) {
    if (!impl_->widget) return;
    impl_->widget->settingFrame = true;
    // int() cuts towards zero, so 100.9 becomes 100. The flag around the call is seen by the
    // resizeEvent() that runs inside it.
    impl_->widget->setGeometry(int(frame.x), int(frame.y), int(frame.width), int(frame.height));
    impl_->widget->settingFrame = false;
}
void CommandPanel::center() {
    if (!impl_->widget) return;
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect g = impl_->widget->geometry();
        // Centres in the area left free by docks and bars, keeping the size. With no screen the
        // window stays where it is.
        g.moveCenter(screen->availableGeometry().center());
        impl_->widget->move(g.topLeft());
    }
}
double CommandPanel::alpha() const { return impl_->widget ? impl_->widget->windowOpacity() : 1; }
void CommandPanel::setAlpha(double alpha) {
    if (impl_->widget) impl_->widget->setWindowOpacity(alpha);
}
void CommandPanel::orderOut() {
    // Hiding sends no close event, so onCloseRequested does not run from here.
    if (impl_->widget) impl_->widget->hide();
}
void CommandPanel::setDesktopAnimation(bool on) { impl_->desktopAnimation = on; }
void CommandPanel::setForcedDark(bool dark) {
    // False removes the forced appearance instead of forcing a light one.
    if (impl_->widget) ui::setAppearance(impl_->widget, dark ? std::optional(Appearance::dark) : std::nullopt);
}

// ---- the desktop --------------------------------------------------------------------------------------------

namespace {

class QtLauncherDesktop final : public LauncherDesktop {
public:
    // The subscription is a member, so it ends with this object; the callback is looked up at each
    // notification and may be set later.
    QtLauncherDesktop()
        : closings_(FrontApp::shared().windowsClosed().observe([this] {
              if (onWindowsClosed) onWindowsClosed();
          })) {}

    std::optional<RunningApplication> frontmostApplication() const override {
        // Any active window of this app makes the app itself the front one, reported with window
        // 0, meaning no particular window.
        if (QApplication::activeWindow() != nullptr) {
            return RunningApplication{ownProcessID(), QCoreApplication::applicationName().toStdString(), 0};
        }
        return FrontApp::shared().last();
    }
    std::int64_t ownProcessID() const override { return static_cast<std::int64_t>(::getpid()); }
    bool appIsActive() const override { return QApplication::activeWindow() != nullptr; }
    bool isTerminated(const RunningApplication& app) const override {
        // A closed window counts as terminated even while its process lives on, since there is
        // nothing left to return to.
        if (app.window != 0 && FrontApp::shared().closed(app.window)) return true;
        // Signal 0 delivers nothing and only probes. A process of another user fails with EPERM,
        // not ESRCH, and so counts as running. Ids of zero or below are caught first because
        // kill() would read them as process groups.
        return app.processID <= 0 || (::kill(static_cast<pid_t>(app.processID), 0) != 0 && errno == ESRCH);
    }
    void activate(const RunningApplication& app, std::optional<std::uint32_t> time) override {
        if (app.window == 0) return;
        // The connection is opened at the first use and then kept; if opening fails, the next call
        // tries again.
        if (!x11_) x11_ = X11Activation::connect(std::nullopt);
        if (x11_) x11_->requestActive(app.window, time);
    }
    void deactivateApp() override {
        // X11 has no "deactivate": the target's activation takes the focus.
    }
    // The order is that of QGuiApplication::screens(), and mainScreen() returns an index into the
    // same order. Each entry pairs the full area with the part left free by docks and bars.
    std::vector<PanelScreen> screens() const override {
        std::vector<PanelScreen> result;
        for (QScreen* screen : QGuiApplication::screens()) {
            const QRect f = screen->geometry();
            const QRect v = screen->availableGeometry();
            result.push_back(PanelScreen{{double(f.x()), double(f.y()), double(f.width()), double(f.height())},
                                         {double(v.x()), double(v.y()), double(v.width()), double(v.height())}});
        }
        return result;
    }
    std::optional<std::size_t> mainScreen() const override {
        const QList<QScreen*> screens = QGuiApplication::screens();
        const qsizetype at = screens.indexOf(QGuiApplication::primaryScreen());
        // indexOf() gives -1 when there is no primary screen in the list, and that must not be
        // turned into an unsigned index.
        if (at < 0) return std::nullopt;
        return static_cast<std::size_t>(at);
    }
    std::pair<double, double> pointer() const override {
        const QPoint p = QCursor::pos();
        return {double(p.x()), double(p.y())};
    }
    bool reduceMotion() const override { return false; }

private:
    mutable std::unique_ptr<X11Activation> x11_;
    Observable::Subscription closings_;
};

}  // namespace

std::unique_ptr<LauncherDesktop> makeQtLauncherDesktop() { return std::make_unique<QtLauncherDesktop>(); }

}  // namespace orvan
