/*
 * Turns the environment name in a bundle's info into staging, production or local, and derives
 * service addresses, storage keys and portal links from it. A missing or unknown name ends as
 * staging. Addresses are parsed on first use and handed out by reference, while portal links try
 * the session's address before the environment's own.
 */
#include "launcher/foundation/OrvanEnvironment.h"

#include "core/service/OrvanBackend.h"
#include "core/service/PlatformClient.h"
#include "os/bundle/Bundle.h"

namespace orvan {
namespace {

// The built-in addresses are fixed, valid texts of the service core, each parsed once. Should one ever fail
// to parse, the address stays unusable (".invalid") rather than ending the process.
URL fixedURL(const std::string& text) {
    if (auto parsed = URL::parse(text)) return *parsed;
    return *URL::parse("https://address.invalid");
}

// The function-local static is initialized once, even with several threads calling, and the
// returned reference stays valid until the process shuts down. The four functions below work the
// same way.
const URL& backendProduction() {
    static const URL url = fixedURL(OrvanBackend::production());
    return url;
}
const URL& backendStaging() {
    static const URL url = fixedURL(OrvanBackend::staging());
    return url;
}
const URL& backendLocal() {
    static const URL url = fixedURL(OrvanBackend::local());
    return url;
}
const URL& platformProduction() {
    static const URL url = fixedURL(PlatformClient::production());
    return url;
}
const URL& platformStaging() {
    static const URL url = fixedURL(PlatformClient::staging());
    return url;
}

}  // namespace

// The bundle is read on the first call only; a later change to its info has no effect on the
// running process.
OrvanEnvironment OrvanEnvironment::current() {
    static const OrvanEnvironment environment = fromBundle(Bundle::main());
    return environment;
}

// A value that is present but yields no string is treated like an absent one.
OrvanEnvironment OrvanEnvironment::fromInfoValue(const std::optional<DefaultsValue>& value) {
    if (!value) return staging;
    const auto text = value->string();
    if (!text) return staging;
    return fromRawValue(*text).value_or(staging);
}

OrvanEnvironment OrvanEnvironment::fromBundle(const Bundle& bundle) {
    const auto text = bundle.infoValue(Bundle::kEnvironmentKey);
    if (!text) return staging;
    return fromRawValue(*text).value_or(staging);
}

// The match is exact and case-sensitive: "Production" gives nullopt, which both callers above turn
// into staging.
std::optional<OrvanEnvironment> OrvanEnvironment::fromRawValue(std::string_view rawValue) noexcept {
    if (rawValue == "staging") return OrvanEnvironment(staging);
    if (rawValue == "production") return OrvanEnvironment(production);
    if (rawValue == "local") return OrvanEnvironment(local);
    return std::nullopt;
}

std::string_view OrvanEnvironment::rawValue() const noexcept {
    switch (value_) {
        case staging: return "staging";
        case production: return "production";
        case local: return "local";
    }
    return "staging";
}

const URL& OrvanEnvironment::backend() const {
    switch (value_) {
        case production: return backendProduction();
        case local: return backendLocal();
        // Leaves the switch for the return below, which also covers a value outside the three
        // cases.
        case staging: break;
    }
    return backendStaging();
}

const URL& OrvanEnvironment::platform() const {
    // Local shares the staging platform, although backend() gives it an address of its own.
    return value_ == production ? platformProduction() : platformStaging();
}

const URL& OrvanEnvironment::portal() const { return platform(); }

// Staging and local both get the empty suffix and therefore the same keys; production alone is
// kept apart, as in "orvan.session.v1.production".
std::string_view OrvanEnvironment::storageSuffix() const noexcept { return value_ == production ? ".production" : ""; }

OrvanEnvironment::Defaults OrvanEnvironment::defaults() const {
    const std::string suffix(storageSuffix());
    return Defaults{
        .session = "orvan.session.v1" + suffix,
        .windows = "orvan.windows.v1" + suffix,
        .canvasRoute = "orvan.canvas.route.v1" + suffix,
        .guidance = "orvan.tips.guidance.v1" + suffix,
        .recordingsDeletedOnServer = "orvan.recordings.deletedOnServer" + suffix,
    };
}

URL OrvanEnvironment::portal(const std::optional<URL>& session) const { return session ? *session : portal(); }

URL OrvanEnvironment::portalPage(std::string_view page, const std::optional<URL>& session) const {
    const auto pageOf = [page](const URL& base) -> std::optional<URL> {
        // Trailing slashes are dropped so that exactly one stands before the "#", whether or not
        // the base ended with one.
        std::string text = base.str();
        while (!text.empty() && text.back() == '/') text.pop_back();
        text += "/#/";
        text += page;
        return URL::parse(text);
    };
    if (auto url = pageOf(portal(session))) return *url;
    // A session address that cannot carry a page (one with a fragment of its own) gives way to the
    // environment's portal; a page that makes no address at all leaves the bare portal.
    if (auto url = pageOf(portal())) return *url;
    return portal();
}

URL OrvanEnvironment::appsPage(bool team, const std::optional<URL>& session) const {
    // The "?tab=apps" part lands after the "#", so it belongs to the fragment and is not a query
    // of the address.
    return portalPage(team ? "team?tab=apps" : "apps", session);
}

}  // namespace orvan
