/*
 * Decides from scheme and host whether a platform address may be used; an empty one stands for
 * kProductionPlatformURL, and one without a host is refused.
 */
#include "worker/platform.h"

#include "base/URL.h"

namespace orvan::worker {

bool platform_address_allowed(const std::string& url) {
    auto parsed = URL::parse(url.empty() ? kProductionPlatformURL : url);
    if (!parsed || parsed->host().empty()) return false;
    if (parsed->scheme() == "https") return true;
    if (parsed->scheme() != "http") return false;
    const std::string& host = parsed->host();
    return host == "localhost" || host == "::1" || host == "[::1]" || host.rfind("127.", 0) == 0;
}

}  // namespace orvan::worker
