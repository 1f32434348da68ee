/*
 * Pins down how an environment is chosen from a bundle's information value, and which addresses,
 * storage keys and portal pages follow from that choice. Expected backend and platform addresses
 * come from OrvanBackend and PlatformClient, so what is tested is the mapping from case to
 * address; only the local backend's text is spelled out. The cases are built directly or through
 * fromInfoValue, fromBundle and fromRawValue. current(), which is read once per process, is not
 * exercised here.
 */
#include "launcher/foundation/OrvanEnvironment.h"

#include <gtest/gtest.h>

#include <unordered_set>

#include "core/service/OrvanBackend.h"
#include "core/service/PlatformClient.h"
#include "os/bundle/Bundle.h"

namespace orvan {
namespace {

URL url(std::string_view text) { return URL::parse(text).value(); }

TEST(OrvanEnvironmentTest, InformationValueSelectsOnlyExactRawValues) {
    EXPECT_EQ(OrvanEnvironment::fromInfoValue(DefaultsValue("production")), OrvanEnvironment::production);
    EXPECT_EQ(OrvanEnvironment::fromInfoValue(DefaultsValue("local")), OrvanEnvironment::local);
    EXPECT_EQ(OrvanEnvironment::fromInfoValue(DefaultsValue("staging")), OrvanEnvironment::staging);
    // Near misses in case, spelling and spacing, an empty text and values of other types: none is
    // trimmed, case-folded or converted, and each falls back to staging instead of raising an
    // error.
    for (const DefaultsValue& other : {DefaultsValue("Production"), DefaultsValue("prod"), DefaultsValue(""),
                                       DefaultsValue(" local"), DefaultsValue(1), DefaultsValue(true)}) {
        EXPECT_EQ(OrvanEnvironment::fromInfoValue(other), OrvanEnvironment::staging);
    }
    EXPECT_EQ(OrvanEnvironment::fromInfoValue(std::nullopt), OrvanEnvironment::staging);

    EXPECT_EQ(OrvanEnvironment::fromBundle(Bundle({{"OrvanEnvironment", "production"}}, "/b", "/b/r")),
              OrvanEnvironment::production);
    EXPECT_EQ(OrvanEnvironment::fromBundle(Bundle({{"OrvanEnvironment", "LOCAL"}}, "/b", "/b/r")),
              OrvanEnvironment::staging);
    EXPECT_EQ(OrvanEnvironment::fromBundle(Bundle({}, "/b", "/b/r")), OrvanEnvironment::staging);

    // Unlike fromInfoValue, fromRawValue has no fallback: "Local" gives nullopt, so a caller can
    // tell an unknown name from a real "staging".
    EXPECT_EQ(OrvanEnvironment::fromRawValue("local"), OrvanEnvironment(OrvanEnvironment::local));
    EXPECT_EQ(OrvanEnvironment::fromRawValue("Local"), std::nullopt);
    EXPECT_EQ(OrvanEnvironment(OrvanEnvironment::production).rawValue(), "production");
}

TEST(OrvanEnvironmentTest, AddressesAndSuffixPerCase) {
    const OrvanEnvironment production = OrvanEnvironment::production;
    const OrvanEnvironment staging = OrvanEnvironment::staging;
    const OrvanEnvironment local = OrvanEnvironment::local;

    EXPECT_EQ(production.backend(), url(OrvanBackend::production()));
    EXPECT_EQ(staging.backend(), url(OrvanBackend::staging()));
    EXPECT_EQ(local.backend(), url(OrvanBackend::local()));
    EXPECT_EQ(local.backend().str(), "http://127.0.0.1:8090");

    EXPECT_EQ(production.platform(), url(PlatformClient::production()));
    EXPECT_EQ(staging.platform(), url(PlatformClient::staging()));
    // Local differs from staging in its backend only; it shares the staging platform, and through
    // it the portal.
    EXPECT_EQ(local.platform(), url(PlatformClient::staging()));
    EXPECT_EQ(local.portal(), local.platform());
    EXPECT_EQ(production.portal(), production.platform());

    EXPECT_EQ(production.storageSuffix(), ".production");
    EXPECT_EQ(staging.storageSuffix(), "");
    EXPECT_EQ(local.storageSuffix(), "");

    // The fourth element repeats the first, so the size stays 3 only while the hash and operator==
    // agree on equal cases.
    std::unordered_set<OrvanEnvironment> set{production, staging, local, OrvanEnvironment::production};
    EXPECT_EQ(set.size(), 3u);
}

TEST(OrvanEnvironmentTest, DefaultsKeysCarryTheSuffix) {
    // The suffix goes after the whole base key, version part included: "orvan.session.v1" becomes
    // "orvan.session.v1.production".
    EXPECT_EQ(OrvanEnvironment(OrvanEnvironment::production).defaults(),
              (OrvanEnvironment::Defaults{"orvan.session.v1.production", "orvan.windows.v1.production",
                                          "orvan.canvas.route.v1.production", "orvan.tips.guidance.v1.production",
                                          "orvan.recordings.deletedOnServer.production"}));
    const OrvanEnvironment::Defaults bare{"orvan.session.v1", "orvan.windows.v1", "orvan.canvas.route.v1",
                                          "orvan.tips.guidance.v1", "orvan.recordings.deletedOnServer"};
    // Staging and local both have an empty suffix, so they use the same keys.
    EXPECT_EQ(OrvanEnvironment(OrvanEnvironment::staging).defaults(), bare);
    EXPECT_EQ(OrvanEnvironment(OrvanEnvironment::local).defaults(), bare);
}

TEST(OrvanEnvironmentTest, PortalPages) {
    const OrvanEnvironment production = OrvanEnvironment::production;
    // Trimmed here as portalPage trims it, so the expectations hold whether or not the platform
    // address ends in a slash.
    std::string base = production.portal().str();
    while (!base.empty() && base.back() == '/') base.pop_back();
    EXPECT_EQ(production.portalPage("apps").str(), base + "/#/apps");
    EXPECT_EQ(production.appsPage(false).str(), base + "/#/apps");
    EXPECT_EQ(production.appsPage(true).str(), base + "/#/team?tab=apps");

    // portal(session) hands the address back untouched, while portalPage drops both trailing
    // slashes before it appends "/#/apps".
    const URL session = url("https://portal.example.com/base//");
    EXPECT_EQ(production.portal(session), session);
    EXPECT_EQ(production.portal(std::nullopt), production.portal());
    EXPECT_EQ(production.portalPage("apps", session).str(), "https://portal.example.com/base/#/apps");
    EXPECT_EQ(production.appsPage(true, url("https://p.example.com")).str(), "https://p.example.com/#/team?tab=apps");

    // A session address with a fragment of its own cannot carry a page: the environment's portal serves.
    EXPECT_EQ(production.portalPage("apps", url("https://p.example.com/#/x")).str(), base + "/#/apps");
}

}  // namespace
}  // namespace orvan
