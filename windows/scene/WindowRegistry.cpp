/*
 * Owns the main windows and keeps two records of them: a map from id to widget and scene, and a
 * roster with the order of use, places, frames and hidden marks, which is what gets stored. Window
 * events arrive through one event filter, and scenes call back with the registry as their host;
 * roster changes from both are written by a single delayed save. Stored windows return through
 * restore(), or hidden on the first request after restoreWhenAsked(). Once quit() has run, closing
 * windows no longer alters the roster, so it still lists them for the next launch.
 */
#include "windows/scene/WindowRegistry.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

#include <map>

#include "base/async/RunLoop.h"
#include "launcher/foundation/OrvanEnvironment.h"
#include "os/defaults/UserDefaults.h"
#include "windows/scene/MainNavigation.h"
#include "windows/scene/SidebarState.h"
#include "windows/scene/WindowModels.h"

namespace orvan {
namespace {

WindowRegistry* sharedRegistry = nullptr;

// Where a requested point falls inside the new window. A point at (500, 300) puts the window's
// origin at (380, 286), before it is kept on screen.
constexpr double kPointOffsetX = 120;
constexpr double kPointOffsetY = 14;

WindowRect rectOf(const QRect& r) { return {double(r.x()), double(r.y()), double(r.width()), double(r.height())}; }

QRect toQRect(const WindowRect& r) { return QRect(qRound(r.x), qRound(r.y), qRound(r.width), qRound(r.height)); }

// Lists the primary screen first and skips it in the loop, so that it appears once.
std::vector<ScreenArea> desktopScreens() {
    std::vector<ScreenArea> out;
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (primary != nullptr) out.push_back({rectOf(primary->geometry()), rectOf(primary->availableGeometry())});
    for (const QScreen* screen : QGuiApplication::screens()) {
        if (screen != primary) out.push_back({rectOf(screen->geometry()), rectOf(screen->availableGeometry())});
    }
    return out;
}

}  // namespace

struct WindowRegistry::Impl final : QObject {
    struct Shown {
        QWidget* window = nullptr;
        std::shared_ptr<WindowScene> scene;
    };

    WindowRegistry& owner;
    Options options;
    RunLoop& loop;
    UserDefaults& defaults;
    WindowRoster roster;
    // Hidden windows stay here with their scenes; only willClose() takes an entry out.
    std::map<UUID, Shown> windows;
    // QPointer turns null once Qt has deleted the widget, so the destructor can delete what is
    // left without deleting twice.
    std::vector<QPointer<QWidget>> closed;  // closed windows whose deletion is still queued
    std::optional<TimerId> saving;
    bool quitting = false;
    bool restoreAsked = false;  // the stored windows wait for the first window asked for

    // The loop and defaults references are bound from the member options, because opts has been
    // moved from by then. This needs options to be declared before them, and both service pointers
    // to be set.
    Impl(WindowRegistry& registry, Options opts)
        : owner(registry),
          options(std::move(opts)),
          loop(*options.services.loop),
          defaults(*options.services.defaults) {
        options.services.host = &registry;
        if (!options.screens) options.screens = desktopScreens;
    }

    // Filters are removed before the widgets are deleted, so their last events do not reach this
    // object. The map still holds each scene while its window's content is destroyed.
    ~Impl() override {
        if (saving) loop.cancel(*saving);
        for (auto& [id, shown] : windows) {
            shown.window->removeEventFilter(this);
            shown.scene->stopWatching();
            shown.scene->forgetHost();
            delete shown.window;
        }
        // These were handed to deleteLater(), which may not have run yet.
        for (const QPointer<QWidget>& window : closed) delete window.data();
    }

    const Shown* find(const UUID& id) const {
        const auto it = windows.find(id);
        return it == windows.end() ? nullptr : &it->second;
    }

    std::optional<UUID> idOf(const QObject* window) const {
        if (window == nullptr) return std::nullopt;
        for (const auto& [id, shown] : windows) {
            if (shown.window == window) return id;
        }
        return std::nullopt;
    }

    // The key main window's id, or none when the key window is not a main window.
    std::optional<UUID> keyID() const { return idOf(QApplication::activeWindow()); }
    // The key main window's id, else the most recently used one's.
    std::optional<UUID> keyOrFirstID() const {
        // Hidden windows are in the roster too, so the fallback may name one that is not on
        // screen.
        if (auto key = keyID()) return key;
        if (!roster.empty()) return roster.entries().front().id;
        return std::nullopt;
    }

    // Tries in turn: the requested point, the window's own stored frame, a cascade from the key or
    // most recently used window, the last frame kept in the defaults, and the centre of a screen.
    // A frame that does not parse or is not usable on the present screens falls through to the
    // next choice.
    void place(QWidget* window, const std::optional<std::string>& frame, const std::optional<ScreenPoint>& at) {
        const std::vector<ScreenArea> screens = options.screens();
        const Shown* reference = nullptr;
        if (auto key = keyOrFirstID()) reference = find(*key);
        const WindowRect own{0, 0, contentWidth, contentHeight};

        if (at) {
            // A window opened at a point takes the size of the reference window, or the standard
            // content size when there is none.
            WindowRect rect = reference != nullptr ? rectOf(reference->window->geometry()) : own;
            rect.x = at->x - kPointOffsetX;
            rect.y = at->y - kPointOffsetY;
            window->setGeometry(toQRect(windowframe::keepOnScreen(rect, at->x, at->y, screens)));
            return;
        }
        if (frame) {
            if (auto rect = windowframe::parse(*frame); rect && windowframe::isUsable(*rect, screens)) {
                window->setGeometry(toQRect(*rect));
                return;
            }
        }
        if (reference != nullptr) {
            window->setGeometry(toQRect(windowframe::cascade(rectOf(reference->window->geometry()), screens)));
            return;
        }
        // Reached only when there is no other window to cascade from.
        if (auto kept = defaults.string(frameNameKey())) {
            if (auto rect = windowframe::parse(*kept); rect && windowframe::isUsable(*rect, screens)) {
                window->setGeometry(toQRect(*rect));
                return;
            }
        }
        window->setGeometry(toQRect(windowframe::centred(own.width, own.height, screens)));
    }

    std::string frameText(const QWidget* window) const { return windowframe::text(rectOf(window->geometry())); }

    void setTitle(const Shown& shown) {
        // A title from the options, when there is one, takes the place of the scene's own.
        const std::optional<std::string> fixed = options.title ? options.title() : std::nullopt;
        const QString title = QString::fromStdString(fixed ? *fixed : shown.scene->title());
        if (shown.window->windowTitle() != title) shown.window->setWindowTitle(title);
    }

    void becameKey(const UUID& id) {
        // Recorded first, because offerHandoff() ignores a scene that is neither the key window's
        // nor first in the roster.
        roster.used(id);
        owner.offerHandoff(*find(id)->scene);
        owner.scheduleSave();
    }

    // The close button or the close command; true when the window may close.
    bool shouldClose(const UUID& id) {
        // While quitting nothing is hidden or marked, so the roster saved by quit() stays as it
        // was.
        if (quitting) return true;
        if (roster.closing(id) == WindowRoster::Closing::close) return true;
        const Shown& shown = *find(id);
        // From here the window is kept and only hidden: it stays in the map and the roster, and a
        // later bringForward() shows the same scene again.
        roster.hid(id);
        MainNavigation& navigation = shown.scene->navigation();
        // Only a new recording dialog is dropped on hiding; other dialogs are still there when the
        // window returns.
        if (navigation.overlay() && navigation.overlay()->kind == MainNavigation::Overlay::Kind::newRecording) {
            navigation.setOverlay(std::nullopt);
        }
        shown.window->hide();
        if (options.withdrawHandoff) options.withdrawHandoff();
        owner.scheduleSave();
        return false;
    }

    // Takes the window out of the map and the roster and queues its deletion. The id is used after
    // the map entry is erased, so callers must not pass a reference to the map's own key.
    void willClose(const UUID& id) {
        if (quitting) return;
        const auto it = windows.find(id);
        if (it == windows.end()) return;
        // Moved out before the erase, which would otherwise drop the scene and the widget pointer
        // needed below.
        Shown shown = std::move(it->second);
        windows.erase(it);
        shown.scene->canvas().detach();
        shown.scene->setHandoff(std::nullopt);
        shown.scene->stopWatching();
        shown.scene->forgetHost();
        shown.window->removeEventFilter(this);
        // The content may refer to the scene until the window is gone.
        QObject::connect(shown.window, &QObject::destroyed, [scene = shown.scene] {});
        // Deletion is deferred because this can run inside the window's own close event.
        shown.window->deleteLater();
        // Drops entries whose widgets are already gone, so the list does not grow with each window
        // closed.
        std::erase_if(closed, [](const QPointer<QWidget>& w) { return w.isNull(); });
        closed.emplace_back(shown.window);
        roster.closed(id);
        if (!roster.empty()) {
            // The window now first in the roster takes over the handoff.
            if (const Shown* front = find(roster.entries().front().id)) owner.offerHandoff(*front->scene);
        }
        owner.scheduleSave();
    }

    void moved(const UUID& id, const QWidget* window) {
        const std::string text = frameText(window);
        // Only the frame is passed here; placeChanged() passes the place and the sidebar state
        // instead.
        roster.moved(id, std::nullopt, text, std::nullopt);
        // Written at once and shared by all windows, so the last one moved or resized decides
        // where a window with no reference opens.
        defaults.set(frameNameKey(), text);
        owner.scheduleSave();
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        const auto type = event->type();
        if (type != QEvent::WindowActivate && type != QEvent::Close && type != QEvent::Move && type != QEvent::Resize) {
            return false;
        }
        const std::optional<UUID> id = idOf(watched);
        if (!id) return false;
        switch (type) {
            case QEvent::WindowActivate: becameKey(*id); break;
            case QEvent::Close:
                if (shouldClose(*id)) {
                    event->accept();
                    // The map entry goes only after the close is accepted; a refused close has
                    // already hidden the window in shouldClose().
                    willClose(*id);
                } else {
                    event->ignore();
                }
                // Close events stop here, so the widget's own handler does not run. The other
                // events go on to the widget.
                return true;
            case QEvent::Move:
            case QEvent::Resize: moved(*id, static_cast<QWidget*>(watched)); break;
            default: break;
        }
        return false;
    }
};

WindowRegistry::Options WindowRegistry::Options::app() {
    const OrvanEnvironment::Defaults keys = OrvanEnvironment::current().defaults();
    Options options;
    options.services.loop = &RunLoop::main();
    options.services.defaults = &UserDefaults::standard();
    options.services.canvasRouteKey = keys.canvasRoute;
    options.rosterKey = keys.windows;
    return options;
}

std::string WindowRegistry::frameNameKey() { return "orvan.windowFrame." + std::string(frameName); }

WindowRegistry::WindowRegistry(Options options) : impl_(std::make_unique<Impl>(*this, std::move(options))) {}

WindowRegistry::~WindowRegistry() {
    if (sharedRegistry == this) sharedRegistry = nullptr;
}

WindowRegistry* WindowRegistry::shared() { return sharedRegistry; }
void WindowRegistry::setShared(WindowRegistry* registry) { sharedRegistry = registry; }

// Makes the window and registers it but does not show it; callers use bringForward() or show() for
// that. For an id that is already open it returns the existing scene and ignores the other
// arguments.
std::shared_ptr<WindowScene> WindowRegistry::openWindow(const UUID& id, const std::optional<WindowPlace>& place,
                                                        const std::optional<std::string>& frame, bool sidebarCollapsed,
                                                        const std::optional<ScreenPoint>& at) {
    Impl& d = *impl_;
    // Stored windows must come back before a new one joins the roster, or the next save would
    // replace them.
    restoreAsked();
    if (const Impl::Shown* open = d.find(id)) return open->scene;
    auto scene = WindowScene::make(id, place, sidebarCollapsed, d.options.services);

    auto* window = new QWidget(nullptr, Qt::Window);
    window->setObjectName(QString::fromLatin1(frameName.data(), qsizetype(frameName.size())));
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->setMinimumSize(int(minimumWidth), int(minimumHeight));
    window->resize(int(contentWidth), int(contentHeight));
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    QWidget* content = d.options.content ? d.options.content(*scene) : new QWidget;
    layout->addWidget(content);

    // Placed before it is registered, so the reference window in place() is another one and never
    // this one.
    d.place(window, frame, at);
    Impl::Shown& shown = d.windows[id] = Impl::Shown{window, scene};
    d.setTitle(shown);
    // Installed after the map entry is made, because the filter finds a window's id through the
    // map.
    window->installEventFilter(impl_.get());
    // Takes the place from the scene and the frame from the widget, so the roster records what
    // resulted and not what was asked for.
    d.roster.opened(id, scene->place(), d.frameText(window), sidebarCollapsed);
    scheduleSave();
    return scene;
}

// Does nothing when a window is already open. With no stored windows it opens one fresh window and
// brings it forward.
void WindowRegistry::restore() {
    Impl& d = *impl_;
    if (!d.windows.empty()) return;
    const WindowRoster stored = WindowRoster::restoring(d.defaults.data(d.options.rosterKey), *d.options.sections);
    if (stored.empty()) {
        auto scene = openWindow(UUID::random(), std::nullopt, std::nullopt, false, std::nullopt);
        bringForward(*scene);
        return;
    }
    const auto& entries = stored.entries();
    // Goes from the last entry to the first, so for A, B, C with A used most recently, A is opened
    // last.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        openWindow(it->id, it->place, it->frame, it->sidebarCollapsed, std::nullopt);
        if (it->hidden) {
            d.roster.hid(it->id);
        } else {
            QWidget* window = d.find(it->id)->window;
            // Keeps show() from activating the window, which would run becameKey() and count it as
            // used. The attribute is reset so that later calls activate normally.
            window->setAttribute(Qt::WA_ShowWithoutActivating, true);
            window->show();
            window->setAttribute(Qt::WA_ShowWithoutActivating, false);
        }
    }
    for (const WindowRoster::Entry& entry : d.roster.entries()) {
        if (!entry.hidden) {
            bringForward(*d.find(entry.id)->scene);
            // bringForward() changes the roster being walked, so the loop must end here. When all
            // windows are hidden, none is brought forward.
            break;
        }
    }
}

void WindowRegistry::restoreWhenAsked() {
    Impl& d = *impl_;
    // Only sets a flag; the stored roster is read at the first request for a window.
    if (d.windows.empty()) d.restoreAsked = true;
}

void WindowRegistry::restoreAsked() {
    Impl& d = *impl_;
    // The flag is cleared before the loop, since openWindow() calls back into this method and
    // would otherwise start the restore again.
    if (!std::exchange(d.restoreAsked, false)) return;
    const WindowRoster stored = WindowRoster::restoring(d.defaults.data(d.options.rosterKey), *d.options.sections);
    const auto& entries = stored.entries();
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        openWindow(it->id, it->place, it->frame, it->sidebarCollapsed, std::nullopt);
        // Each window is marked hidden whatever its entry says, as none is shown here. The one
        // asked for appears when its caller brings it forward.
        d.roster.hid(it->id);
    }
}

// Gives the scene that suits the item, or a new one, without bringing it forward. The roster
// chooses from the item and the key window, so stored windows are restored first.
std::shared_ptr<WindowScene> WindowRegistry::scene(const std::optional<WindowItem>& item) {
    Impl& d = *impl_;
    restoreAsked();
    const WindowRoster::Choice choice = d.roster.choose(item, d.keyID());
    if (choice.id) {
        if (const Impl::Shown* shown = d.find(*choice.id)) return shown->scene;
    }
    return openWindow(UUID::random(), std::nullopt, std::nullopt, false, std::nullopt);
}

void WindowRegistry::openOwnWindow(const WindowItem& item, const WindowPlace& place,
                                   const std::optional<ScreenPoint>& at) {
    Impl& d = *impl_;
    restoreAsked();
    const WindowRoster::Choice choice = d.roster.chooseOwnWindow(item);
    // A window already showing the item is brought forward, and the place and point are not used.
    if (choice.kind == WindowRoster::Choice::Kind::showing) {
        if (const Impl::Shown* shown = d.find(*choice.id)) bringForward(*shown->scene);
        return;
    }
    auto scene = openWindow(UUID::random(), place, std::nullopt, true, at);
    bringForward(*scene);
}

void WindowRegistry::bringForward(WindowScene& scene) {
    Impl& d = *impl_;
    const Impl::Shown* shown = d.find(scene.id());
    // The id alone is not enough: after a window closes, its id may be opened again with a new
    // scene, and the old scene must not act on that window.
    if (shown == nullptr || shown->scene.get() != &scene) return;
    // Recorded here as well as in becameKey(), because activateWindow() is a request that the
    // window system may refuse or grant later.
    d.roster.used(scene.id());
    QWidget* window = shown->window;
    if (window->isMinimized()) {
        // A plain show() would leave a minimized window minimized.
        window->showNormal();
    } else {
        window->show();
    }
    window->raise();
    window->activateWindow();
    scheduleSave();
}

std::shared_ptr<WindowScene> WindowRegistry::newWindow() {
    auto scene = openWindow(UUID::random(), std::nullopt, std::nullopt, true, std::nullopt);
    bringForward(*scene);
    return scene;
}

// Acts only when no window is visible; then it brings forward the roster's choice or a new window.
void WindowRegistry::reopen() {
    for (const auto& [id, shown] : impl_->windows) {
        if (shown.window->isVisible()) return;
    }
    bringForward(*scene(std::nullopt));
}

std::vector<std::shared_ptr<WindowScene>> WindowRegistry::openScenes() const {
    std::vector<std::shared_ptr<WindowScene>> out;
    // Follows the roster's order, most recently used first, and includes hidden windows.
    for (const WindowRoster::Entry& entry : impl_->roster.entries()) {
        if (const Impl::Shown* shown = impl_->find(entry.id)) out.push_back(shown->scene);
    }
    return out;
}

void WindowRegistry::closeOtherWindows() {
    Impl& d = *impl_;
    const std::optional<UUID> kept = d.keyOrFirstID();
    if (!kept) return;
    // The ids are collected first because willClose() erases from the map being walked.
    std::vector<UUID> others;
    for (const auto& [id, shown] : d.windows) {
        if (id != *kept) others.push_back(id);
    }
    for (const UUID& id : others) {
        if (const Impl::Shown* shown = d.find(id)) {
            // The pointer is copied because willClose() erases the entry. The widget itself
            // outlives that call, since its deletion is queued, and can still be hidden.
            QWidget* window = shown->window;
            d.willClose(id);
            window->hide();
        }
    }
}

void WindowRegistry::save() {
    if (impl_->restoreAsked) return;  // nothing was made of the stored roster yet: it stays
    // When the roster does not encode, the value stored before is kept.
    if (auto bytes = impl_->roster.encoded()) impl_->defaults.set(impl_->options.rosterKey, std::move(*bytes));
}

// Each call cancels the pending timer and starts another, so the many move events of one drag lead
// to one write, saveDelay after the last.
void WindowRegistry::scheduleSave() {
    Impl& d = *impl_;
    if (d.quitting) return;
    if (d.saving) d.loop.cancel(*d.saving);
    d.saving = d.loop.postAfter(saveDelay, [this] {
        // Reset first, so savePending() is false by the time the write happens and no later call
        // cancels a timer that has fired.
        impl_->saving.reset();
        save();
    });
}

bool WindowRegistry::savePending() const { return impl_->saving.has_value(); }

void WindowRegistry::quit() {
    Impl& d = *impl_;
    // Set before saving, so later events neither schedule a write nor take windows off the roster.
    // The save is made at once, without the delay.
    d.quitting = true;
    if (d.saving) d.loop.cancel(*d.saving);
    d.saving.reset();
    save();
}

bool WindowRegistry::quitting() const { return impl_->quitting; }

void WindowRegistry::offerHandoff(WindowScene& scene) {
    Impl& d = *impl_;
    // Changes in a background window must not replace the handoff of the window in use.
    if (d.keyOrFirstID() != scene.id()) return;
    if (scene.handoff()) {
        if (d.options.offerHandoff) d.options.offerHandoff(*scene.handoff());
    } else if (d.options.withdrawHandoff) {
        d.options.withdrawHandoff();
    }
}

void WindowRegistry::retitle() {
    for (const auto& [id, shown] : impl_->windows) impl_->setTitle(shown);
}

// Refreshes the title only; nothing that is stored changes, so no save is scheduled.
void WindowRegistry::shownChanged(WindowScene& scene) {
    Impl& d = *impl_;
    const Impl::Shown* shown = d.find(scene.id());
    if (shown != nullptr && shown->scene.get() == &scene) d.setTitle(*shown);
}

void WindowRegistry::placeChanged(WindowScene& scene) {
    Impl& d = *impl_;
    const Impl::Shown* shown = d.find(scene.id());
    if (shown == nullptr || shown->scene.get() != &scene) return;
    // The frame is left out because window events report it through moved().
    d.roster.moved(scene.id(), scene.place(), std::nullopt, scene.sidebar().collapsed());
    d.setTitle(*shown);
    scheduleSave();
}

std::optional<UUID> WindowRegistry::windowID(const QWidget* window) const { return impl_->idOf(window); }

// The registry keeps ownership of the widget. An unknown or closed id gives null.
QWidget* WindowRegistry::window(const UUID& id) const {
    const Impl::Shown* shown = impl_->find(id);
    return shown != nullptr ? shown->window : nullptr;
}

const WindowRoster& WindowRegistry::roster() const { return impl_->roster; }

}  // namespace orvan
