/*
 * Keeps track of which app is in front and answers questions about it, while the blocking X and
 * accessibility reads run on a work executor. An activation updates the front app and the window
 * kept for its process, starts a title read and then wakes the observers. Title reads finish later
 * as tasks in the scope, whereas a selection read blocks its caller up to a limit. Reads without a
 * replacement in the options go to one shared Desktop, which connects on first use.
 */
#include "launcher/tools/readers/DesktopFrontAppReaders.h"

#include <condition_variable>
#include <mutex>

#include "base/async/BlockingExecutor.h"
#include "base/async/Offload.h"
#include "base/async/RunLoop.h"
#include "launcher/tools/readers/AtspiBus.h"
#include "launcher/tools/readers/CaretAccess.h"
#include "launcher/tools/readers/DesktopFocusRestorer.h"
#include "launcher/tools/readers/SelectionSource.h"
#include "launcher/tools/readers/X11Readers.h"
#include "os/x11/XcbDesktopWindows.h"
#include "os/x11/XcbPrimarySelection.h"
#include "os/x11/XcbSelectionOwners.h"
#include "windows/scene/FrontApp.h"

namespace orvan {

// The X connections, made on first need off the main thread.
struct DesktopFrontAppReaders::Desktop {
    std::optional<std::string> display;
    std::mutex mutex;
    bool tried = false;
    std::unique_ptr<XcbDesktopWindows> windows;
    std::unique_ptr<XcbPrimarySelection> primary;
    std::unique_ptr<AtspiSelectionSource> atspi;
    std::unique_ptr<AtspiCaretAccess> carets;

    // Callers use the pointers without the lock once this returns; nothing assigns them again. An
    // X connection that failed is not tried again and stays null.
    void connect() {
        std::lock_guard lock(mutex);
        if (tried) return;
        tried = true;
        windows = XcbDesktopWindows::connect(display);
        primary = XcbPrimarySelection::connect(display);
        // The bus is reached on its own thread with the first question (not here: this runs there too).
        atspi = std::make_unique<AtspiSelectionSource>(AtspiBus::shared());
        carets = std::make_unique<AtspiCaretAccess>(AtspiBus::shared());
    }

    std::optional<std::string> selection(std::int32_t pid) {
        connect();
        XcbPrimarySelection* owned = primary.get();
        // Turns a missing X connection into no answer, so the chain needs no case of its own for
        // it.
        PrimarySelectionSource primarySource([owned](std::int32_t p) -> std::optional<std::string> {
            if (owned == nullptr) return std::nullopt;
            return owned->text(p);
        });
        // The order is the preference: PRIMARY is asked only when the bus gives no text or an
        // empty one. The chain holds bare pointers, one of them to a local, so it must not outlive
        // this call.
        SelectionChain chain({atspi.get(), &primarySource});
        return chain.selectedText(pid);
    }

    std::optional<std::string> title(std::int32_t pid) {
        connect();
        if (!windows) return std::nullopt;
        return focusedWindowTitleOf(windows->read(), pid);
    }
};

DesktopFrontAppReaders::DesktopFrontAppReaders(Options options)
    : options_(std::move(options)), desktop_(std::make_shared<Desktop>()), tasks_(options_.loop) {
    desktop_->display = options_.display;
    // Taken before the default is filled in: null tells the restorer that no executor was given,
    // and it then uses its own thread and the bus's.
    Executor* const restoreWork = options_.work;
    if (options_.work == nullptr) options_.work = &blockingExecutor();
    // The default reads capture the Desktop by shared pointer and not this, so a read still
    // running when the readers go keeps its connections alive.
    if (!options_.readTitle) {
        options_.readTitle = [desktop = desktop_](std::int32_t pid) { return desktop->title(pid); };
    }
    if (!options_.readSelection) {
        options_.readSelection = [desktop = desktop_](std::int32_t pid) { return desktop->selection(pid); };
    }
    if (!options_.watchPrimary) {
        options_.watchPrimary = [display = options_.display](std::function<void()> changed) {
            return std::shared_ptr<void>(XcbSelectionOwnerWatch::start(display, "PRIMARY", std::move(changed)));
        };
    }
    if (!options_.windows) {
        // The bare pointer it returns stays valid as long as a copy of this function is held,
        // since the function owns a share of the Desktop.
        options_.windows = [desktop = desktop_]() -> DesktopWindows* {
            desktop->connect();
            return desktop->windows.get();
        };
    }
    if (!options_.carets) {
        options_.carets = [desktop = desktop_]() -> CaretAccess* {
            desktop->connect();
            return desktop->carets.get();
        };
    }
    // Made after the defaults above because it takes copies of the windows and carets functions.
    restorer_ = std::make_unique<DesktopFocusRestorer>(DesktopFocusRestorer::Options{
        .work = restoreWork, .caretWork = restoreWork, .windows = options_.windows, .carets = options_.carets});
    // Without a source no app ever comes to the front: frontProcess_ stays 0 and selection reads
    // answer none.
    if (!options_.connectActivations) return;
    // The object is passed as a parameter and not captured: the closure dies at the end of this
    // statement, while a coroutine keeps its parameters in its own frame until it ends.
    tasks_.spawn([](DesktopFrontAppReaders* self) -> Task<void> {
        // Copied before the offload, so the part on the work executor touches no member.
        auto connect = self->options_.connectActivations;
        std::shared_ptr<ActivationSource> source = co_await offload(
            *self->options_.work, [connect]() { return std::shared_ptr<ActivationSource>(connect().release()); });
        if (!source) co_return;
        // The scope ends this task before the readers go: `self` lives while it runs.
        self->sourceHolder_ = source;
        source->watch([self](std::optional<RunningApplication> app) { self->activated(std::move(app)); });
    }(this));
}

DesktopFrontAppReaders::~DesktopFrontAppReaders() {
    // The handler holds a bare pointer to this object, so it is taken out before any member is
    // destroyed.
    if (sourceHolder_) sourceHolder_->watch({});
    primaryWatch_.reset();  // its thread ends before the observers go
}

std::optional<Observable::Subscription> DesktopFrontAppReaders::watchSelection(std::function<void()> changed) {
    if (!primaryWatch_) {
        // The notice may come on any thread, so it only posts to the loop. It holds a loop
        // reference and a weak pointer instead of this: one that arrives after the readers are
        // gone finds no observers. A null handle leaves primaryWatch_ empty, and the next
        // subscriber tries again.
        primaryWatch_ =
            options_.watchPrimary([loop = options_.loop.ref(), owners = std::weak_ptr<Observable>(selectionOwners_)] {
                loop.post([owners] {
                    if (const auto observers = owners.lock()) observers->notify();
                });
            });
    }
    return selectionOwners_->observe(std::move(changed));
}

// All state is set before the observers are told, since their handlers may ask for it. This app
// counts as the one in front, but its window is not kept: with own process 10, activations of 20
// and then 10 leave 10 in front and 20's window still there to give the focus back to.
void DesktopFrontAppReaders::activated(std::optional<RunningApplication> app) {
    front_ = app;
    frontProcess_ = app ? app->processID : 0;
    if (app && app->processID != options_.ownProcessID) {
        windows_[app->processID] = app->window;
        refreshTitle(app->processID);
    }
    lastActivation_ = std::move(app);
    activations_.notify();
}

Observable::Subscription DesktopFrontAppReaders::watchActivations(
    std::function<void(std::optional<RunningApplication>)> handler) {
    // The notification carries no value, so the handler is given lastActivation_, which is set
    // just before it.
    return activations_.observe([this, handler = std::move(handler)] { handler(lastActivation_); });
}

std::optional<FocusSnapshot> DesktopFrontAppReaders::focusSnapshot(std::int64_t processID) {
    if (processID == options_.ownProcessID) return std::nullopt;
    const auto found = windows_.find(processID);
    if (found == windows_.end()) return std::nullopt;
    // Only starts a read; windowTitle gives the old title until the loop has run the task to its
    // end.
    refreshTitle(processID);
    return restorer_->capture(static_cast<std::int32_t>(processID), found->second);
}

LauncherFocusRestorer* DesktopFrontAppReaders::focusRestorer() { return restorer_.get(); }

std::optional<std::string> DesktopFrontAppReaders::windowTitle(std::int64_t processID) const {
    const auto found = titles_.find(processID);
    if (found == titles_.end()) return std::nullopt;
    return found->second;
}

void DesktopFrontAppReaders::refreshTitle(std::int64_t processID) {
    tasks_.spawn([](DesktopFrontAppReaders* self, std::int64_t pid) -> Task<void> {
        auto read = self->options_.readTitle;
        const auto title =
            co_await offload(*self->options_.work, [read, pid] { return read(static_cast<std::int32_t>(pid)); });
        // The scope ends this task before the readers go: `self` lives while it runs.
        if (title && !title->empty()) {
            self->titles_[pid] = *title;
        } else {
            // A failed read or an empty title drops the old entry, so a title that no longer holds
            // is not kept.
            self->titles_.erase(pid);
        }
    }(this, processID));
}

// Blocks the calling thread, so the work executor must run on another one: a task queued for the
// caller's own thread could not start during the wait, which would then end at the limit.
std::optional<std::string> DesktopFrontAppReaders::readSelection(std::chrono::milliseconds limit) {
    const std::int64_t pid = frontProcess_.load();
    if (pid <= 0 || pid == options_.ownProcessID) return std::nullopt;
    // The read may hang on a silent app: it goes on on its own thread, and an answer after the limit is dropped.
    struct Box {
        std::mutex mutex;
        std::condition_variable done;
        // The outer optional tells whether the read has answered, the inner whether it found text.
        // An answer of no selection therefore ends the wait at once instead of using up the limit.
        std::optional<std::optional<std::string>> text;
    };
    // Shared by the caller and the posted read, because the read may finish after the caller has
    // given up and left.
    auto box = std::make_shared<Box>();
    options_.work->post([read = options_.readSelection, box, pid] {
        auto text = read(static_cast<std::int32_t>(pid));
        std::lock_guard lock(box->mutex);
        box->text = std::move(text);
        box->done.notify_all();
    });
    std::unique_lock lock(box->mutex);
    // The predicate also covers an answer that came before the wait began, whose notification
    // nobody heard, and wakeups without one.
    if (!box->done.wait_for(lock, limit, [&] { return box->text.has_value(); })) return std::nullopt;
    return *box->text;
}

}  // namespace orvan
