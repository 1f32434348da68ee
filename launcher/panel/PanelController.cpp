/*
 * Runs the showing, hiding and focus hand-back of one launcher window that is made on first need
 * and then kept. The showing methods note the app in front first, since bringing the panel up can
 * put this app there, and then go through makePanel, prepareEntrance and bringToFront in that
 * order. Both ways of hiding share orderOut, which ends running work and takes the window away at
 * once or after a fade. Two counters keep overlapping fades apart: fadeRun_ decides which fade may
 * still move the opacity, fadeGeneration_ whether the end of a fade-out may still remove the
 * window.
 */
#include "launcher/panel/PanelController.h"

#include <algorithm>
#include <cmath>

#include "base/async/RunLoop.h"
#include "launcher/panel/InsertRoad.h"
#include "os/defaults/UserDefaults.h"
#include "os/log/Log.h"

namespace orvan {

namespace {

// Integer division gives 16666 microseconds, so with punctual timers a fade of 0.12 s ends on its
// eighth tick, at about 0.133 s.
constexpr auto kFadeStep = std::chrono::microseconds(1'000'000 / 60);

std::string bundleName(const std::optional<RunningApplication>& app) {
    return app && !app->name.empty() ? app->name : std::string("none");
}

// The app the focus is with, or goes back to, once the panel is gone.
void logHidden(const std::optional<RunningApplication>& front) {
    log::insert().notice("launcher hides; front %{public}s", bundleName(front));
}

}  // namespace

std::shared_ptr<PanelController> PanelController::create(Options options) {
    auto controller = std::make_shared<PanelController>(Token{}, std::move(options));
    // The state gets a plain pointer, which the destructor takes back. The wiring is done here and
    // not in the constructor because a weak pointer needs the finished shared_ptr.
    controller->state_->setPanel(controller.get());
    std::weak_ptr<PanelController> weak = controller;
    controller->desktop_.onWindowsClosed = [weak] {
        if (auto self = weak.lock()) self->windowsClosed();
    };
    return controller;
}

PanelController::PanelController(Token, Options options)
    : state_(std::move(options.state)),
      desktop_(*options.desktop),
      defaults_(options.defaults
                    ? std::move(options.defaults)
                    : std::shared_ptr<UserDefaults>(std::shared_ptr<UserDefaults>{}, &UserDefaults::standard())),
      makeWindow_(std::move(options.makeWindow)),
      insert_(std::move(options.insert)),
      loop_(options.loop != nullptr ? *options.loop : state_->loop()) {}

PanelController::~PanelController() {
    // Another controller may have registered with the state since; its pointer must stay.
    if (state_ && state_->panel() == this) state_->setPanel(nullptr);
    desktop_.onWindowsClosed = nullptr;
}

std::optional<double> PanelController::stored(std::string_view key) const { return defaults_->doubleValue(key); }

bool PanelController::isOtherApp(const std::optional<RunningApplication>& app) const {
    return app && app->processID != desktop_.ownProcessID();
}

bool PanelController::reduceMotion() const {
    LauncherSettings* settings = state_->neighbours().settings;
    return (settings != nullptr && settings->reduceMotion()) || desktop_.reduceMotion();
}

// ---- making and placing -------------------------------------------------------------------------------------

LauncherWindow& PanelController::makePanel() {
    if (panel_) return *panel_;
    panel_ = makeWindow_();
    const PanelRect size = PanelPlacement::initialSize(stored(widthKey), stored(heightKey));
    PanelRect frame = panel_->frame();
    frame.width = size.width;
    frame.height = size.height;
    // Sized before onResized is connected, so this first frame is not written back to the defaults
    // as if the person had chosen it.
    panel_->setFrame(frame);
    std::weak_ptr<PanelController> weak = weak_from_this();
    panel_->onBecameKey = [weak] {
        if (auto self = weak.lock()) {
            self->keyThisShowing_ = true;
            self->state_->panelFocused();
        }
    };
    panel_->onResignedKey = [weak] {
        if (auto self = weak.lock()) self->scheduleHideCheck();
    };
    panel_->onCloseRequested = [weak] {
        if (auto self = weak.lock()) self->hide();
    };
    panel_->onResized = [weak] {
        if (auto self = weak.lock()) self->saveSize();
    };
    if (LauncherSettings* settings = state_->neighbours().settings) {
        appearance_ = settings->observeAppearance([weak] {
            if (auto self = weak.lock()) self->applyAppearance();
        });
    }
    applyAppearance();
    return *panel_;
}

void PanelController::applyAppearance() {
    if (!panel_) return;
    LauncherSettings* settings = state_->neighbours().settings;
    // Without settings the panel is forced dark, the same as when the launcher does not share the
    // app's theme.
    panel_->setForcedDark(settings == nullptr || !settings->launcherSameTheme());
}

void PanelController::placeOnPointerScreen() {
    if (!panel_) return;
    const auto [px, py] = desktop_.pointer();
    std::optional<PanelRect> frame = PanelPlacement::place(desktop_.screens(), desktop_.mainScreen(), px, py,
                                                           stored(widthKey), stored(heightKey), panel_->frame());
    if (!frame) {
        panel_->center();
        return;
    }
    panel_->setFrame(*frame);
}

// Stores the size but not the position, which placeOnPointerScreen works out again when the panel
// is brought up.
void PanelController::saveSize() {
    if (!panel_) return;
    const PanelRect frame = panel_->frame();
    defaults_->set(widthKey, frame.width);
    defaults_->set(heightKey, frame.height);
}

// ---- remembering apps -------------------------------------------------------------------------------------

void PanelController::rememberInvocationCaller() {
    std::optional<RunningApplication> front = desktop_.frontmostApplication();
    // With no app in front, or this one, the earlier caller stays: called over process 42 and then
    // again from the launcher itself, it is still 42.
    if (isOtherApp(front)) invocationCaller_ = std::move(front);
}

// keep matters when no other app is in front. A panel that stays up passes true and still knows
// where the focus goes back to; a new showing passes false, so that an app from an earlier showing
// is not brought forward.
void PanelController::rememberCameOver(bool keep) {
    std::optional<RunningApplication> front = desktop_.frontmostApplication();
    if (isOtherApp(front)) {
        cameOver_ = std::move(front);
    } else if (!keep) {
        cameOver_.reset();
    }
}

// An app that has closed since it was seen is no target: nothing can go into it.
std::optional<RunningApplication> PanelController::targetApplication() const {
    // The candidates go from the most current to the oldest: the other app in front, the caller,
    // the last external app, the source of the capture. Each must still be running, and when none
    // is, the result is empty.
    auto open = [this](const std::optional<RunningApplication>& app) { return app && !hasClosed(*app); };
    std::optional<RunningApplication> front = desktop_.frontmostApplication();
    if (isOtherApp(front) && open(front)) return front;
    if (open(invocationCaller_)) return invocationCaller_;
    if (LauncherContextCapture* capture = state_->neighbours().capture) {
        if (auto last = capture->lastExternalApplication(); open(last)) return last;
    }
    const std::optional<RunningApplication>& source = state_->snapshot().sourceApp;
    return open(source) ? source : std::nullopt;
}

bool PanelController::hasClosed(const RunningApplication& app) const { return desktop_.isTerminated(app); }

void PanelController::windowsClosed() {
    const std::optional<RunningApplication>& source = state_->snapshot().sourceApp;
    // True only when the captured app itself has ended; one that closed a window and runs on gives
    // false.
    state_->applicationsClosed(source && hasClosed(*source));
}

// ---- showing ------------------------------------------------------------------------------------------------

bool PanelController::prepareEntrance(bool wasVisible) {
    // Makes a fade-out still under way out of date. If a hide took number 5, this makes it 6, and
    // the completion waiting with 5 leaves the window up.
    ++fadeGeneration_;
    if (!reduceMotion()) {
        panel_->setDesktopAnimation(true);
        panel_->setAlpha(1);
        return false;
    }
    panel_->setDesktopAnimation(false);
    // A panel still visible keeps its present opacity, so a show during a fade-out brightens from
    // there without a jump to 0.
    if (!wasVisible) panel_->setAlpha(0);
    return true;
}

void PanelController::show() {
    LauncherGeneration::raise();
    rememberInvocationCaller();
    bool visible = false;
    bool prepared = false;
    // A hidden panel, or a visible one without the focus, starts afresh through prepareForShow. A
    // pinned or key panel keeps its contents, such as a typed query.
    if (!panel_ || !panel_->isVisible()) {
        rememberCameOver(false);
        state_->prepareForShow();
        prepared = true;
    } else if (state_->pinned() || panel_->isKey()) {
        rememberCameOver(true);
        visible = true;
    } else {
        rememberCameOver(false);
        state_->prepareForShow();
        prepared = true;
        visible = true;
    }
    if (!prepared) {
        using Mode = AppState::Mode;
        const Mode mode = state_->mode();
        const bool tabMode = mode == Mode::actions || mode == Mode::files || mode == Mode::clipboard ||
                             mode == Mode::characters || mode == Mode::calculator || mode == Mode::chat;
        std::optional<RunningApplication> front = desktop_.frontmostApplication();
        // A kept panel may now be over another app, so its selection is sampled anew. Modes
        // outside the list, such as a result, keep the capture they were made from.
        if (state_->signedIn() && tabMode && isOtherApp(front)) {
            if (LauncherContextCapture* capture = state_->neighbours().capture) {
                state_->useCapture(capture->sampleSelection(front));
            }
            if (mode == Mode::clipboard) state_->openClipboardHistory(std::nullopt);
        }
    }
    state_->panelShown();
    makePanel();
    const bool fadeIn = prepareEntrance(visible);
    bringToFront();
    if (fadeIn) fade(1, nullptr);
}

void PanelController::showClipboardHistory() {
    LauncherGeneration::raise();
    rememberInvocationCaller();
    rememberCameOver(panel_ && panel_->isVisible() && panel_->isKey());
    // Worked out before the panel comes up, while the other app can still be the one in front.
    std::optional<RunningApplication> target = targetApplication();
    makePanel();
    state_->openClipboardHistory(std::move(target));
    // Visibility has to be read before bringToFront; afterwards a new showing would look like an
    // old one and skip starting at opacity 0.
    const bool fadeIn = prepareEntrance(panel_->isVisible());
    bringToFront();
    if (fadeIn) fade(1, nullptr);
}

void PanelController::bringToFront() {
    if (!panel_->isVisible() || !panel_->isKey()) keyThisShowing_ = false;  // a new showing
    // Counts showings from hidden: show, show, hide, show gives 1, 1, none, 2.
    if (!std::exchange(shown_, true)) ++showings_;
    // While this is set, hideConditionsHold fails, so focus changes caused by raising the window
    // do not hide it.
    applyingWindowBehavior_ = true;
    std::weak_ptr<PanelController> weak = weak_from_this();
    bringWindowToFront(
        panel_,
        [weak] {
            if (auto self = weak.lock()) self->placeOnPointerScreen();
        },
        loop_);
    applyingWindowBehavior_ = false;
    // The window may hold the focus already, without a new onBecameKey; a later loss must still
    // count.
    if (panel_->isKey()) keyThisShowing_ = true;
}

void PanelController::toggle() {
    const bool shown = panel_ && panel_->isVisible();
    // A pinned panel may stay up without the focus, so visibility alone decides. Unpinned, the
    // panel must also have the focus on the active desktop; one visible on another desktop is
    // brought here, not hidden.
    if (state_->pinned()) {
        if (shown) {
            hideAndReturnFocus();
        } else {
            show();
        }
        return;
    }
    if (shown && panel_->isKey() && panel_->isOnActiveDesktop() && desktop_.appIsActive()) {
        hideAndReturnFocus();
    } else {
        show();
    }
}

// ---- hiding -------------------------------------------------------------------------------------------------

void PanelController::hide() {
    if (orderOut()) logHidden(desktop_.frontmostApplication());
}

bool PanelController::orderOut() {
    const bool showing = panel_ && panel_->isVisible();
    // Cleared before anything else is told, so a focus loss during the hide is ignored and a
    // second hide does not report panelHidden again.
    const bool endsShowing = std::exchange(shown_, false);
    state_->unpin();
    LauncherGeneration::raise();
    state_->cancelRun();
    if (LauncherFileSearch* files = state_->neighbours().files) files->cancel();
    if (endsShowing) state_->panelHidden();
    const std::uint64_t generation = ++fadeGeneration_;
    if (!panel_) return false;
    if (!panel_->isVisible() || !reduceMotion()) {
        panel_->orderOut();
        // Back to opaque while out of sight, since the next showing may not fade in.
        panel_->setAlpha(1);
        return showing;
    }
    std::weak_ptr<PanelController> weak = weak_from_this();
    fade(0, [weak, generation] {
        auto self = weak.lock();
        // This completion also runs when a newer fade replaces this one, so reaching it does not
        // prove that the panel faded out.
        if (!self || self->fadeGeneration_ != generation) return;
        self->panel_->orderOut();
        self->panel_->setAlpha(1);
    });
    return showing;
}

void PanelController::hideAndReturnFocus() {
    std::optional<RunningApplication> came = cameOver_;
    const bool wasShowing = orderOut();
    // If this app is not active, the focus is already elsewhere and bringing the old app forward
    // would take it from there.
    if (!came || desktop_.isTerminated(*came) || !desktop_.appIsActive()) {
        if (wasShowing) logHidden(desktop_.frontmostApplication());
        return;
    }
    if (wasShowing) logHidden(came);
    std::optional<FocusSnapshot> focus;
    const CaptureSnapshot& snapshot = state_->snapshot();
    // The captured focus belongs to one process. If the panel came over 42 and the capture is from
    // 43, app 42 is brought back without it.
    if (snapshot.sourceApp && snapshot.sourceApp->processID == came->processID) focus = snapshot.focus;
    returnFocus(std::move(came), std::move(focus));
}

bool PanelController::hideConditionsHold() const {
    // A panel fading out after its hide is no longer shown: its focus leaving (to the app an insert brings
    // forward) is no new interaction, which would end that insert.
    return shown_ && modalInteractions_ == 0 && !applyingWindowBehavior_ && keyThisShowing_ && panel_ &&
           !panel_->hasModalChild() && panel_->isVisible() && !panel_->isKey();
}

void PanelController::scheduleHideCheck() {
    if (!hideConditionsHold()) return;
    std::weak_ptr<PanelController> weak = weak_from_this();
    // Posted so that the check runs after the window's notice has returned. The conditions are
    // tested again there, because the panel may have regained the focus or been hidden meanwhile.
    loop_.post([weak] {
        if (auto self = weak.lock()) self->hideIfFocusLeft();
    });
}

void PanelController::hideIfFocusLeft() {
    if (!hideConditionsHold()) return;
    if (state_->pinned()) return;
    if (desktop_.appIsActive() && panel_->focusInOwnChild()) return;
    // A plain hide: the person has moved on, so the app the panel came over is not brought
    // forward.
    hide();
}

// ---- fading -------------------------------------------------------------------------------------------------

struct PanelController::Fade {
    // Weak, so a waiting tick does not keep the controller alive; once it is gone the fade stops
    // without its completion.
    std::weak_ptr<PanelController> owner;
    std::uint64_t run = 0;
    double from = 0;
    double target = 0;
    MonotonicTime start{};
    std::function<void()> completion;
};

void PanelController::fade(double target, std::function<void()> completion) {
    if (!panel_) return;
    // Starts from the present opacity, and the raised fadeRun_ makes an older fade stop at its
    // next tick.
    auto fade = std::make_shared<Fade>(Fade{weak_from_this(), ++fadeRun_, panel_->alpha(), target,
                                            loop_.clock().monotonicNow(), std::move(completion)});
    loop_.postAfter(kFadeStep, [fade] { fadeTick(fade); });
}

void PanelController::fadeTick(const std::shared_ptr<Fade>& fade) {
    auto self = fade->owner.lock();
    if (!self) return;
    if (self->fadeRun_ != fade->run) {
        // A newer fade took over: this one ends where it is.
        if (fade->completion) fade->completion();
        return;
    }
    // Progress comes from the clock, not from counted ticks, so late ticks do not stretch the
    // fade. Halfway through a fade from 1 to 0, at 0.06 s, t is 0.5, eased is 0.75 and the opacity
    // 0.25.
    const double t = std::min(1.0, std::chrono::duration<double>(self->loop_.clock().monotonicNow() - fade->start) /
                                       std::chrono::duration<double>(fadeSeconds));
    const double eased = 1 - (1 - t) * (1 - t);  // ease-out
    self->panel_->setAlpha(fade->from + (fade->target - fade->from) * eased);
    if (t >= 1) {
        if (fade->completion) fade->completion();
        return;
    }
    self->loop_.postAfter(kFadeStep, [fade] { fadeTick(fade); });
}

// ---- focus and text back to the app -------------------------------------------------------------------------

void PanelController::insert(std::string text, CaptureSnapshot snapshot) {
    // Without an insert road this does nothing, and the same holds for returnFocus.
    if (insert_) insert_->insert(std::move(text), std::move(snapshot));
}

void PanelController::returnFocus(std::optional<RunningApplication> app, std::optional<FocusSnapshot> focus) {
    if (insert_) insert_->returnFocus(std::move(app), std::move(focus));
}

}  // namespace orvan
