#include <gtest/gtest.h>

#include <signal.h>

#include <random>
#include <set>
#include <thread>

#include <nlohmann/json.hpp>

#include "base/Files.h"
#include "base/UUID.h"
#include "os/crypto/Crypto.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/LocalBackend.h"

namespace orvan {
namespace {

// A host that sends a message is killed at 20 moments around the request: right as it sends, once the service
// has taken the message, or once the answer is in. After each restart its open looks the saved request up
// (and resends it only when the service never took it): the service holds every message once, and every
// message that was saved before it left reached the service.
TEST(AssistantCrashTests, KilledSendsReachTheServiceExactlyOnce) {
    testing::LocalBackend backend;
    backend.start();
    // The service takes a message at once and answers it later, so a kill can fall in between.
    backend.useScript({{"name", "slow answers"}, {"assistant", {{"answer_pause_ms", 200}}}});
    const std::string token = backend.signInDevice("dev-crash-host");
    TemporaryDirectory folder;
    const crypto::SymmetricKey key = crypto::SymmetricKey::generate();
    const auto keyFile = folder.path() / "key";
    writeFileAtomic(keyFile, key.bytes());
    const std::string root = (folder.path() / "store").string();
    const std::string recording = UUID::random().uppercase();
    const auto host = [&](std::vector<std::string> more) {
        std::vector<std::string> args = {ORVAN_ASSISTANT_CRASH_HOST, backend.origin(), token, root,
                                         keyFile.string(),           recording};
        args.insert(args.end(), more.begin(), more.end());
        return args;
    };
    const auto taken = [&] {
        std::size_t n = 0;
        const nlohmann::json messages = backend.assistantRecord()["messages"];
        for (const auto& [op, count] : messages.items()) n += count.get<int>();
        return n;
    };

    std::mt19937 random(20261219);
    std::size_t sent = 0;
    std::set<std::string> delivered;  // texts the service surely took before the kill
    for (int round = 0; round < 20; ++round) {
        testing::ChildProcess child(host({"send", "message " + std::to_string(round)}));
        ASSERT_TRUE(child.started());
        const auto pidLine = child.readLine();
        ASSERT_TRUE(pidLine && pidLine->starts_with("pid ")) << round;
        const pid_t pid = static_cast<pid_t>(std::stol(pidLine->substr(4)));
        ASSERT_EQ(child.readLine(), "sending") << round;
        const std::size_t before = taken();
        switch (std::uniform_int_distribution<int>(0, 2)(random)) {
            case 0: break;  // as it sends: before, while or after the request is saved
            case 1: {       // once the service has taken the message, before the answer
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                while (taken() == before && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
                delivered.insert("message " + std::to_string(round));
                break;
            }
            default:  // with the answer in
                ASSERT_EQ(child.readLine(), "answered") << round;
                delivered.insert("message " + std::to_string(round));
        }
        ::kill(pid, SIGKILL);
        EXPECT_EQ(child.waitForSignal(), SIGKILL) << round;

        testing::ChildProcess settle(host({"settle"}));
        ASSERT_TRUE(settle.started());
        settle.readLine();
        EXPECT_EQ(settle.readLine(), "settled 0") << round;
        EXPECT_EQ(settle.waitForSignal(), 0) << round;
        sent = taken();
    }
    const nlohmann::json record = backend.assistantRecord();
    const nlohmann::json& messages = record["messages"];
    for (const auto& [op, count] : messages.items()) EXPECT_EQ(count, 1) << op;
    EXPECT_EQ(messages.size(), sent);
    const nlohmann::json& texts = record["texts"];
    for (const auto& [text, count] : texts.items()) EXPECT_EQ(count, 1) << text;
    for (const std::string& text : delivered) EXPECT_EQ(texts.value(text, 0), 1) << text;
    EXPECT_GE(sent, 10u);  // most rounds got their message out
    EXPECT_EQ(backend.violations(), std::vector<std::string>{});
}

}  // namespace
}  // namespace orvan
