/*
 * Wraps the gateway's address calls in lambdas that hold it by reference, so each call asks the
 * gateway afresh.
 */
#include "account/views/AccountViewSource.h"

#include "launcher/gateway/PlatformProvider.h"

namespace orvan {

AccountPortalLinks AccountPortalLinks::of(const PlatformProvider& gateway) {
    return {[&gateway] { return gateway.portal(); },
            [&gateway](std::string_view page) { return gateway.portalPage(page); },
            [&gateway](bool team) { return gateway.appsPage(team); }};
}

}  // namespace orvan
