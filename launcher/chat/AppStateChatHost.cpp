#include "launcher/chat/AppStateChatHost.h"

#include <cerrno>
#include <csignal>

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
    if (app.processID <= 0) return false;
    // Signal 0 only checks that the process exists.
    return ::kill(static_cast<pid_t>(app.processID), 0) != 0 && errno == ESRCH;
}

std::optional<RunningApplication> AppStateChatHost::lastExternalApplication() const {
    LauncherContextCapture* capture = state_.neighbours().capture;
    return capture ? capture->lastExternalApplication() : std::nullopt;
}

void AppStateChatHost::hidePanel() {
    if (LauncherPanelActions* panel = state_.panel()) panel->hide();
}

Observable::Subscription AppStateChatHost::observeSessionTick(std::function<void()> ticked) {
    // The state tells of every change of its fields: only a new tick counts.
    auto last = std::make_shared<int>(state_.sessionTick());
    return state_.changes().observe([this, last, ticked = std::move(ticked)] {
        if (state_.sessionTick() == *last) return;
        *last = state_.sessionTick();
        ticked();
    });
}

}  // namespace orvan
