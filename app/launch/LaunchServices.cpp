#include "app/launch/LaunchServices.h"

#include <algorithm>

#include "os/log/Log.h"

namespace orvan {

void UnavailableServices::missing(std::string_view service) {
    if (std::find(named_.begin(), named_.end(), service) != named_.end()) return;
    named_.emplace_back(service);
    log::app().notice("%{public}s: not available yet", std::string(service));
}

Task<void> finishedTask() { co_return; }

Task<void> UnavailableServices::refreshActivity() {
    missing("activity list");
    return finishedTask();
}

}  // namespace orvan
