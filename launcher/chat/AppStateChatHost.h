/*
 * Adapts AppState to the interface the chat tab's model works with, so that the model needs no
 * knowledge of the launcher state. It keeps no copy of that state: each answer is read at the
 * moment of the call.
 */
#pragma once

// The launcher chat tab's host over the launcher state, its panel and its context capture.

#include <memory>

#include "launcher/chat/LauncherChatTabModel.h"

namespace orvan {

class AppState;

class AppStateChatHost final : public LauncherChatHost {
public:
    explicit AppStateChatHost(AppState& state);
    ~AppStateChatHost() override;

    CaptureSnapshot snapshot() const override;
    bool inChatMode() const override;
    void unpin() override;
    Task<void> loadModels() override;
    void openQuickTab() override;
    std::optional<RunningApplication> targetApplication() const override;
    bool hasQuit(const RunningApplication& app) const override;
    std::optional<RunningApplication> lastExternalApplication() const override;
    void hidePanel() override;
    [[nodiscard]] Observable::Subscription observeSessionTick(std::function<void()> ticked) override;
    [[nodiscard]] Observable::Subscription observeApplicationsClosed(std::function<void()> closed) override;

private:
    // Held by reference and not owned, so the state must outlive the host.
    AppState& state_;
};

}  // namespace orvan
