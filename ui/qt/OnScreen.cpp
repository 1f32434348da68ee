/*
 * Decides whether a view can be seen by joining Qt's own window state with the X server's
 * visibility notices. An event filter on the host, its top-level widget and that widget's native
 * window reacts to Qt events, while one process-wide native filter keeps the set of covered X11
 * windows. Both paths end in remeasure(), which compares a fresh measurement with the stored one
 * and calls back only on a difference. Off the xcb platform follow() asks for nothing, so Qt's
 * state alone decides.
 */
#include "ui/qt/OnScreen.h"

#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cstdlib>
#include <unordered_set>
#include <vector>

namespace orvan::ui {

namespace {

xcb_connection_t* x11Connection() {
    if (qGuiApp == nullptr || QGuiApplication::platformName() != QStringLiteral("xcb")) return nullptr;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 != nullptr ? x11->connection() : nullptr;
}

}  // namespace

// The app's X11 windows that the server reported wholly covered by other windows. Qt selects no visibility
// notices, so each watched window gets them added to the events it already takes; the notices reach every
// watcher, which measures again.
class CoveredWindows final : public QAbstractNativeEventFilter {
public:
    // A QCoreApplication must exist by the first call, since the filter is installed on it there.
    static CoveredWindows& shared() {
        static CoveredWindows* windows = [] {
            auto* made = new CoveredWindows;  // lives as long as the process: the filter stays installed
            QCoreApplication::instance()->installNativeEventFilter(made);
            return made;
        }();
        return *windows;
    }

    bool covered(const QWindow& window) const {
        // The empty test comes first, so that where no notice has arrived winId() is neither
        // called nor cast to an X11 id.
        return !covered_.empty() && covered_.contains(static_cast<xcb_window_t>(window.winId()));
    }

    void follow(QWindow& window) {
        xcb_connection_t* connection = x11Connection();
        if (connection == nullptr) return;
        const auto id = static_cast<xcb_window_t>(window.winId());
        // watchWindow() calls this on many events; an id already asked skips the server round trip
        // below.
        if (asked_.contains(id)) return;
        xcb_get_window_attributes_reply_t* attributes =
            xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, id), nullptr);
        if (attributes == nullptr) return;
        // Setting XCB_CW_EVENT_MASK replaces this client's whole mask for the window, so the
        // events already selected are read back and kept. Sending the visibility bit alone would
        // cut off the events Qt relies on.
        const std::uint32_t mask = attributes->your_event_mask | XCB_EVENT_MASK_VISIBILITY_CHANGE;
        std::free(attributes);
        xcb_change_window_attributes(connection, id, XCB_CW_EVENT_MASK, &mask);
        // The request could otherwise wait in xcb's output buffer until something else flushed it.
        xcb_flush(connection);
        asked_.insert(id);
    }

    void add(OnScreen* watcher) { watchers_.push_back(watcher); }
    void remove(OnScreen* watcher) { std::erase(watchers_, watcher); }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t") return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        // The top bit marks events sent by a client through SendEvent; it is masked off, so 0x8f
        // and 0x0f both count as a visibility notice.
        if ((event->response_type & 0x7f) != XCB_VISIBILITY_NOTIFY) return false;
        const auto* notice = static_cast<const xcb_visibility_notify_event_t*>(message);
        const bool covered = notice->state == XCB_VISIBILITY_FULLY_OBSCURED;
        // A change between unobscured and partly obscured leaves the set as it is, so no watcher
        // measures for it.
        if (covered == covered_.contains(notice->window)) return false;
        // The set changes before the watchers run, because measure() reads it through covered().
        if (covered) {
            covered_.insert(notice->window);
        } else {
            covered_.erase(notice->window);
        }
        for (OnScreen* watcher : std::vector<OnScreen*>(watchers_)) watcher->remeasure();
        return false;  // Qt may still want it
    }

private:
    std::unordered_set<xcb_window_t> covered_;
    std::unordered_set<xcb_window_t> asked_;
    // Not owned: an OnScreen adds itself when built and removes itself when destroyed.
    std::vector<OnScreen*> watchers_;
};

bool OnScreen::measure(const QWidget& widget) {
    if (!widget.isVisible()) return false;
    const QWidget* window = widget.window();
    const QWindow* handle = window->windowHandle();
    // The handle is null until the top-level widget has a native window; that counts as not seen.
    if (handle == nullptr || !handle->isExposed() || (window->windowState() & Qt::WindowMinimized)) return false;
    return !CoveredWindows::shared().covered(*handle);
}

OnScreen::OnScreen(QWidget& host, std::function<void()> changed)
    : QObject(&host), host_(host), changed_(std::move(changed)) {
    host_.installEventFilter(this);
    CoveredWindows::shared().add(this);
    watchWindow();
    // The first measurement is stored without calling `changed`, so the owner reads seen() for the
    // starting state.
    seen_ = measure(host_);
}

OnScreen::~OnScreen() { CoveredWindows::shared().remove(this); }

// Moves the filters when the host has landed in another top-level widget or that widget has
// another native window. The host's own filter is set once in the constructor, so it is neither
// added nor removed here when the host is itself the window. Both members are QPointers, so one
// whose object was deleted reads as null and is skipped.
void OnScreen::watchWindow() {
    QWidget* window = host_.window();
    if (window != window_) {
        if (window_ && window_ != &host_) window_->removeEventFilter(this);
        window_ = window;
        if (window_ && window_ != &host_) window_->installEventFilter(this);
    }
    QWindow* handle = window_ ? window_->windowHandle() : nullptr;
    if (handle != handle_) {
        if (handle_) handle_->removeEventFilter(this);
        handle_ = handle;
        if (handle_) handle_->installEventFilter(this);
    }
    // Runs even for an unchanged handle, as the X11 id behind it may be another one by now.
    if (handle_) CoveredWindows::shared().follow(*handle_);
}

bool OnScreen::eventFilter(QObject*, QEvent* event) {
    switch (event->type()) {
        case QEvent::ParentChange:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::Expose:
        case QEvent::WindowStateChange:
        case QEvent::PlatformSurface:
            // The window comes first: after a ParentChange the host may sit in another one, whose
            // events would otherwise go unnoticed.
            watchWindow();
            remeasure();
            break;
        default: break;
    }
    return false;
}

void OnScreen::remeasure() {
    const bool seen = measure(host_);
    if (seen == seen_) return;
    // Stored before the callback, so that `changed` reads the new value from seen() and a nested
    // measurement with the same result does not call it again.
    seen_ = seen;
    if (changed_) changed_();
}

}  // namespace orvan::ui
