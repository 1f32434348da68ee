// The assistant's stores and session against the local backend's assistant area over loopback, with the real
// transports.

#include <gtest/gtest.h>

#include "base/Encoding.h"
#include "base/Files.h"
#include "base/async/RunLoop.h"
#include "os/crypto/Crypto.h"
#include "recordings/assistant/ActionTemplates.h"
#include "recordings/assistant/AssistantSession.h"
#include "recordings/assistant/ModelDefaults.h"
#include "recordings/assistant/ProviderSettings.h"
#include "recordings/store/RecordingStore.h"
#include "tests/support/LocalBackend.h"

namespace orvan {
namespace {

using testing::LocalBackend;

// The order of the members matters, since they are built in this order: the loop takes the clock,
// the token needs the backend, and the client needs the backend's origin.
struct AssistantBackend {
    ManualClock clock;
    RunLoop loop{clock};
    LocalBackend backend;
    std::string token;
    ServiceClient client;

    // The comma operator starts the backend before the device signs in, and the client asks for
    // the origin after both.
    AssistantBackend()
        : token((backend.start(), backend.signInDevice("dev-assistant"))),
          client(backend.origin(), std::make_shared<URLSessionTransport>(), "dev-assistant") {}
    // Every test that uses this struct also fails at its end if the backend noted a violation,
    // even when its own checks passed.
    ~AssistantBackend() { EXPECT_EQ(backend.violations(), std::vector<std::string>{}); }

    template <class T>
    T run(Task<T> task) {
        return loop.runUntilDone(std::move(task));
    }
    // The grant runs from one hour before to one hour after the manual clock's time, so it is
    // current for as long as a test leaves the clock alone. Its identity is the one the session
    // tests give to their stores.
    AccessGrant grant() const {
        return AccessGrant::make(Identity{"user-local", "workspace-local"}, clock.wallNow() - std::chrono::hours(1),
                                 clock.wallNow() + std::chrono::hours(1), true, std::nullopt, std::nullopt);
    }
};

TEST(AssistantLocalBackend, TheTemplateStoreListsSavesAndRetires) {
    AssistantBackend b;
    ActionTemplates store(b.client);
    store.activate(b.token);
    b.run(store.refresh());
    ASSERT_EQ(store.templates().get().size(), 1u);
    EXPECT_EQ(store.templates().get()[0].name, "Meeting minutes");
    EXPECT_TRUE(store.canManage().get());
    EXPECT_FALSE(store.canManageTeam().get());  // a personal workspace

    const UUID id = UUID::random();
    // The number before the scope is the version the caller believes is current. It is 0 for a
    // template that does not exist yet.
    EXPECT_TRUE(b.run(store.save(id, "Action items", "List them", "gpt-4o-mini", std::nullopt, 0, "personal")));
    EXPECT_EQ(store.templates().get().size(), 2u);
    // The stored template is not at version 7, so the save returns false and leaves the list as it
    // was, with the reason in error().
    EXPECT_FALSE(b.run(store.save(id, "Action items", "Again", "gpt-4o-mini", std::nullopt, 7, "personal")));
    EXPECT_EQ(store.error().get(), "Someone else changed this template. Refresh and try again.");
    b.run(store.retire(store.templates().get()[1]));
    EXPECT_EQ(store.templates().get().size(), 1u);
    // The message of the refused save is gone once a later call succeeds.
    EXPECT_FALSE(store.error().get());
}

TEST(AssistantLocalBackend, ASessionChatsRunsActionsAndFollowsThemToTheirEnd) {
    AssistantBackend b;
    TemporaryDirectory folder;
    // The store takes the same identity as the grant, because the journal refuses states of
    // another account.
    auto store = std::make_shared<RecordingStore>(folder.path(), Identity{"user-local", "workspace-local"},
                                                  crypto::SymmetricKey::generate(), false);
    auto session = AssistantSession::create(b.client, {.clock = b.clock, .loop = b.loop.ref()});
    session->activate(b.grant(), b.token, AssistantJournal(store));
    const UUID recording = UUID::random();
    b.run(session->open(recording));
    ASSERT_TRUE(session->reconciled().get());
    EXPECT_TRUE(session->hosted().get());
    EXPECT_EQ(session->models().get().size(), 2u);
    EXPECT_EQ(session->templates().get().size(), 1u);

    b.run(session->openChat(true));
    ASSERT_TRUE(session->chat().get());
    EXPECT_TRUE(session->chat().get()->attachment);
    session->setDraft("What did we decide?");
    b.run(session->send());
    ASSERT_TRUE(session->run().get());
    // send() returns once the service has taken the message, while the run is still pending. The
    // reply arrives through poll().
    EXPECT_TRUE(session->run().get()->pending());
    b.run(session->poll());
    EXPECT_FALSE(session->run().get());  // the chat read after the end shows no run in progress
    // The user's message comes first and the reply second, so index 1 below is the answer.
    ASSERT_EQ(session->chat().get()->messages.size(), 2u);
    EXPECT_EQ(session->chat().get()->messages[1].text, "You asked: What did we decide?");
    EXPECT_EQ(session->chat().get()->latestRun->status, "complete");

    b.run(session->runAction(session->templates().get()[0], std::string("gpt-4o-mini")));
    ASSERT_TRUE(session->run().get());  // the user's result carries its pending run
    b.run(session->poll());
    ASSERT_EQ(session->results().get().size(), 1u);
    ASSERT_TRUE(session->results().get()[0].document);
    EXPECT_EQ(session->results().get()[0].document->decisions, std::vector<std::string>{"Ship on Friday"});
    EXPECT_FALSE(session->error().get());

    session->setModel("claude-haiku");
    b.run(session->rememberSelection());
    EXPECT_EQ(session->preferenceNotice().get(), "Selection remembered for Actions in this account.");
}

TEST(AssistantLocalBackend, AReplyLostAfterTheServiceTookTheMessageIsSettledWithoutASecondMessage) {
    AssistantBackend b;
    TemporaryDirectory folder;
    auto store = std::make_shared<RecordingStore>(folder.path(), Identity{"user-local", "workspace-local"},
                                                  crypto::SymmetricKey::generate(), false);
    // The first reply to a posted message is dropped after the service has handled the request, so
    // the client can't tell whether it arrived. The fault on PATCH plays no part until the draft
    // is saved at the end.
    b.backend.useScript({{"name", "lost reply"},
                         {"assistant", {{"drop_replies", {{"POST /api/v1/chats/*/messages", 1}}}}},
                         {"faults", {{"PATCH /api/v1/chats/*", {{{"status", 409}, {"code", "chat_busy"}}}}}}});
    auto session = AssistantSession::create(b.client, {.clock = b.clock, .loop = b.loop.ref()});
    session->activate(b.grant(), b.token, AssistantJournal(store));
    b.run(session->open(UUID::random()));
    b.run(session->openChat(false));
    session->setDraft("Only once, please");
    b.run(session->send());
    // Without a reply the session can't call the message sent or failed. It marks the outcome as
    // uncertain and keeps the operation, so that it can be repeated under the same id.
    EXPECT_TRUE(session->uncertain().get());
    ASSERT_TRUE(session->operation());
    // Read before the retry, while the session still holds the operation. The backend's record is
    // keyed by upper-case ids.
    const std::string op = session->operation()->id.uppercase();
    b.run(session->retryOperation());
    EXPECT_FALSE(session->uncertain().get());
    EXPECT_TRUE(session->run().get());
    // The message went out twice under one id and was counted once, which is what makes the retry
    // harmless.
    EXPECT_EQ(b.backend.assistantRecord()["messages"][op], 1);

    // Saving the draft sends the PATCH that the script answers with 409 and "chat_busy", and the
    // session turns that code into the text below.
    b.run(session->saveDraft());
    EXPECT_EQ(session->error().get(), "A reply is already pending. Refresh the chat.");
}

TEST(AssistantLocalBackend, ProviderSettingsAndModelDefaultsReachTheirRoutes) {
    AssistantBackend b;
    // A null cost_source is what makes hosted() false further down.
    b.backend.useScript({{"name", "own keys"}, {"assistant", {{"cost_source", nullptr}}}});
    ProviderSettings settings(b.client, {.clock = b.clock});
    settings.activate(b.grant(), b.token);
    b.run(settings.refresh());
    ASSERT_EQ(settings.keys().get().size(), 1u);
    EXPECT_FALSE(settings.hosted().get());
    // A copy, so it keeps the version from before the first save. If that was 1, the save makes it
    // 2, and the second save still offers 1 and is refused.
    const ProviderKey key = settings.keys().get()[0];
    EXPECT_TRUE(b.run(settings.saveKey(key.id, "openai", "Renamed", "sk-live-123", key.version)));
    EXPECT_EQ(settings.keys().get()[0].version, key.version + 1);
    const auto record = b.backend.assistantRecord();
    // The backend records a digest of the secret, so the test compares hashes to show that the
    // whole key arrived.
    EXPECT_EQ(record["keys"][key.id.uppercase()]["secret_sha256"],
              hexEncode(crypto::sha256(std::string_view("sk-live-123"))));
    EXPECT_FALSE(b.run(settings.saveKey(key.id, "openai", "Renamed", "sk-live-456", key.version)));
    EXPECT_EQ(settings.error().get(), "This key changed elsewhere. Refresh before replacing it.");

    // Hiding this model has a second use: the defaults further down are refused for it, as both
    // classes talk to the same backend.
    b.run(settings.visibility(settings.models().get()[1], true));
    EXPECT_TRUE(settings.models().get()[1].hidden);
    b.run(settings.deleteKey(settings.keys().get()[0]));
    EXPECT_TRUE(settings.keys().get().empty());

    ModelDefaults defaults(b.client);
    defaults.activate(b.token);
    EXPECT_TRUE(b.run(defaults.set("gpt-4o-mini", "translation", std::nullopt)));
    EXPECT_FALSE(b.run(defaults.set("claude-haiku", "chat", std::nullopt)));  // hidden above
    EXPECT_EQ(defaults.error().get(), "That model is not available right now. Pick another one.");
    // Reading the selections again from the service shows that the accepted one was stored there
    // and that the refused one left nothing behind.
    b.run(defaults.refresh());
    EXPECT_EQ(defaults.selections().get(), (std::map<std::string, std::string>{{"translation", "gpt-4o-mini"}}));
}

}  // namespace
}  // namespace orvan
