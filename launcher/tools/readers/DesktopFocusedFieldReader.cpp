/*
 * Tells whether the keyboard focus in another process's window sits in a password field. A request
 * goes to the work executor, which turns the X window into a process id and then, inside a call on
 * the accessibility bus, looks for that process's focused node. One deadline, fixed when the
 * request arrives, is checked between these steps, and the answer goes back through the owner's
 * post function.
 */
#include "launcher/tools/readers/DesktopFocusedFieldReader.h"

#include <mutex>

#include "base/async/BlockingExecutor.h"
#include "launcher/tools/readers/AtspiBus.h"
#include "launcher/tools/readers/AtspiNode.h"
#include "os/x11/XcbDesktopWindows.h"

namespace orvan {

FocusedField focusedFieldOf(const AccessibleNode& app, int maxNodes, const std::function<bool()>& expired) {
    if (expired()) return FocusedField::unknown;
    // A node named by the app settles the answer without a tree walk, so maxNodes plays no part
    // here.
    if (const auto named = app.focusedDescendant()) {
        return named->passwordText() ? FocusedField::password : FocusedField::ordinary;
    }
    FocusedField field = FocusedField::unknown;
    visitBreadthFirst(app, maxNodes, [&](const AccessibleNode& node) {
        // True ends the walk. The field is still unknown at this point, so running out of time
        // midway never reports an ordinary field.
        if (expired()) return true;
        if (!node.focused()) return false;
        field = node.passwordText() ? FocusedField::password : FocusedField::ordinary;
        return true;
    });
    return field;
}

// The X connection, made on the first read off the main thread.
struct DesktopFocusedFieldReader::Desktop {
    std::optional<std::string> display;
    AtspiBus* bus = nullptr;
    std::mutex mutex;
    bool tried = false;
    std::unique_ptr<XcbDesktopWindows> windows;

    std::optional<std::int32_t> processOf(std::uint64_t window) {
        std::lock_guard lock(mutex);
        if (!tried) {
            // Set before connecting, so a failed attempt is not repeated: windows stays null and
            // later reads answer none at once.
            tried = true;
            windows = XcbDesktopWindows::connect(display);
        }
        if (!windows) return std::nullopt;
        const DesktopState state = windows->read();
        // A focus window 0x400005 that is not in the list, with 0x400001 of process 20 active,
        // gives process 20 through the fallback below.
        const DesktopWindow* found = state.find(static_cast<std::uint32_t>(window));
        // The input focus may sit on a window inside the app's top-level one: the active window then.
        if ((found == nullptr || !found->pid) && state.activeWindow) found = state.find(*state.activeWindow);
        if (found == nullptr) return std::nullopt;
        return found->pid;
    }

    FocusedField read(std::uint64_t window, std::chrono::steady_clock::time_point deadline) {
        const auto expired = [deadline] { return std::chrono::steady_clock::now() >= deadline; };
        const std::optional<std::int32_t> pid = processOf(window);
        if (!pid || expired()) return FocusedField::unknown;
        return bus->call([&](const OrvanAccessibilityFunctions* module) {
            // Asked again because the call may have waited for its turn on the bus's thread.
            if (module == nullptr || expired()) return FocusedField::unknown;
            const auto app = atspiApplication(*module, *pid);
            if (!app) return FocusedField::unknown;
            return focusedFieldOf(*app, kMaxNodes, expired);
        });
    }
};

DesktopFocusedFieldReader::DesktopFocusedFieldReader(Options options)
    : options_(std::move(options)), desktop_(std::make_shared<Desktop>()) {
    desktop_->display = options_.display;
    desktop_->bus = options_.bus != nullptr ? options_.bus : &AtspiBus::shared();
    if (options_.work == nullptr) options_.work = &blockingExecutor();
}

DesktopFocusedFieldReader::~DesktopFocusedFieldReader() = default;

void DesktopFocusedFieldReader::read(std::uint64_t window, std::function<void(FocusedField)> done) {
    // The read holds the connections, not the reader: a reader that goes meanwhile leaves them to it.
    const auto deadline = std::chrono::steady_clock::now() + kTimeLimit;
    // Mutable so that done can be moved on into the posted answer; in a const closure the move
    // would be a copy.
    options_.work->post([desktop = desktop_, post = options_.post, window, deadline, done = std::move(done)]() mutable {
        const FocusedField field = desktop->read(window, deadline);
        post([done = std::move(done), field] { done(field); });
    });
}

}  // namespace orvan
