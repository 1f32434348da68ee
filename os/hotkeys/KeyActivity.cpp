/*
 * Fans events out to several watchers: the source owns the handlers and a Watch refers to its own
 * only weakly, so a Watch may outlive the source.
 */
#include "os/hotkeys/KeyActivity.h"

#include <algorithm>

namespace orvan {

KeyActivitySource::~KeyActivitySource() = default;

void KeyActivitySource::Watch::reset() {
    if (auto handler = handler_.lock()) *handler = nullptr;  // the source drops it at its next report
    handler_.reset();
}

KeyActivitySource::Watch KeyActivitySource::watch(Handler handler) {
    auto shared = std::make_shared<Handler>(std::move(handler));
    handlers_.push_back(shared);
    return Watch(shared);
}

bool KeyActivitySource::watched() const {
    return std::any_of(handlers_.begin(), handlers_.end(), [](const auto& h) { return static_cast<bool>(*h); });
}

void KeyActivitySource::report(const KeyActivity& activity) {
    std::erase_if(handlers_, [](const auto& h) { return !*h; });
    const auto handlers = handlers_;  // a handler may add or end watches
    for (const auto& handler : handlers) {
        // A handler earlier in this round may have ended this watch, which empties the function
        // the copy still shares.
        if (*handler) (*handler)(activity);
    }
}

}  // namespace orvan
