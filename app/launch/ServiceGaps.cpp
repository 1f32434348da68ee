#include "app/launch/ServiceGaps.h"

#include <algorithm>

#include "os/log/Log.h"

namespace orvan {

void ServiceGaps::name(std::string_view service) {
    if (std::find(named_.begin(), named_.end(), service) != named_.end()) return;
    named_.emplace_back(service);
    log::app().notice("%{public}s: asked for before its module was made or after it went", std::string(service));
}

}  // namespace orvan
