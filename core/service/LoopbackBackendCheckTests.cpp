/*
 * Exercises the loopback rules without starting a backend. The first two tests are tables over
 * refusal and placeOf, with listener owners supplied by a lambda. The third runs the key lookup
 * against real files in a temporary tree, with both environment variables overridden, then checks
 * which page URLs receive a derived key. Its steps are ordered: later expectations depend on the
 * files, permissions and variables that earlier ones leave behind.
 */
#include "core/service/LoopbackBackendCheck.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "base/Encoding.h"
#include "os/crypto/Crypto.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempTree.h"

namespace orvan {
namespace {

using Addresses = LoopbackListeners::Addresses;

// Covers the outcomes of refusal: own, foreign, mixed, absent and unknown listeners, and hosts
// that are not loopback. Full texts are compared, so a change of wording in the implementation
// must be repeated here.
TEST(LoopbackBackendCheckTest, ALoopbackBackendIsUsedOnlyWhileThisUserListensOnItsPort) {
    constexpr uid_t me = 1000;
    struct Case {
        const char* name;
        const char* backend;
        // nullopt means the owners could not be read, while an empty vector means nothing listens;
        // the two must lead to opposite results.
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
        // The lambda ignores the port and addresses it is given, so this table tests only the
        // decision; the next test covers how those two are derived.
        const std::optional<LoopbackBackendCheck::Refusal> refusal =
            LoopbackBackendCheck::refusal(*URL::parse(c.backend), me, [&c](int, Addresses) { return c.owners; });
        // Comparing optionals makes a case fail both when an expected refusal is missing and when
        // an unexpected one appears.
        EXPECT_EQ(refusal ? std::optional(refusal->text) : std::nullopt, c.text) << c.name;
        if (refusal) EXPECT_EQ(refusal->title, "Orvan sent nothing") << c.name;
    }
}

TEST(LoopbackBackendCheckTest, ThePortAndAddressesLookedAt) {
    struct Case {
        const char* backend;
        std::optional<int> port;
        // Not compared when port is nullopt, so the value in such a case is only a filler.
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

// The local backend's key is read only from a file of this user's that nobody else may read, and goes only to the
// backend's own sign-in pages.
TEST(LoopbackBackendCheckTest, TheLocalBackendsKeyComesFromAPrivateFileAndGoesToItsSignInPagesOnly) {
    namespace fs = std::filesystem;
    testing::TempTree run;
    const testing::ScopedEnv runtime("XDG_RUNTIME_DIR", run.root().c_str());
    // The named file takes precedence over the runtime directory, so a value inherited from the
    // developer's environment would bypass the file written below.
    const testing::ScopedEnv named("ORVAN_LOCAL_BACKEND_KEY_FILE", nullptr);
    const URL backend = *URL::parse("http://127.0.0.1:8090/");
    EXPECT_EQ(LoopbackBackendCheck::localBackendKey(backend), std::nullopt) << "no file";
    // The trailing newline must be stripped: the key expected from this file is "k3y".
    const fs::path file = run.write("orvan-local-backend-8090.key", "k3y\n");
    // The mode is set explicitly because any group or other permission bit makes the lookup return
    // nothing.
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(LoopbackBackendCheck::localBackendKey(backend), "k3y");
    EXPECT_EQ(LoopbackBackendCheck::localBackendKey(*URL::parse("https://api.example.com/")), std::nullopt);
    // The port is part of the file name, so port 8091 looks for another file, which does not
    // exist.
    EXPECT_EQ(LoopbackBackendCheck::localBackendKey(*URL::parse("http://127.0.0.1:8091/")), std::nullopt);
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(LoopbackBackendCheck::localBackendKey(backend), std::nullopt) << "others may read it";
    // Restores the accepted mode, so that in the next step the owner is the only reason for
    // rejection.
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    // Changing a file's owner normally needs root, so other users skip this step. The file is not
    // given back; the later steps use a different one.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
        EXPECT_EQ(LoopbackBackendCheck::localBackendKey(backend), std::nullopt) << "another user's file";
    }
    const fs::path other = run.write("named", "named-key");
    fs::permissions(other, fs::perms::owner_read | fs::perms::owner_write);
    // The link's target would itself be accepted, so the rejection comes from the link alone.
    fs::create_symlink(other, run / "link");
    {
        // The inner scope limits this override to the link check. For a user other than root, the
        // runtime directory still holds a valid key here, so the empty result also shows that
        // there is no fallback from a named file.
        const testing::ScopedEnv link("ORVAN_LOCAL_BACKEND_KEY_FILE", (run / "link").c_str());
        EXPECT_EQ(LoopbackBackendCheck::localBackendKey(backend), std::nullopt) << "a link";
    }
    const testing::ScopedEnv direct("ORVAN_LOCAL_BACKEND_KEY_FILE", other.c_str());
    EXPECT_EQ(LoopbackBackendCheck::localBackendKey(backend), "named-key");

    const auto keyed = [&](const char* page) {
        return LoopbackBackendCheck::withLocalBackendKey(*URL::parse(page), backend, "k3y").str();
    };
    // The page's own key (HMAC-SHA-256 of its hand-off under the run's key), which the fixture's page asks for.
    const auto pageKey = [](const char* handoff) {
        return base64URLEncode(crypto::hmacSHA256(toBytes("k3y"), toBytes(handoff)));
    };
    EXPECT_EQ(keyed("http://127.0.0.1:8090/auth/device/handoff-1"),
              "http://127.0.0.1:8090/auth/device/handoff-1?key=" + pageKey("handoff-1"));
    // An existing query item must survive, with the key appended after it.
    EXPECT_EQ(keyed("http://127.0.0.1:8090/auth/device/h?sign_in=hint"),
              "http://127.0.0.1:8090/auth/device/h?sign_in=hint&key=" + pageKey("h"));
    EXPECT_EQ(keyed("http://127.0.0.1:8090/auth/device/h").find("k3y"), std::string::npos) << "not the run's key";
    for (const char* elsewhere : {"http://127.0.0.1:8091/auth/device/h", "https://127.0.0.1:8090/auth/device/h",
                                  "http://localhost:8090/auth/device/h", "http://127.0.0.1:8090/settings/devices",
                                  "https://accounts.example.com/auth/device/h"})
        EXPECT_EQ(keyed(elsewhere), elsewhere);
}

}  // namespace
}  // namespace orvan
