#include "launcher/tools/readers/AtspiBus.h"

#include "launcher/tools/readers/AtspiNode.h"

namespace orvan {

AtspiBus& AtspiBus::shared() {
    // Kept for the process: nodes held by other objects are let go on its thread until the very end.
    static AtspiBus* const bus = new AtspiBus([] { return connectedAccessibilityModule(); });
    return *bus;
}

AtspiBus::AtspiBus(Connect connect) : connect_(std::move(connect)) {}

AtspiBus::~AtspiBus() = default;

void AtspiBus::post(std::function<void(const OrvanAccessibilityFunctions*)> fn) {
    queue_.post([this, fn = std::move(fn)] { settled(fn); });
}

const OrvanAccessibilityFunctions* AtspiBus::module() {
    if (!connected_) {
        connected_ = true;
        module_ = connect_ ? connect_() : nullptr;
    }
    return module_;
}

void AtspiBus::dispatch() {
    if (module_ != nullptr && module_->dispatch != nullptr) module_->dispatch();
}

}  // namespace orvan
