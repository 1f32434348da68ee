/*
 * Answers the chat tab's questions and requests from the launcher state, mostly by passing them
 * straight on. The panel and the context capture are looked up anew at each call because either
 * may be absent: without a panel there is no target application, nothing counts as quit and hiding
 * does nothing.
 */
#include "launcher/chat/AppStateChatHost.h"

#include "launcher/panel/AppState.h"

namespace orvan {

AppStateChatHost::AppStateChatHost(AppState& state) : state_(state) {}
AppStateChatHost::~AppStateChatHost() = default;

CaptureSnapshot AppStateChatHost::snapshot() const { return state_.snapshot(); }

bool AppStateChatHost::inChatMode() const { return state_.mode() == AppState::Mode::chat; }

void AppStateChatHost::unpin() { state_.unpin(); }

Task<void> AppStateChatHost::loadModels() { return state_.loadModels(); }

void AppStateChatHost::openQuickTab() { state_.backToQuickTab(); }

std::optional<RunningApplication> AppStateChatHost::targetApplication() const {
    LauncherPanelActions* panel = state_.panel();
    return panel ? panel->targetApplication() : std::nullopt;
}

bool AppStateChatHost::hasQuit(const RunningApplication& app) const {
    LauncherPanelActions* panel = state_.panel();
    return panel != nullptr && panel->hasClosed(app);
}

// An app that closed since offers nothing.
std::optional<RunningApplication> AppStateChatHost::lastExternalApplication() const {
    LauncherContextCapture* capture = state_.neighbours().capture;
    std::optional<RunningApplication> last = capture ? capture->lastExternalApplication() : std::nullopt;
    if (last && hasQuit(*last)) return std::nullopt;
    return last;
}

void AppStateChatHost::hidePanel() {
    if (LauncherPanelActions* panel = state_.panel()) panel->hide();
}

Observable::Subscription AppStateChatHost::observeSessionTick(std::function<void()> ticked) {
    // The state tells of every change of its fields: only a new tick counts.
    auto last = std::make_shared<int>(state_.sessionTick());
    // `last` is shared because std::function may copy the callback, and all copies must compare
    // with the same tick. The callback also uses `this`, so the host must live as long as the
    // subscription.
    return state_.changes().observe([this, last, ticked = std::move(ticked)] {
        if (state_.sessionTick() == *last) return;
        *last = state_.sessionTick();
        // The new tick is stored before this call, so a state change made inside `ticked` doesn't
        // report the same tick again.
        ticked();
    });
}

Observable::Subscription AppStateChatHost::observeApplicationsClosed(std::function<void()> closed) {
    return state_.observeApplicationsClosed(std::move(closed));
}

}  // namespace orvan
