/*
 * Runs blocking window and selection calls as coroutines that answer within a time limit. The
 * methods turn down a missing part first, and those that only read also turn down this app's own
 * process. The rest goes as a lambda to a helper that races the work on the executor against a
 * timer on the loop.
 */
#include "launcher/tools/readers/X11Readers.h"

#include <atomic>
#include <memory>

#include "base/async/Continuation.h"

namespace orvan {

// The active window counts only when it belongs to the process. With a window of process 20
// active, asking for 20 gives that window, while asking for 30 gives 30's top window, or none if
// it has no such window.
std::optional<FocusedWindow> focusedWindowOf(const DesktopState& state, std::int32_t pid) {
    if (state.activeWindow) {
        if (const DesktopWindow* active = state.find(*state.activeWindow); active != nullptr && active->pid == pid) {
            return FocusedWindow{pid, active->id};
        }
    }
    if (const auto top = topWindowOf(state, pid)) return FocusedWindow{pid, *top};
    return std::nullopt;
}

std::optional<std::string> focusedWindowTitleOf(const DesktopState& state, std::int32_t pid) {
    const auto focus = focusedWindowOf(state, pid);
    if (!focus) return std::nullopt;
    const DesktopWindow* window = state.find(focus->window);
    if (window == nullptr || window->title.empty()) return std::nullopt;
    return window->title;
}

// Runs `work` on the blocking executor; the answer is `fallback` when it takes longer than the time limit.
// The work itself goes on to its end on its thread; its late answer is dropped.
template <class T>
Task<T> X11Readers::bounded(std::function<T()> work, T fallback) {
    Executor& executor = parts_.work;
    RunLoop& loop = parts_.loop;
    co_return co_await withContinuation<T>([&](Continuation<T> continuation) {
        // Shared because either lambda may outlive the other. The exchange returns the old value,
        // so only the first to arrive sees false and resumes the continuation, which must not be
        // resumed twice.
        auto answered = std::make_shared<std::atomic<bool>>(false);
        executor.post([continuation, answered, work = std::move(work)] {
            T value = work();
            if (!answered->exchange(true)) continuation.resume(std::move(value));
        });
        // The timer is not cancelled when the work answers first; it then finds the flag set and
        // does nothing.
        loop.postAfter(kTimeLimit, [continuation, answered, fallback] {
            if (!answered->exchange(true)) continuation.resume(fallback);
        });
    });
}

Task<bool> X11Readers::activate(std::int32_t pid, std::optional<std::uint32_t> time) {
    DesktopWindows* desktop = parts_.desktop;
    if (desktop == nullptr) co_return false;
    // The work may run on past the limit, so it captures the bare pointer and plain values, not
    // this; the desktop must outlive it.
    co_return co_await bounded<bool>([desktop, pid, time] { return activateProcess(*desktop, pid, time); }, false);
}

Task<std::optional<FocusedWindow>> X11Readers::focusSnapshot(std::int32_t pid) {
    DesktopWindows* desktop = parts_.desktop;
    if (desktop == nullptr || pid == parts_.ownPid) co_return std::nullopt;
    co_return co_await bounded<std::optional<FocusedWindow>>(
        [desktop, pid] { return focusedWindowOf(desktop->read(), pid); }, std::nullopt);
}

// True means the request was made, not that the window manager granted it. False after the time
// limit does not rule out that the late work still activates the window.
Task<bool> X11Readers::restoreFocus(FocusedWindow focus, std::optional<std::uint32_t> time) {
    DesktopWindows* desktop = parts_.desktop;
    if (desktop == nullptr) co_return false;
    co_return co_await bounded<bool>(
        [desktop, focus, time] {
            const DesktopState state = desktop->read();
            const DesktopWindow* window = state.find(focus.window);
            if (window == nullptr || window->pid != focus.pid) return false;  // gone (X reuses window ids)
            if (window->hidden) desktop->restore(focus.window);
            desktop->requestActive(focus.window, time);
            return true;
        },
        false);
}

Task<std::optional<std::string>> X11Readers::focusedWindowTitle(std::int32_t pid) {
    DesktopWindows* desktop = parts_.desktop;
    if (desktop == nullptr || pid == parts_.ownPid) co_return std::nullopt;
    co_return co_await bounded<std::optional<std::string>>(
        [desktop, pid] { return focusedWindowTitleOf(desktop->read(), pid); }, std::nullopt);
}

Task<std::optional<std::string>> X11Readers::selectedText(std::int32_t pid) {
    SelectionSource* selection = parts_.selection;
    if (selection == nullptr || pid == parts_.ownPid) co_return std::nullopt;
    co_return co_await bounded<std::optional<std::string>>(
        [selection, pid]() -> std::optional<std::string> {
            auto text = selection->selectedText(pid);
            // An empty text becomes none, so callers have one case for nothing selected.
            if (!text || text->empty()) return std::nullopt;
            return text;
        },
        std::nullopt);
}

}  // namespace orvan
