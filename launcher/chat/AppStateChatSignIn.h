#pragma once

// The sign-in side of the launcher state, as a chat's refusal prompt needs it: whether a sign-in runs, signing in
// again, and the account portal's page that cures a refusal, opened in the browser. Main thread only.

#include <functional>

#include "chat/window/ComposerTips.h"

namespace orvan {

class AppState;

class AppStateChatSignIn final : public ChatSignIn {
public:
    // `open` shows a page in the default browser.
    AppStateChatSignIn(AppState& state, std::function<void(const URL&)> open);

    bool signingIn() const override;
    void signIn(bool reauthenticate) override;
    URL portalURL(const PlatformError& refusal) const override;
    void openInBrowser(const URL& page) override;

private:
    AppState& state_;
    std::function<void(const URL&)> open_;
};

}  // namespace orvan
