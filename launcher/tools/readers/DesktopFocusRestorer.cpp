/*
 * Notes which window and caret an app had, and later puts both back. capture() posts the caret
 * read to `caretWork` and returns at once with an id; restoreFocus() looks that id up and starts a
 * coroutine that does the window's part on `work`, then the caret's part on `caretWork`. The two
 * sides meet in a shared Capture, where the restore waits for the read. The returned plan tells
 * what was really changed: `focus` for the window or field, `selection` for the caret.
 */
#include "launcher/tools/readers/DesktopFocusRestorer.h"

#include <condition_variable>
#include <mutex>

#include "base/async/Offload.h"
#include "base/async/SerialQueue.h"
#include "launcher/tools/readers/AtspiBus.h"
#include "launcher/tools/readers/CaretAccess.h"
#include "os/log/Log.h"
#include "os/x11/DesktopWindows.h"

namespace orvan {

// Shared by the kept map, the posted read and a running restore, so it lives until the last of
// them is done. `pid` is set before the read is posted and not written again; `caret` is touched
// only under `mutex`.
struct DesktopFocusRestorer::Capture {
    std::int32_t pid = 0;
    std::mutex mutex;
    std::condition_variable read;
    std::optional<CaretCapture> caret;  // once read
};

namespace {

std::string windowName(std::uint32_t window) {
    // Ten characters and the terminating zero are the longest text a 32-bit id gives, as in
    // 0xffffffff.
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", window);
    return text;
}

// The window's part: false when the window is gone (nothing more is tried).
bool putWindowBack(DesktopWindows* windows, std::optional<std::int32_t> pid, std::uint32_t window,
                   std::optional<std::uint32_t> time, FocusRestore::Plan& plan) {
    const Logger& log = log::insert();
    if (windows == nullptr) {
        // True although nothing was done: the window is not known to be gone, so the caret's part
        // still goes ahead.
        log.notice("window %{public}s not activated again: no window manager answers", windowName(window));
        return true;
    }
    const DesktopState state = windows->read();
    // The pids are compared only when both are known; a window that does not tell its process is
    // accepted by its id alone.
    const DesktopWindow* found = state.find(window);
    // X reuses window ids: a window of another process with the same id is not the one noted.
    if (found == nullptr || (pid && found->pid && *found->pid != *pid)) {
        log.notice("focus not put back: its window %{public}s is gone", windowName(window));
        return false;
    }
    if (found->hidden) windows->restore(window);
    // An app that is already active gets no request, and plan.focus stays false.
    if (state.activeWindow != window) {
        windows->requestActive(window, time);
        plan.focus = true;
        log.notice("window %{public}s activated again, for the action at %{public}s", windowName(window),
                   time ? std::to_string(*time) : std::string("now"));
    }
    return true;
}

using CaretClock = std::chrono::steady_clock;

void putCaretBack(DesktopFocusRestorer::Capture* capture, CaretAccess* carets, CaretClock::time_point deadline,
                  FocusRestore::Plan& plan) {
    const Logger& log = log::insert();
    if (capture == nullptr) {
        log.notice("caret not put back: none was noted");
        return;
    }
    // Checked before anything else is tried on the bus, as this work may have sat in the queue
    // past the bound.
    if (CaretClock::now() >= deadline) {
        log.notice("caret not put back: the accessibility bus was busy until the paste could wait no longer");
        return;
    }
    std::optional<CaretCapture> caret;
    {
        std::unique_lock lock(capture->mutex);
        // The wait ends at the nearer of the two limits: with 200 ms left to the deadline it lasts
        // 200 ms, not 500. A caret that is already read satisfies the predicate, so there is no
        // wait at all.
        capture->read.wait_until(lock, std::min(CaretClock::now() + DesktopFocusRestorer::kCaretWait, deadline),
                                 [&] { return capture->caret.has_value(); });
        // Copied so that the lock is not held during the round trips of put(); the copy also keeps
        // the field alive.
        caret = capture->caret;
    }
    if (!caret) {
        log.notice("caret not put back: the app did not tell it in time");
        return;
    }
    if (!caret->spot) {
        log.notice("caret not put back: %{public}s", caret->why);
        return;
    }
    if (carets == nullptr) {
        log.notice("caret not put back: the accessibility bus cannot be reached");
        return;
    }
    const CaretPut put = carets->put(*caret->spot);
    // Keeps what the window's part set: a field that never lost the focus must not turn it back to
    // false.
    plan.focus = plan.focus || put.focused;
    plan.selection = put.moved;
    if (!put.why.empty()) {
        log.notice("caret not put back: %{public}s", put.why);
    } else if (put.moved) {
        log.notice("caret put back at %{public}ld", static_cast<long>(caret->spot->offset));
    }
}

// Copies of the functions, so that the coroutine needs no access to the restorer's options. The
// executors are only pointed to and have to outlive the work given to them.
struct RestoreWork {
    Executor* windowWork;
    Executor* caretWork;
    std::function<DesktopWindows*()> windows;
    std::function<CaretAccess*()> carets;
};

// The parameters are taken by value because they must live in the coroutine's frame: the lambdas
// below refer to them from other threads while the coroutine is suspended.
Task<FocusRestore::Plan> restoreCapture(RestoreWork work, std::shared_ptr<DesktopFocusRestorer::Capture> capture,
                                        std::optional<std::uint64_t> window, std::optional<std::uint32_t> eventTime,
                                        CaretClock::time_point deadline) {
    FocusRestore::Plan plan = FocusRestore::Plan::nothing;
    if (window) {
        const std::optional<std::int32_t> pid = capture ? std::optional(capture->pid) : std::nullopt;
        const auto windowPart = co_await offload(*work.windowWork, [&] {
            FocusRestore::Plan done = FocusRestore::Plan::nothing;
            const bool there = putWindowBack(work.windows ? work.windows() : nullptr, pid,
                                             static_cast<std::uint32_t>(*window), eventTime, done);
            return std::pair(there, done);
        });
        plan = windowPart.second;
        // With the window gone there is no field to return to, so the caret is not tried.
        if (!windowPart.first) co_return plan;
    }
    co_return co_await offload(*work.caretWork, [&] {
        FocusRestore::Plan done = plan;
        putCaretBack(capture.get(), work.carets ? work.carets() : nullptr, deadline, done);
        return done;
    });
}

}  // namespace

DesktopFocusRestorer::DesktopFocusRestorer(Options options) : options_(std::move(options)) {
    if (options_.work == nullptr) {
        ownWork_ = std::make_unique<SerialQueue>("orvan-focus");
        options_.work = ownWork_.get();
    }
    // The shared bus is asked for only when no executor was given.
    if (options_.caretWork == nullptr) options_.caretWork = &AtspiBus::shared().executor();
}

// A kept capture's field is let go on the bus's thread by its own holder.
DesktopFocusRestorer::~DesktopFocusRestorer() = default;

FocusSnapshot DesktopFocusRestorer::capture(std::int32_t pid, std::uint32_t window) {
    auto capture = std::make_shared<Capture>();
    capture->pid = pid;
    const std::uint64_t id = ++captures_;
    // Ids only grow and the map is ordered by them, so begin() is the oldest capture: the fifth
    // one drops the first. A read still under way keeps its dropped Capture alive through the
    // lambda.
    kept_[id] = capture;
    while (kept_.size() > kKept) kept_.erase(kept_.begin());
    // Captures no `this`, only its own copies.
    options_.caretWork->post([capture, carets = options_.carets] {
        CaretAccess* access = carets ? carets() : nullptr;
        CaretCapture read = access != nullptr ? access->capture(capture->pid)
                                              : CaretCapture{.why = "the accessibility bus cannot be reached"};
        {
            // The app is asked before the lock is taken, so a slow app does not hold the mutex
            // against a waiting restore.
            std::lock_guard lock(capture->mutex);
            capture->caret = std::move(read);
        }
        capture->read.notify_all();
    });
    return FocusSnapshot{.element = id, .window = window};
}

Task<FocusRestore::Plan> DesktopFocusRestorer::restoreFocus(FocusSnapshot focus, std::optional<std::uint32_t> eventTime,
                                                            Duration within) {
    std::shared_ptr<Capture> capture;
    if (focus.element) {
        if (const auto found = kept_.find(*focus.element); found != kept_.end()) capture = found->second;
    }
    // An ordinary function, not a coroutine: the lookup and the deadline belong to the moment of
    // the call. The bound covers both parts, so time spent on the window is taken from the
    // caret's.
    const auto deadline = CaretClock::now() + std::chrono::duration_cast<CaretClock::duration>(within);
    return restoreCapture(RestoreWork{options_.work, options_.caretWork, options_.windows, options_.carets},
                          std::move(capture), focus.window, eventTime, deadline);
}

}  // namespace orvan
