#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "base/Encoding.h"
#include "os/keychain/SecretServiceKeychainBackend.h"
#include "os/log/LogCapture.h"

// Against the desktop's own Secret Service (gnome-keyring in scripts/check-keychain-desktop's session), with
// its command-line client on the other side: skipped unless ORVAN_KEYCHAIN_DESKTOP_CHECK is set, as the
// items land in the person's keyring.
namespace orvan {
namespace {

constexpr const char* kService = "ai.tallwick.orvan.desktop-check";

std::string attributes(const std::string& account) {
    return std::string(" xdg:schema ") + SecretServiceKeychainBackend::kSchemaName + " service " + kService +
           " account " + account;
}

bool secretToolStore(const std::string& account, const std::string& text) {
    FILE* pipe = popen(("secret-tool store --label=check" + attributes(account)).c_str(), "w");
    if (pipe == nullptr) return false;
    std::fputs(text.c_str(), pipe);
    return pclose(pipe) == 0;
}

std::optional<std::string> secretToolLookup(const std::string& account) {
    FILE* pipe = popen(("secret-tool lookup" + attributes(account)).c_str(), "r");
    if (pipe == nullptr) return std::nullopt;
    std::string out;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
    if (pclose(pipe) != 0) return std::nullopt;
    if (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

TEST(SecretServiceDesktopTest, ItemsPassBetweenTheBackendAndSecretTool) {
    if (std::getenv("ORVAN_KEYCHAIN_DESKTOP_CHECK") == nullptr) GTEST_SKIP() << "not in a desktop check";
    ScopedLogCapture capture;
    ASSERT_TRUE(SecretServiceKeychainBackend::probe());
    SecretServiceKeychainBackend store;

    // Written by the other client, read here; lengths on both sides of the cipher's blocks.
    for (const std::string secret : {"hunter2", "twelve bytes", "a secret somewhat longer than two blocks"}) {
        ASSERT_TRUE(secretToolStore("from-tool", base64Encode(toBytes(secret))));
        EXPECT_EQ(store.read(kService, "from-tool"), toBytes(secret));
    }
    // Written here, read by the other client; replaced in place.
    for (const std::string secret : {"first", "second, replacing the first"}) {
        store.write(kService, "from-backend", toBytes(secret));
        EXPECT_EQ(secretToolLookup("from-backend"), base64Encode(toBytes(secret)));
    }
    EXPECT_TRUE(store.remove(kService, "from-backend"));
    EXPECT_TRUE(store.remove(kService, "from-tool"));
    EXPECT_FALSE(store.remove(kService, "from-tool"));
    EXPECT_EQ(store.read(kService, "from-backend"), std::nullopt);
    EXPECT_EQ(secretToolLookup("from-backend"), std::nullopt);
    // The desktop's service encrypts: nothing crossed the bus in the clear.
    EXPECT_FALSE(capture->containsText("in the clear")) << ::testing::PrintToString(capture->messages());
}

}  // namespace
}  // namespace orvan
