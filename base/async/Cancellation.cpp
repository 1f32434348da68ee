/*
 * Looks up the running task's cancellation state for plain functions, and registers the handlers
 * of onCancel.
 */
#include "base/async/Cancellation.h"

namespace orvan {

bool currentTaskIsCancelled() noexcept {
    detail::PromiseBase* p = detail::currentPromiseSlot();
    return p != nullptr && p->token != nullptr && p->token->isCancelled();
}

namespace detail {

CancellationState::CallbackId registerOnCancel(CancellationState* token, std::function<void()> handler) {
    if (token == nullptr) return 0;
    // Shared because a std::function must be copyable and a once_flag is not.
    auto once = std::make_shared<OnceHandler>(std::move(handler));
    return token->addCallback([once] { once->run(); });
}

}  // namespace detail
}  // namespace orvan
