/*
 * Ties one ChatTurnHub to the signed-in account: each account change runs follow(), which compares
 * the platform session's key with the one last begun and begins or ends the hub. The hub is given
 * a callback instead of a runner, so a runner is built from the session of the moment. Once
 * cancelChatTurns has run, follow() and windDown() leave the hub's turns alone.
 */
#include "app/chat/ChatTurnsModule.h"

#include "account/session/OrvanAccount.h"
#include "app/account/AccountModule.h"
#include "base/async/RunLoop.h"
#include "chat/turns/ChatTurnHub.h"
#include "chat/turns/ChatTurnRunner.h"
#include "core/jobs/AccountKey.h"
#include "core/platform/PlatformChat.h"
#include "core/service/HTTPTransport.h"
#include "core/service/PlatformClient.h"
#include "core/service/StreamTransport.h"
#include "launcher/gateway/PlatformProvider.h"

namespace orvan {

ChatTurnsModule::ChatTurnsModule(AccountModule& account, Options options)
    : account_(account),
      clock_(options.clock),
      checkpoints_(std::move(options.checkpoints)),
      platform_(options.platform ? std::move(options.platform) : sharedTransport()),
      streams_(options.streams ? std::move(options.streams) : sharedStreamTransport()),
      hub_(std::make_unique<ChatTurnHub>(options.loop, options.clock)) {
    // The account connects its platform session before it reports the sign-in, and forgets it before it
    // reports the sign-out, so reading the session at each change is enough.
    subscription_ = account_.account()->observe([this] { follow(); });
    // Covers an account that was signed in before the subscription began.
    follow();
}

ChatTurnsModule::~ChatTurnsModule() { windDown(); }

// Can run twice, as the destructor calls it again: with `current_` empty, the hub is not ended a
// second time.
void ChatTurnsModule::windDown() {
    subscription_.reset();
    if (current_ && !quitting_) hub_->end();
    current_.reset();
}

void ChatTurnsModule::follow() {
    if (quitting_) return;
    const std::optional<PlatformSession>& platform = account_.provider().platform();
    if (account_.accountSignedIn() && platform) {
        const std::string key = accountKeyText(platform->issuer, platform->subject);
        // Repeated notices for the same account stop here, so its running turns are not begun
        // anew. Signed in but without a platform session, neither branch applies and the hub stays
        // as it is.
        if (current_ == key) return;
        current_ = key;
        ChatTurnHub::RunnerSource runner = [this] { return makeRunner(); };
        hub_->begin(ChatTurnHub::Account{.issuer = platform->issuer,
                                         .subject = platform->subject,
                                         .jobs = account_.account()->jobs(),
                                         .runner = std::move(runner)});
    } else if (current_ && !account_.accountSignedIn()) {
        current_.reset();
        hub_->end();
    }
}

std::optional<PlatformChat> ChatTurnsModule::makePlatformChat() const {
    const std::optional<PlatformSession>& platform = account_.provider().platform();
    if (!account_.accountSignedIn() || !platform) return std::nullopt;
    return PlatformChat(PlatformClient(platform->api, platform->tokens, platform_));
}

std::optional<ChatTurnRunner> ChatTurnsModule::makeRunner() const {
    const std::optional<PlatformSession>& platform = account_.provider().platform();
    auto chat = makePlatformChat();
    // A chat exists only when the platform session does, so this check also guards the use of
    // `platform` below.
    if (!chat) return std::nullopt;
    return ChatTurnRunner::onClock(std::move(*chat), platform->tokens, TurnStore(checkpoints_), streams_, clock_);
}

void ChatTurnsModule::cancelChatTurns() {
    if (quitting_) return;
    // Set before the hub is told, so an account change from here on can no longer end the turns.
    quitting_ = true;
    hub_->prepareForQuit();
}

}  // namespace orvan
