/*
 * Runs the switcher from the held shortcut to the focused window. restartListener() and listen()
 * claim the shortcut, handleKeyEvent() turns key and mouse events into begin(), step(), commit()
 * or cancel(), and loadSession() fills the window list, opens the panel and then adds icons and
 * pictures. Desktop reads are offloaded to parts_.work, so state can change during each wait:
 * session work carries a token from generation_, listener work a number from listener_, and a
 * stale result is dropped. A commit ends the session first and then focuses the window in a
 * separate task, focusWork_, which a new session cancels. The recency list, fed by commits and by
 * desktop changes, decides the order of the cards.
 */
#include "launcher/tools/switcher/WindowSwitcher.h"

#include <algorithm>
#include <chrono>

#include "base/async/Cancellation.h"
#include "base/async/Offload.h"
#include "base/async/Sleep.h"
#include "launcher/tools/switcher/WindowSwitcherPreferences.h"
#include "os/hotkeys/DesktopShortcuts.h"
#include "os/log/Log.h"

namespace orvan {

namespace {

const Logger& switcherLog() {
    static const Logger logger = log::category("switcher");
    return logger;
}

// The modifiers whose release can end a session. Shift is left out because it only reverses the
// direction, so pressing or releasing it during a session must not commit.
constexpr std::uint32_t kHoldable = Shortcut::command | Shortcut::option | Shortcut::control;
// These are X keysyms, the same numbering that event.key is compared in.
constexpr std::uint32_t kReturn = 0xff0d;
constexpr std::uint32_t kKeypadEnter = 0xff8d;
constexpr std::uint32_t kEscape = 0xff1b;
constexpr std::uint32_t kLeft = 0xff51;
constexpr std::uint32_t kUp = 0xff52;
constexpr std::uint32_t kRight = 0xff53;
constexpr std::uint32_t kDown = 0xff54;

// How long the window manager has to make a requested window the active one, and how often it is asked.
constexpr auto kReadBack = std::chrono::milliseconds(250);
constexpr auto kReadBackStep = std::chrono::milliseconds(25);
constexpr int kPictureWidth = 420;
constexpr int kPictureHeight = 400;
// The cards draw an app's icon at 58 points at most.
constexpr int kIconSize = 64;

}  // namespace

// tasks_ is built from parts_.loop, so parts_ has to be initialised before it. The key handler is
// installed here but gets its shortcut only when listen() calls hold().
WindowSwitcher::WindowSwitcher(Parts parts) : parts_(std::move(parts)), tasks_(parts_.loop) {
    parts_.preferences.onSaved([this] { restartListener(); });
    if (parts_.keys != nullptr) {
        parts_.keys->setHandler([this](const HeldKeyEvent& event) { return handleKeyEvent(event); });
    }
}

// Every callback registered here captures `this`, so each is taken back. A desktop change already
// posted to the loop can't be withdrawn; it finds *alive_ false and returns before touching a
// member.
WindowSwitcher::~WindowSwitcher() {
    *alive_ = false;
    parts_.preferences.onSaved(nullptr);
    if (parts_.keys != nullptr) {
        parts_.keys->setHandler(nullptr);
        parts_.keys->hold(std::nullopt);
    }
    if (parts_.desktop != nullptr) parts_.desktop->watch(nullptr);
}

// An unchanged status returns early, so a repeated failure is neither logged nor published twice.
void WindowSwitcher::setStatus(std::optional<std::string> status) {
    if (status_ == status) return;
    if (status) switcherLog().notice("window switcher: %{public}s", *status);
    status_ = std::move(status);
    publish();
}

void WindowSwitcher::start() { restartListener(); }

// Also stops the focus retries of an earlier commit, which would otherwise go on asking for a
// window after the machine wakes.
void WindowSwitcher::willSleep() {
    if (focusWork_) focusWork_->cancel();
    cancel();
}

// Tears everything down before deciding whether to listen again, so it serves the first start, a
// saved preference and switching the feature off alike. With the feature disabled it stops after
// the teardown, with the key released and no status.
void WindowSwitcher::restartListener() {
    if (focusWork_) focusWork_->cancel();
    focusWork_.reset();
    cancel();
    stopTracking();
    // Makes a listen() or followDesktop() still waiting for its desktop read stale: each compares
    // its own number with this one when it resumes.
    ++listener_;
    listening_ = false;
    if (parts_.keys != nullptr) parts_.keys->hold(std::nullopt);
    setStatus(std::nullopt);
    if (!parts_.preferences.enabled()) return;
    if (parts_.desktop == nullptr || parts_.keys == nullptr) {
        setStatus(parts_.unavailable.value_or(SwitcherTexts::wayland));
        return;
    }
    tasks_.spawn(listen(listener_));
}

// Claims the shortcut only once a window manager is running and the desktop doesn't use the key
// itself. Each failure sets its own status and leaves listening_ false, which also keeps
// beginPreview() from opening a session.
Task<void> WindowSwitcher::listen(std::uint64_t listener) {
    DesktopWindows* desktop = parts_.desktop;
    const DesktopShortcuts* desktopShortcuts = parts_.desktopShortcuts;
    const auto shortcut = parts_.shortcut ? parts_.shortcut() : std::nullopt;
    // The desktop's own bindings are read from its settings (a program run): off the main thread too.
    const auto [state, taken] = co_await offload(parts_.work, [desktop, desktopShortcuts, shortcut] {
        const bool isTaken = shortcut && desktopShortcuts != nullptr && desktopShortcuts->isTaken(*shortcut);
        return std::make_pair(desktop->read(), isTaken);
    });
    // Preferences may have been saved during the read. The newer listener then owns the key, and
    // this one must not hold it again.
    if (listener != listener_) co_return;
    if (!state.managed) {
        setStatus(SwitcherTexts::noWindowManager);
        co_return;
    }
    if (taken) {
        setStatus(SwitcherTexts::keyTaken);
        co_return;
    }
    switch (parts_.keys->hold(shortcut)) {
        case HeldKeys::HoldResult::held: break;
        case HeldKeys::HoldResult::refused: setStatus(SwitcherTexts::keyRefused); co_return;
        case HeldKeys::HoldResult::unavailable:
            setStatus(parts_.unavailable.value_or(SwitcherTexts::wayland));
            co_return;
    }
    listening_ = true;
    switcherLog().info("the window switcher listens for %{public}s",
                       shortcut ? shortcut->description() : std::string("no key"));
    // Fills in the front app now, since followDesktop() reports one only after the next change.
    // Until then the first key press and the first commit rely on this value.
    if (const auto front = frontProcess(state)) {
        const DesktopWindow* active = state.find(*state.activeWindow);
        frontApp_ = SwitcherApp{*front, appNameOf(*active), active->className};
    }
    startTracking();
    publish();
}

// MARK: keys

std::string SwitcherTexts::hintFor(const std::optional<Shortcut>& shortcut) {
    if (!shortcut) return hint;
    // Clearing the modifiers leaves the name of the key alone.
    const std::string key = Shortcut{.key = shortcut->key, .modifiers = 0}.description();
    constexpr std::string_view tab = "Tab / ⇧Tab";
    // Swaps the key names at the start of the hint and keeps the rest. The cut is in bytes, 12
    // here because the arrow takes three in UTF-8, so the hint has to begin with exactly the text
    // in `tab`. A key described as "Space" gives "Space / ⇧Space" and then the remainder.
    return key + " / ⇧" + key + std::string(std::string_view(hint).substr(tab.size()));
}

std::string WindowSwitcher::hint() const {
    return SwitcherTexts::hintFor(parts_.shortcut ? parts_.shortcut() : std::nullopt);
}

// Returns true for the events the switcher takes for itself. Outside a session that is only the
// key press that opens one.
bool WindowSwitcher::handleKeyEvent(const HeldKeyEvent& event) {
    // Kept for every event, as the later activation requests pass this time to the window manager.
    sessionTime_ = event.time;
    const auto shortcut = parts_.shortcut ? parts_.shortcut() : std::nullopt;
    if (!active_) {
        if (event.type != HeldKeyEvent::Type::keyDown) return false;
        if (!shortcut || event.key != shortcut->key) return false;
        const std::uint32_t held = shortcut->modifiers & kHoldable;
        // A shortcut without a holdable modifier has nothing whose release could commit, so it
        // can't open a session.
        if (held == 0) return false;
        // The holdable modifiers must match exactly, while Shift is masked out. With Option+Tab,
        // Option+Shift+Tab opens a session in reverse, but Option+Control+Tab does not open one.
        if ((event.modifiers & kHoldable) != held) return false;
        if (parts_.own.hasModalWindow()) return false;
        if (parts_.preferences.leavesShortcut(frontApp_ ? frontApp_->className : std::string())) return false;
        heldModifiers_ = held;
        begin((event.modifiers & Shortcut::shift) != 0);
        return true;
    }
    switch (event.type) {
        case HeldKeyEvent::Type::mouseDown:
            // A press inside the panel is left to the cards, which commit on a click; a press
            // elsewhere ends the session.
            if (panelShown_ && panelHost_ != nullptr && panelHost_->contains(event.x, event.y)) return false;
            cancel();
            return false;
        case HeldKeyEvent::Type::keyDown:
            switch (event.key) {
                case kReturn:
                case kKeypadEnter: commit(); return true;
                case kEscape: cancel(); return true;
                case kLeft: step(-1); return true;
                case kRight: step(1); return true;
                // One row is as many steps as the grid has columns, so with four columns Down
                // moves the selection by four.
                case kDown: step(layout_.columns); return true;
                case kUp: step(-layout_.columns); return true;
                default:
                    if (shortcut && event.key == shortcut->key) {
                        step((event.modifiers & Shortcut::shift) != 0 ? -1 : 1);
                        return true;
                    }
                    // Any other key ends the session without switching and is passed on.
                    cancel();
                    return false;
            }
        case HeldKeyEvent::Type::keyUp:
            // The releases of the keys taken above are taken too, so no release arrives elsewhere
            // without its press.
            if (shortcut && event.key == shortcut->key) return true;
            return event.key == kLeft || event.key == kRight || event.key == kUp || event.key == kDown ||
                   event.key == kReturn || event.key == kEscape || event.key == kKeypadEnter;
        case HeldKeyEvent::Type::modifiers:
            // Letting go of any one held modifier commits: with Option+Control held, releasing
            // either is enough. In a preview heldModifiers_ is 0, so this test is always true and
            // modifiers don't commit.
            if ((event.modifiers & heldModifiers_) == heldModifiers_) return false;
            commit();
            return false;
    }
    return false;
}

// MARK: session

void WindowSwitcher::beginPreview() {
    if (!listening_) {
        setStatus(SwitcherTexts::previewNeedsSwitcher);
        return;
    }
    heldModifiers_ = 0;
    begin(false);
}

// Activates the session before the windows are known, so keys pressed during the read already
// count: step() collects them in pendingSteps_ and commit() sets commitAfterLoad_.
void WindowSwitcher::begin(bool reverse) {
    // A focus attempt left from the last commit would compete with this session for the front.
    if (focusWork_) focusWork_->cancel();
    focusWork_.reset();
    active_ = true;
    windows_.clear();
    images_.clear();
    icons_.clear();
    selected_ = 0;
    previewStatus_.reset();
    pendingSteps_ = reverse ? -1 : 1;
    commitAfterLoad_ = false;
    const std::uint64_t token = ++generation_;
    if (parts_.activity != nullptr) {
        // Presses arrive from the activity watcher rather than as key events, so they are turned
        // into the same event type. They carry the time of the last event, which leaves
        // sessionTime_ as it was.
        clicks_ = parts_.activity->watch([this](const KeyActivity& activity) {
            if (activity.kind != KeyActivity::Kind::pointerDown) return;
            handleKeyEvent({HeldKeyEvent::Type::mouseDown, 0, activity.modifiers, sessionTime_.value_or(0), activity.x,
                            activity.y});
        });
    }
    publish();
    work_ = tasks_.spawn(loadSession(token, reverse));
}

// Preferences and the app's own windows are read before the first wait; only the desktop read
// leaves the loop's thread. The panel is shown before icons and pictures are loaded, so slow
// pictures don't hold it up.
Task<void> WindowSwitcher::loadSession(std::uint64_t token, bool reverse) {
    const std::vector<OwnWindow> own = parts_.own.windows();
    const bool allSpaces = parts_.preferences.allSpaces();
    const bool includeMinimized = parts_.preferences.includeMinimized();
    DesktopWindows* desktop = parts_.desktop;
    const DesktopState state = co_await offload(parts_.work, [desktop] { return desktop->read(); });
    if (!current(token) || co_await isCancelled()) co_return;

    const auto frontPid = frontProcess(state);
    const auto apps = eligibleApps(state, parts_.preferences, frontPid, parts_.ownPid);
    auto ownList =
        ownWindows(own, parts_.preferences, frontPid, parts_.ownPid, parts_.ownClass, allSpaces, includeMinimized);
    auto list = enumerateWindows(state, apps, std::move(ownList), allSpaces, includeMinimized);
    windows_ = recency_.ordered(std::move(list), [](const SwitchableWindow& w) { return w.key; });
    if (windows_.empty()) {
        setStatus(SwitcherTexts::noWindows);
        cancel();
        co_return;
    }
    // Forward, the second window (the one used before the current) unless the front app owns none listed.
    const bool foreign = !frontPid || windows_.front().pid != *frontPid;
    // The first step is already in pendingSteps_. Forward with one extra press gives 2, the third
    // window. If the front app owns none of the list, the first entry is itself the previous
    // window, so one step is taken off and a single press selects index 0.
    const int x = pendingSteps_ - (foreign && !reverse ? 1 : 0);
    const int n = static_cast<int>(windows_.size());
    // The remainder can be negative in C++, hence the added n: with 5 windows and -1, (-1 + 5) % 5
    // selects index 4, the last.
    selected_ = ((x % n) + n) % n;
    publish();
    // The modifier was released during the read: switch at once, without showing the panel.
    // commit() also cancels this task, so nothing may follow it.
    if (commitAfterLoad_) {
        commit();
        co_return;
    }
    std::optional<DesktopRect> frontWindow;
    if (state.activeWindow) {
        if (const DesktopWindow* active = state.find(*state.activeWindow)) frontWindow = active->frame;
    }
    showPanel(frontWindow);
    co_await loadIcons(token);
    co_await loadPreviews(token, state.compositing);
}

void WindowSwitcher::step(int delta) {
    if (windows_.empty()) {
        pendingSteps_ += delta;
        return;
    }
    selected_ = wrapIndex(selected_, delta, static_cast<int>(windows_.size()));
    publish();
}

// Selects and commits in one go; an index outside the list, or a call after the session has ended,
// does nothing.
void WindowSwitcher::choose(int index) {
    if (!active_ || index < 0 || index >= static_cast<int>(windows_.size())) return;
    selected_ = index;
    publish();
    commit();
}

void WindowSwitcher::commit() {
    if (!active_) return;
    // selected_ is 0 while the list is still empty, so this holds until loadSession() has filled
    // it. The commit is then remembered and carried out there.
    if (selected_ >= static_cast<int>(windows_.size())) {
        commitAfterLoad_ = true;
        return;
    }
    // A copy, because cancel() clears windows_ on the next line.
    const SwitchableWindow window = windows_[static_cast<std::size_t>(selected_)];
    cancel();
    // Tells a followDesktop() already under way that a more recent use exists, so it leaves the
    // order alone.
    ++uses_;
    recency_.touch(window.key);
    if (!window.element) {
        focusWork_ = tasks_.spawn(focusOwn(window));
    } else {
        // The app in front at the moment of the commit. focusExternal() compares against it to
        // notice that the person has gone elsewhere.
        const auto frontPid = frontApp_ ? std::optional<std::int32_t>(frontApp_->pid) : std::nullopt;
        focusWork_ = tasks_.spawn(focusExternal(window, frontPid));
    }
}

// Ends a session for every outcome, a commit included, and may be called without one: the state is
// cleared and published either way, but the key source hears endSession() only if a session was
// active.
void WindowSwitcher::cancel() {
    const bool wasActive = active_;
    active_ = false;
    clicks_.reset();
    // Cancelling the task alone would not stop a read already handed off; the new number makes its
    // result stale when it returns.
    ++generation_;
    if (work_) work_->cancel();
    work_.reset();
    if (panelShown_ && panelHost_ != nullptr) panelHost_->hide();
    panelShown_ = false;
    windows_.clear();
    images_.clear();
    icons_.clear();
    commitAfterLoad_ = false;
    if (wasActive && parts_.keys != nullptr) parts_.keys->endSession();
    publish();
}

void WindowSwitcher::showPanel(std::optional<DesktopRect> frontWindow) {
    std::optional<DesktopRect> area;
    if (panelHost_ != nullptr) area = panelHost_->screenArea(parts_.preferences.display(), frontWindow);
    // Without a panel host or a screen area the grid is laid out for a fixed size, so layout_
    // still has columns for the arrow keys.
    const DesktopRect chosen = area.value_or(DesktopRect{0, 0, 1100, 750});
    layout_ = SwitcherLayout(static_cast<int>(windows_.size()), chosen.width, chosen.height);
    // The new layout is published before the host shows the panel, so it doesn't open with the
    // last session's grid.
    publish();
    if (panelHost_ != nullptr) {
        panelHost_->show(chosen);
        panelShown_ = true;
    }
}

// MARK: pictures

Task<void> WindowSwitcher::loadIcons(std::uint64_t token) {
    // Ids are copied out because windows_ may be cleared while the icons are read.
    std::vector<std::pair<std::string, std::uint32_t>> asked;
    for (const SwitchableWindow& window : windows_) {
        // This app's windows carry its icon as other apps' windows carry theirs.
        if (const auto x11 = window.element ? window.element : window.windowID) asked.emplace_back(window.id, *x11);
    }
    if (asked.empty()) co_return;
    DesktopWindows* desktop = parts_.desktop;
    // One trip off the main thread for all of them: each is a single property read.
    auto icons = co_await offload(parts_.work, [desktop, asked] {
        std::vector<std::pair<std::string, WindowPicture>> found;
        for (const auto& [id, window] : asked) {
            if (auto icon = desktop->icon(window, kIconSize)) found.emplace_back(id, std::move(*icon));
        }
        return found;
    });
    if (!current(token) || co_await isCancelled() || icons.empty()) co_return;
    for (auto& [id, icon] : icons) icons_[id] = std::move(icon);
    publish();
}

Task<void> WindowSwitcher::loadPreviews(std::uint64_t token, bool compositing) {
    if (!parts_.preferences.thumbnails()) co_return;
    if (!compositing) {
        previewStatus_ = SwitcherTexts::noCompositor;
        status_ = SwitcherTexts::noCompositorStatus;
        publish();
        co_return;
    }
    // A copy, since a cancel during one of the waits below clears windows_ under the loop.
    const std::vector<SwitchableWindow> listed = windows_;
    int missing = 0;
    DesktopWindows* desktop = parts_.desktop;
    for (const SwitchableWindow& window : listed) {
        // Checked before and after each picture: the session can end during any of them, and a
        // late picture must not land in the next session's images_.
        if (!current(token) || co_await isCancelled()) co_return;
        if (!window.windowID || window.minimized) {
            ++missing;
            continue;
        }
        const std::uint32_t id = *window.windowID;
        auto picture = co_await offload(parts_.work,
                                        [desktop, id] { return desktop->picture(id, kPictureWidth, kPictureHeight); });
        if (!current(token) || co_await isCancelled()) co_return;
        if (!picture) {
            ++missing;
            continue;
        }
        images_[window.id] = std::move(*picture);
        // Published one by one, so each card gets its picture as soon as it is there.
        publish();
    }
    // With three windows, one minimised and two pictures read, missing is 1 and the status says
    // some are missing. If no picture came at all it says there are none, and if every one came it
    // stays unset.
    if (current(token) && missing > 0) {
        previewStatus_ = images_.empty() ? SwitcherTexts::noPreviews : SwitcherTexts::somePreviews;
        publish();
    }
}

// MARK: focusing

Task<bool> WindowSwitcher::raise(SwitchableWindow window) {
    DesktopWindows* desktop = parts_.desktop;
    const std::uint32_t id = *window.element;
    const std::int32_t pid = window.pid;
    const auto time = sessionTime_;
    co_await offload(parts_.work, [desktop, id, pid, time] {
        const DesktopState state = desktop->read();
        if (const DesktopWindow* listed = state.find(id); listed != nullptr && listed->hidden) desktop->restore(id);
        desktop->requestActive(id, time);
        activateProcess(*desktop, pid, time);
        // Asked again after the process was activated, so that the last request names the chosen
        // window and not just its app.
        desktop->requestActive(id, time);
    });
    // The window manager answers in its own time: read the active window back for a while.
    for (auto waited = std::chrono::milliseconds(0);; waited += kReadBackStep) {
        const auto active = co_await offload(parts_.work, [desktop] { return desktop->activeWindow(); });
        if (active == id) co_return true;
        // The check follows the read, so there is a last look at 250 ms: up to 11 reads, at 0, 25
        // and so on to 250.
        if (waited >= kReadBack) co_return false;
        co_await sleepFor(parts_.loop.clock(), kReadBackStep);
    }
}

// Makes up to three attempts, with pauses of 100, 200 and 300 ms after them, and sets a failure
// status only after the third. The cancellation checks around the waits let a new session stop it
// between steps.
Task<void> WindowSwitcher::focusExternal(SwitchableWindow window, std::optional<std::int32_t> frontPid) {
    co_await checkCancelled();
    DesktopWindows* desktop = parts_.desktop;
    const auto readState = [desktop] { return desktop->read(); };
    {
        const DesktopState state = co_await offload(parts_.work, readState);
        if (!topWindowOf(state, window.pid)) co_return;  // the app has quit
    }
    for (int attempt = 0;; ++attempt) {
        co_await checkCancelled();
        // The person may have moved on to another app meanwhile: then it stays in front.
        const auto front = frontProcess(co_await offload(parts_.work, readState));
        co_await checkCancelled();
        // Goes on while the front app is the one from the commit, the target or this app. With app
        // 10 in front at the commit and 20 chosen, finding 30 in front ends the attempt quietly.
        // With no front app now, it goes on only if there was none then either.
        const bool goOn =
            front ? (*front == frontPid || *front == window.pid || *front == parts_.ownPid) : !frontPid.has_value();
        if (!goOn) co_return;
        const bool raised = co_await raise(window);
        co_await checkCancelled();
        co_await sleepFor(parts_.loop.clock(), std::chrono::milliseconds(100 * (attempt + 1)), ClockKind::continuous);
        co_await checkCancelled();
        const auto after = frontProcess(co_await offload(parts_.work, readState));
        // Both are needed: the window was seen active, and its app is still in front after the
        // pause.
        if (raised && after == window.pid) co_return;
        if (attempt + 1 >= 3) {
            switcherLog().info("the window manager did not focus the chosen window");
            setStatus(SwitcherTexts::focusFailed);
            co_return;
        }
    }
}

// Brings one of this app's own windows forward. The launcher panel has its own way of opening and
// isn't retried; other windows get the same three attempts and pauses as in focusExternal().
Task<void> WindowSwitcher::focusOwn(SwitchableWindow window) {
    co_await checkCancelled();
    const std::int64_t number = *window.own;
    if (!parts_.own.exists(number)) co_return;
    const auto own = parts_.own.windows();
    const bool launcher =
        std::any_of(own.begin(), own.end(), [&](const OwnWindow& w) { return w.number == number && w.launcherPanel; });
    if (launcher) {
        parts_.own.showLauncher();
        co_return;
    }
    for (int attempt = 0;; ++attempt) {
        co_await checkCancelled();
        // The window may have been closed during the last pause.
        if (!parts_.own.exists(number)) co_return;
        parts_.own.bringForward(number);
        if (parts_.desktop != nullptr) {
            DesktopWindows* desktop = parts_.desktop;
            const auto id = static_cast<std::uint32_t>(number);
            const auto time = sessionTime_;
            co_await offload(parts_.work, [desktop, id, time] { desktop->requestActive(id, time); });
        }
        co_await sleepFor(parts_.loop.clock(), std::chrono::milliseconds(100 * (attempt + 1)), ClockKind::continuous);
        co_await checkCancelled();
        if (parts_.own.isKeyWindow(number)) co_return;
        if (attempt + 1 >= 3) {
            setStatus(SwitcherTexts::ownFocusFailed);
            co_return;
        }
    }
}

// MARK: recency

void WindowSwitcher::remember(std::int32_t pid, std::uint32_t window) {
    ++uses_;
    recency_.touch(SwitcherWindowKey::external(pid, window));
}

void WindowSwitcher::rememberOwnWindow(std::int64_t number) {
    const auto windows = parts_.own.windows();
    const auto it =
        std::find_if(windows.begin(), windows.end(), [&](const OwnWindow& w) { return w.number == number; });
    if (it == windows.end()) return;
    // Skips the switcher's own panel, child windows and windows that can't take the keyboard, so
    // they don't enter the order.
    if (it->switcherPanel || it->hasParent || !it->hasTitleBar || !it->canBecomeKey) return;
    // Both sides must exceed 40: a 40 x 300 window is left out, a 41 x 41 one counts.
    if (it->frame.width <= 40 || it->frame.height <= 40) return;
    ++uses_;
    recency_.touch(SwitcherWindowKey::own(number));
}

// Only External keys carry a pid; for the app's own windows get_if gives null and the key stays.
void WindowSwitcher::forgetApplication(std::int32_t pid) {
    auto& keys = recency_.keys;
    keys.erase(std::remove_if(keys.begin(), keys.end(),
                              [pid](const SwitcherWindowKey& key) {
                                  const auto* external = std::get_if<SwitcherWindowKey::External>(&key.value);
                                  return external != nullptr && external->pid == pid;
                              }),
               keys.end());
}

void WindowSwitcher::startTracking() {
    if (parts_.desktop == nullptr) return;
    std::weak_ptr<bool> alive = alive_;
    RunLoop* loop = &parts_.loop;
    const std::uint64_t listener = listener_;
    // The watcher only posts to the loop, through a pointer taken beforehand, so the callback
    // itself reads no member of the switcher.
    parts_.desktop->watch([this, alive, loop, listener](DesktopWindows::Change change) {
        loop->post([this, alive, listener, change] {
            const auto living = alive.lock();
            // The order matters: listener_ is a member and may be read only once the flag shows
            // that the switcher still exists.
            if (!living || !*living || listener != listener_) return;
            // uses_ is passed as it stands before the read, so followDesktop() can tell whether a
            // use came in meanwhile.
            tasks_.spawn(followDesktop(listener, change, uses_));
        });
    });
}

void WindowSwitcher::stopTracking() {
    if (parts_.desktop != nullptr) parts_.desktop->watch(nullptr);
}

Task<void> WindowSwitcher::followDesktop(std::uint64_t listener, DesktopWindows::Change change,
                                         std::uint64_t usesBefore) {
    DesktopWindows* desktop = parts_.desktop;
    const DesktopState state = co_await offload(parts_.work, [desktop] { return desktop->read(); });
    if (listener != listener_ || !listening_) co_return;
    if (change == DesktopWindows::Change::activeWindow) {
        if (!state.activeWindow) co_return;
        const DesktopWindow* active = state.find(*state.activeWindow);
        if (active == nullptr || !active->pid) co_return;
        // The front app is updated even if the recency is left alone below, as the shortcut check
        // and the next commit need the current one.
        frontApp_ = SwitcherApp{*active->pid, appNameOf(*active), active->className};
        // A later, more direct use (a commit) wins over this read.
        if (uses_ != usesBefore) co_return;
        // Own windows are remembered by number, and only if they pass the checks of
        // rememberOwnWindow(); others by process and window.
        if (*active->pid == parts_.ownPid) {
            rememberOwnWindow(active->id);
        } else {
            remember(*active->pid, active->id);
        }
        co_return;
    }
    // A window that left the list takes its key along (X reuses window ids); an app without windows goes.
    auto& keys = recency_.keys;
    keys.erase(std::remove_if(keys.begin(), keys.end(),
                              [&](const SwitcherWindowKey& key) {
                                  const auto* external = std::get_if<SwitcherWindowKey::External>(&key.value);
                                  return external != nullptr && state.find(external->window) == nullptr;
                              }),
               keys.end());
}

}  // namespace orvan
