#include "core/service/LoopbackBackendCheck.h"

#include <gtest/gtest.h>

namespace orvan {
namespace {

using Addresses = LoopbackListeners::Addresses;

TEST(LoopbackBackendCheckTest, ALoopbackBackendIsUsedOnlyWhileThisUserListensOnItsPort) {
    constexpr uid_t me = 1000;
    struct Case {
        const char* name;
        const char* backend;
        std::optional<std::vector<uid_t>> owners;
        std::optional<std::string> text;  // the refusal's text; nullopt: used
    };
    const std::vector<Case> cases = {
        {"this user's backend", "http://127.0.0.1:8090", std::vector<uid_t>{me}, std::nullopt},
        {"another user's listener", "http://127.0.0.1:8090", std::vector<uid_t>{65534},
         "127.0.0.1:8090, where this build signs in, is held by another user's program (user id 65534), which "
         "would read your sign-in and questions. Have it stopped, then start your local backend (scripts/run) and "
         "Orvan again."},
        // One of the listeners being this user's does not make the others harmless.
        {"this user's and another's", "http://localhost:8090/", std::vector<uid_t>{me, 0},
         "localhost:8090, where this build signs in, is held by another user's program (user id 0), which would "
         "read your sign-in and questions. Have it stopped, then start your local backend (scripts/run) and Orvan "
         "again."},
        // Requests to a free port fail: nothing is there to read them.
        {"nothing listens", "http://127.0.0.1:8090", std::vector<uid_t>{}, std::nullopt},
        {"tables unreadable", "http://[::1]:9000", std::nullopt,
         "Orvan could not tell who listens on [::1]:9000, where this build signs in. Start your local backend "
         "(scripts/run), then start Orvan again."},
        {"a backend elsewhere is not looked at", "https://api.example.com", std::nullopt, std::nullopt},
        {"nor a near-loopback name", "http://127.0.0.1.example.com:8090", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<LoopbackBackendCheck::Refusal> refusal =
            LoopbackBackendCheck::refusal(*URL::parse(c.backend), me, [&c](int, Addresses) { return c.owners; });
        EXPECT_EQ(refusal ? std::optional(refusal->text) : std::nullopt, c.text) << c.name;
        if (refusal) EXPECT_EQ(refusal->title, "Orvan sent nothing") << c.name;
    }
}

TEST(LoopbackBackendCheckTest, ThePortAndAddressesLookedAt) {
    struct Case {
        const char* backend;
        std::optional<int> port;
        Addresses addresses;
    };
    for (const Case& c :
         {Case{"http://127.0.0.1:8090/", 8090, Addresses::ipv4}, Case{"http://127.0.0.1/", 80, Addresses::ipv4},
          Case{"https://localhost/base", 443, Addresses::ipv4AndIPv6},
          Case{"http://[::1]:8091", 8091, Addresses::ipv4AndIPv6},
          Case{"https://example.com:8090", std::nullopt, Addresses::ipv4}}) {
        const auto place = LoopbackBackendCheck::placeOf(*URL::parse(c.backend));
        EXPECT_EQ(place ? std::optional(place->port) : std::nullopt, c.port) << c.backend;
        if (place) EXPECT_EQ(place->addresses, c.addresses) << c.backend;
    }
}

}  // namespace
}  // namespace orvan
