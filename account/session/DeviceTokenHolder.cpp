/*
 * Each public method hands the shared state to a static coroutine, which enters the strand before
 * it touches the token.
 */
#include "account/session/DeviceTokenHolder.h"

namespace orvan {

DeviceTokenHolder::DeviceTokenHolder(Executor& executor) : state_(std::make_shared<State>(executor)) {}

Task<std::optional<std::string>> DeviceTokenHolder::token() { return read(state_); }

Task<void> DeviceTokenHolder::setToken(std::optional<std::string> token) { return write(state_, std::move(token)); }

Task<std::optional<std::string>> DeviceTokenHolder::deviceToken() { return read(state_); }

Task<std::optional<std::string>> DeviceTokenHolder::read(std::shared_ptr<State> state) {
    co_await state->strand.enter();
    co_return state->token;
}

Task<void> DeviceTokenHolder::write(std::shared_ptr<State> state, std::optional<std::string> token) {
    co_await state->strand.enter();
    // Nothing suspends between entering the strand and this assignment, so no other task on it
    // sees the token half moved.
    state->token = std::move(token);
}

}  // namespace orvan
