#include "account/session/DeviceTokenHolder.h"

namespace orvan {

DeviceTokenHolder::DeviceTokenHolder(Executor& executor) : strand_(executor) {}

Task<std::optional<std::string>> DeviceTokenHolder::token() {
    co_await strand_.enter();
    co_return token_;
}

Task<void> DeviceTokenHolder::setToken(std::optional<std::string> token) {
    co_await strand_.enter();
    token_ = std::move(token);
}

Task<std::optional<std::string>> DeviceTokenHolder::deviceToken() { return token(); }

}  // namespace orvan
