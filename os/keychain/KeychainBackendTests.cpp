#include "os/keychain/KeychainBackend.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include <thread>
#include <vector>
#include "base/Encoding.h"
#include "base/Files.h"

#include "os/keychain/InMemoryKeychainBackend.h"
#include "os/keychain/SecretServiceKeychainBackend.h"
#include "os/log/LogCapture.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/os/FakeSecretService.h"

namespace orvan {
namespace {

TEST(InMemoryKeychainBackendTest, AddReplaceRemoveAndAbsent) {
    InMemoryKeychainBackend store;
    EXPECT_EQ(store.read("svc", "acct"), std::nullopt);
    EXPECT_FALSE(store.remove("svc", "acct"));

    store.write("svc", "acct", toBytes("first"));
    EXPECT_EQ(store.read("svc", "acct"), toBytes("first"));
    store.write("svc", "acct", toBytes("second"));
    EXPECT_EQ(store.read("svc", "acct"), toBytes("second"));
    EXPECT_EQ(store.count(), 1u);

    // Items are named by both parts: neither alone matches.
    store.write("svc", "other", Bytes{0, 1, 2});
    store.write("svc2", "acct", Bytes{});
    EXPECT_EQ(store.read("svc", "other"), (Bytes{0, 1, 2}));
    EXPECT_EQ(store.read("svc2", "acct"), Bytes{});  // an empty secret is still an item
    EXPECT_EQ(store.read("svc2", "other"), std::nullopt);
    EXPECT_EQ(store.count(), 3u);

    EXPECT_TRUE(store.remove("svc", "acct"));
    EXPECT_FALSE(store.remove("svc", "acct"));
    EXPECT_EQ(store.read("svc", "acct"), std::nullopt);
    EXPECT_EQ(store.read("svc", "other"), (Bytes{0, 1, 2}));
}

TEST(InMemoryKeychainBackendTest, ConcurrentWritersAndReaders) {
    InMemoryKeychainBackend store;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&store, t] {
            const std::string account = "acct" + std::to_string(t);
            for (int i = 0; i < 200; ++i) {
                store.write("svc", account, Bytes(8, static_cast<std::uint8_t>(i)));
                const auto value = store.read("svc", account);
                ASSERT_TRUE(value.has_value());
                EXPECT_EQ(value->at(0), static_cast<std::uint8_t>(i));
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(store.count(), 4u);
}

TEST(SystemKeychainBackendTest, FallsBackToMemoryWithOneWarningWithoutASecretService) {
    resetSystemKeychainBackendForTesting();
    ScopedLogCapture capture;
    auto first = makeSystemKeychainBackend();
    auto second = makeSystemKeychainBackend();
    ASSERT_TRUE(first);
    EXPECT_EQ(first, second);  // one store per process
    if (SecretServiceKeychainBackend::isAvailable()) {
        EXPECT_NE(dynamic_cast<SecretServiceKeychainBackend*>(first.get()), nullptr);
        EXPECT_TRUE(capture->records().empty());
    } else {
        EXPECT_NE(dynamic_cast<InMemoryKeychainBackend*>(first.get()), nullptr);
        const auto records = capture->records();
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].message, "keychain unavailable, secrets kept in memory only");
        EXPECT_EQ(records[0].category, "keychain");
        // The fallback works as a store, shared by every caller.
        first->write("ai.tallwick.orvan.test", "a", toBytes("s"));
        EXPECT_EQ(second->read("ai.tallwick.orvan.test", "a"), toBytes("s"));
        EXPECT_TRUE(first->remove("ai.tallwick.orvan.test", "a"));
    }
    resetSystemKeychainBackendForTesting();
}

// Sets the session bus address for the scope.
class ScopedBusAddress {
public:
    explicit ScopedBusAddress(const char* address) {
        if (const char* old = std::getenv("DBUS_SESSION_BUS_ADDRESS")) old_ = old;
        setenv("DBUS_SESSION_BUS_ADDRESS", address, 1);
    }
    ~ScopedBusAddress() {
        if (old_) {
            setenv("DBUS_SESSION_BUS_ADDRESS", old_->c_str(), 1);
        } else {
            unsetenv("DBUS_SESSION_BUS_ADDRESS");
        }
    }

private:
    std::optional<std::string> old_;
};

// Runs `body` in a process of its own and fails when any of its expectations fail there. GDBus keeps one
// session-bus connection per process, made for the bus address of the first call that wants it, and that
// connection outlives the call: it lives on until GDBus's own worker threads let it go. A test that points
// the session bus at an address of its own would otherwise, now and then, get the connection that an
// earlier test made for another address (gone by then: "Could not connect: No such file or directory").
// The child is a fresh run of this test program (the thread-safe death-test style), not a copy of this
// process, whose GLib threads a fork would not carry over.
template <class Body>
void inFreshProcess(Body body) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            body();
            std::exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(SecretServiceKeychainBackendTest, UnreachableBusFailsFastWithoutLeakingTheSecret) {
    inFreshProcess([] {
        ScopedBusAddress bus("unix:path=/nonexistent/orvan-test-bus");
        EXPECT_FALSE(SecretServiceKeychainBackend::probe());
        SecretServiceKeychainBackend store;
        auto expectUnavailable = [](auto&& call) {
            try {
                call();
                ADD_FAILURE() << "no error";
            } catch (const KeychainBackendError& e) {
                EXPECT_EQ(e.status(), KeychainBackendError::Status::unavailable) << e.what();
                EXPECT_EQ(std::string(e.what()).find("hunter2"), std::string::npos);
                EXPECT_EQ(std::string(e.what()).find("aHVudGVyMg"), std::string::npos);
            }
        };
        expectUnavailable([&] { store.read("svc", "acct"); });
        expectUnavailable([&] { store.write("svc", "acct", toBytes("hunter2")); });
        expectUnavailable([&] { store.remove("svc", "acct"); });
    });
}

TEST(SecretServiceKeychainBackendTest, ABusThatNeverAnswersTimesOut) {
    inFreshProcess([] {
        // A socket that accepts connections (through its backlog) but never speaks.
        TemporaryDirectory temp;
        const std::string path = (temp.path() / "bus").string();
        const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(listener, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        ASSERT_LT(path.size(), sizeof(address.sun_path));
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        ASSERT_EQ(listen(listener, 8), 0);

        ScopedBusAddress bus(("unix:path=" + path).c_str());
        SecretServiceKeychainBackend store(std::chrono::milliseconds(100));
        try {
            store.read("svc", "acct");
            ADD_FAILURE() << "no error";
        } catch (const KeychainBackendError& e) {
            EXPECT_EQ(e.status(), KeychainBackendError::Status::timedOut) << e.what();
        }
        close(listener);
    });
}

// Runs `body` in a fresh process against a Secret Service of `options` on a private session bus. The
// backend's time-out is short (200 ms) and the person takes longer (600 ms) to answer a prompt, so a call that
// gave the prompt only the time-out would be cancelled before the person answers.
template <class Body>
void withSecretService(testing::FakeSecretService::Options options, Body body) {
    if (!testing::ChildProcess::onPath("dbus-daemon")) GTEST_SKIP() << "dbus-daemon is not installed";
    inFreshProcess([&] {
        testing::ChildProcess daemon({"dbus-daemon", "--session", "--nofork", "--print-address=1"});
        const auto address = daemon.readLine();
        ASSERT_TRUE(address.has_value()) << "no private message bus";
        ScopedBusAddress bus(address->c_str());
        testing::FakeSecretService service(*address, options);
        ASSERT_TRUE(service.started());
        SecretServiceKeychainBackend store(std::chrono::milliseconds(200));
        body(store, service);
    });
}

testing::FakeSecretService::Options prompting(bool collectionExists, bool locked, bool dismisses = false) {
    testing::FakeSecretService::Options options;
    options.collectionExists = collectionExists;
    options.locked = locked;
    options.person = {std::chrono::milliseconds(600), dismisses};
    return options;
}

TEST(SecretServiceKeychainBackendTest, ALockedKeyringWaitsForThePersonToUnlockIt) {
    auto options = prompting(true, true);
    options.items.push_back({"svc", "acct", base64Encode(toBytes("hunter2"))});
    withSecretService(options, [](SecretServiceKeychainBackend& store, testing::FakeSecretService& service) {
        EXPECT_EQ(store.read("svc", "acct"), toBytes("hunter2"));
        EXPECT_EQ(service.promptsShown(), 1);
        // Locked again: a write asks again, and stores once unlocked.
        service.setLocked(true);
        store.write("svc", "other", toBytes("s2"));
        EXPECT_EQ(service.promptsShown(), 2);
        EXPECT_EQ(service.secrets().at("svc/other"), base64Encode(toBytes("s2")));
    });
}

TEST(SecretServiceKeychainBackendTest, AMissingKeyringIsCreatedThroughThePrompt) {
    withSecretService(prompting(false, false),
                      [](SecretServiceKeychainBackend& store, testing::FakeSecretService& service) {
                          EXPECT_EQ(store.read("svc", "acct"), std::nullopt);  // nothing to read: no prompt
                          EXPECT_EQ(service.promptsShown(), 0);
                          // Nor a session: no secret crossed the bus.
                          EXPECT_TRUE(service.sessionsRequested().empty());
                          store.write("svc", "acct", toBytes("token"));
                          EXPECT_EQ(service.promptsShown(), 1);
                          EXPECT_EQ(store.read("svc", "acct"), toBytes("token"));
                          EXPECT_TRUE(store.remove("svc", "acct"));
                          EXPECT_TRUE(service.secrets().empty());
                      });
}

TEST(SecretServiceKeychainBackendTest, ADismissedPromptIsARefusal) {
    auto options = prompting(true, true, true);
    options.items.push_back({"svc", "acct", base64Encode(toBytes("hunter2"))});
    withSecretService(options, [](SecretServiceKeychainBackend& store, testing::FakeSecretService& service) {
        for (bool writing : {false, true}) {
            try {
                if (writing) {
                    store.write("svc", "acct", toBytes("other"));
                } else {
                    store.read("svc", "acct");
                }
                ADD_FAILURE() << "no error";
            } catch (const KeychainBackendError& e) {
                EXPECT_EQ(e.status(), KeychainBackendError::Status::refused) << e.what();
            }
        }
        EXPECT_EQ(service.promptsShown(), 2);
        EXPECT_EQ(service.secrets().at("svc/acct"), base64Encode(toBytes("hunter2")));
    });
}

// A failure names what the service said: the D-Bus error's name and message.
TEST(SecretServiceKeychainBackendTest, AFailureNamesTheServicesError) {
    testing::FakeSecretService::Options options;
    options.searchError = {{"org.freedesktop.DBus.Error.AccessDenied", "Denied by the keyring's policy"}};
    withSecretService(options, [](SecretServiceKeychainBackend& store, testing::FakeSecretService&) {
        ScopedLogCapture capture;
        try {
            store.read("svc", "acct");
            ADD_FAILURE() << "no error";
        } catch (const KeychainBackendError& e) {
            EXPECT_NE(std::string(e.what()).find("org.freedesktop.DBus.Error.AccessDenied: Denied by the keyring's "
                                                 "policy"),
                      std::string::npos)
                << e.what();
        }
        EXPECT_TRUE(capture->containsText("org.freedesktop.DBus.Error.AccessDenied: Denied by the keyring's policy"))
            << ::testing::PrintToString(capture->messages());
    });
}

// Secrets cross the bus encrypted; a service that only knows plain sessions gets them in the clear.
TEST(SecretServiceKeychainBackendTest, SecretsCrossTheBusEncryptedUnlessTheServiceRefuses) {
    struct Case {
        bool refusesEncryption;
        std::vector<std::string> sessions;
    };
    for (const Case& c : {Case{false, {"dh-ietf1024-sha256-aes128-cbc-pkcs7"}},
                          Case{true, {"dh-ietf1024-sha256-aes128-cbc-pkcs7", "plain"}}}) {
        SCOPED_TRACE(c.refusesEncryption ? "plain" : "encrypted");
        testing::FakeSecretService::Options options;
        options.refusesEncryption = c.refusesEncryption;
        // Base64 text shorter than the cipher's 16-byte block, exactly one block (padded with a whole block),
        // and several blocks; and an item stored before.
        options.items.push_back({"svc", "stored", base64Encode(toBytes("0123456789a"))});
        withSecretService(options, [&c](SecretServiceKeychainBackend& store, testing::FakeSecretService& service) {
            ScopedLogCapture capture;
            EXPECT_EQ(store.read("svc", "stored"), toBytes("0123456789a"));
            EXPECT_EQ(capture->containsText("in the clear"), c.refusesEncryption);
            for (const std::string& secret :
                 std::vector<std::string>{"hunter2", "twelve bytes", std::string(40, 'x')}) {
                store.write("svc", "acct", toBytes(secret));
                const std::string text = base64Encode(toBytes(secret));
                EXPECT_EQ(service.secrets().at("svc/acct"), text);
                if (c.refusesEncryption) {
                    EXPECT_EQ(service.lastValueOnTheBus(), text);
                } else {
                    EXPECT_EQ(service.lastValueOnTheBus().size(), (text.size() / 16 + 1) * 16);
                    EXPECT_EQ(service.lastValueOnTheBus().find(text), std::string::npos);
                }
                EXPECT_EQ(store.read("svc", "acct"), toBytes(secret));
            }
            // One session for all the calls.
            EXPECT_EQ(service.sessionsRequested(), c.sessions);
        });
    }
}

// The connection and its session are kept between calls; a Secret Service that restarted in between has
// forgotten the session, and the next call opens a new one.
TEST(SecretServiceKeychainBackendTest, ARestartedServiceGetsANewSession) {
    if (!testing::ChildProcess::onPath("dbus-daemon")) GTEST_SKIP() << "dbus-daemon is not installed";
    inFreshProcess([] {
        testing::ChildProcess daemon({"dbus-daemon", "--session", "--nofork", "--print-address=1"});
        const auto address = daemon.readLine();
        ASSERT_TRUE(address.has_value()) << "no private message bus";
        ScopedBusAddress bus(address->c_str());
        SecretServiceKeychainBackend store(std::chrono::milliseconds(500));
        testing::FakeSecretService::Options options;
        options.items.push_back({"svc", "acct", base64Encode(toBytes("first"))});
        {
            testing::FakeSecretService service(*address, options);
            ASSERT_TRUE(service.started());
            EXPECT_EQ(store.read("svc", "acct"), toBytes("first"));
        }
        options.items = {{"svc", "acct", base64Encode(toBytes("second"))}};
        testing::FakeSecretService restarted(*address, options);
        ASSERT_TRUE(restarted.started());
        EXPECT_EQ(store.read("svc", "acct"), toBytes("second"));
        store.write("svc", "acct", toBytes("third"));
        EXPECT_EQ(restarted.secrets().at("svc/acct"), base64Encode(toBytes("third")));
    });
}

TEST(SecretServiceKeychainBackendTest, NamesWithNULAreRefused) {
    SecretServiceKeychainBackend store;
    try {
        store.read(std::string("a\0b", 3), "acct");
        ADD_FAILURE() << "no error";
    } catch (const KeychainBackendError& e) {
        EXPECT_EQ(e.status(), KeychainBackendError::Status::invalidArgument);
    }
    EXPECT_THROW(store.write("svc", std::string("\0", 1), Bytes{1}), KeychainBackendError);
}

}  // namespace
}  // namespace orvan
