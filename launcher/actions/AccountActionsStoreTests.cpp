/*
 * Drives the account actions store against a scripted HTTP transport, a recording launcher and a
 * clock that moves by hand. The fixture hands the store functions that read its own fields, so a
 * test can change the session, the token or the transport under a live store. A test queues
 * replies in the order it expects the requests, runs the store's task on the loop, then checks the
 * requests, the list and what the launcher was asked. Cache files are real and sit in a folder of
 * the test's own; work on them runs apart from the loop, so a test calls `flushCacheFiles` before
 * it looks at what the store wrote or deleted.
 */
#include "launcher/actions/AccountActionsStore.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "base/Files.h"
#include "base/Json.h"
#include "base/async/Clock.h"
#include "base/async/RunLoop.h"
#include "base/async/Sleep.h"
#include "base/async/Spawn.h"
#include "core/actions/ActionsAPI.h"
#include "tests/support/RunTask.h"
#include "tests/support/core/FakeHTTPTransport.h"

namespace orvan {
namespace {

namespace fs = std::filesystem;
using testing::FakeHTTPTransport;

// `extra` is pasted in raw after the name, so it has to start with a comma, as in `,"revision":5`.
// Nothing is escaped: ids and places must be plain text.
std::string actionJSON(const std::string& id, const std::string& place = "mac", const std::string& extra = "") {
    return R"({"id":")" + id + R"(","place":")" + place + R"(","owner":"personal","name":")" + id + "\"" + extra + "}";
}
// A comma goes before every element but the first, so an empty list gives `{"actions":[]}`.
std::string listJSON(const std::vector<std::string>& actions) {
    std::string out = R"({"actions":[)";
    for (std::size_t i = 0; i < actions.size(); ++i) out += (i ? "," : "") + actions[i];
    return out + "]}";
}

// Answers after a second of the test's clock, so that a test can act while a request is under way.
class SlowTransport : public HTTPTransport {
public:
    SlowTransport(Clock& clock, std::shared_ptr<FakeHTTPTransport> inner) : clock_(clock), inner_(std::move(inner)) {}
    Task<std::pair<Bytes, HTTPResponse>> send(HTTPRequest request) override {
        // The wait comes before the inner call, so the fake records the request only once the test
        // has advanced the clock by a second.
        co_await sleepFor(clock_, std::chrono::seconds(1));
        co_return co_await inner_->send(std::move(request));
    }

private:
    Clock& clock_;
    std::shared_ptr<FakeHTTPTransport> inner_;
};

// Keeps the overrides in memory and notes which were cleared, in order. Clearing drops the whole
// entry, so what is left in `overrides` afterwards is what the store did not move.
struct FakeLauncher : AccountActionsLauncher {
    std::map<std::string, AppConfig::ActionOverride> overrides;
    std::vector<std::string> cleared;
    int refreshes = 0;
    std::map<std::string, AppConfig::ActionOverride> actionOverrides() const override { return overrides; }
    void updateActionOverride(const std::string& key) override {
        cleared.push_back(key);
        overrides.erase(key);
    }
    void refreshActionLibrary() override { ++refreshes; }
};

struct StoreTest : ::testing::Test {
    // The clock is declared before the loop because the loop is built from it; the reverse order
    // of destruction then keeps it alive for as long as the loop.
    ManualClock clock;
    RunLoop loop{clock};
    // The process id and the test name keep tests that run side by side out of each other's cache
    // files.
    fs::path folder = fs::temp_directory_path() / ("orvan-actions-" + std::to_string(::getpid()) + "-" +
                                                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::shared_ptr<FakeHTTPTransport> fake = std::make_shared<FakeHTTPTransport>();
    std::shared_ptr<HTTPTransport> transport = fake;
    std::optional<AccountActionsStore::Session> session = AccountActionsStore::Session{"iss", "sub", "dev-1"};
    std::optional<std::string> token = "tok";
    FakeLauncher launcher;
    std::unique_ptr<AccountActionsStore> store;

    void SetUp() override {
        // A run that broke off may have left a folder of the same name, and its cache files would
        // show up as a cached list.
        fs::remove_all(folder);
        store = makeStore();
    }
    void TearDown() override {
        // The store goes first; the loop then runs what is still queued while the fields captured
        // by the account functions are alive. The folder is removed after that work.
        store.reset();
        loop.runUntilIdle();
        fs::remove_all(folder);
    }
    std::unique_ptr<AccountActionsStore> makeStore() {
        // The three functions capture the fixture and read its fields at each call, so setting
        // `session`, `token` or `transport` takes effect without a new store.
        AccountActionsStore::Account account{
            .session = [this] { return session; },
            .deviceToken = [this]() -> Task<std::optional<std::string>> { co_return token; },
            .backend =
                [this] { return std::optional<OrvanBackend>(OrvanBackend("https://api.example.com", transport)); },
        };
        return std::make_unique<AccountActionsStore>(account, folder, &launcher, loop);
    }
    template <class T>
    T run(Task<T> task) {
        // Runs the loop until the task ends and gives back its result; the task's exception comes
        // out here too, which the tests of refused saves rely on.
        return loop.runUntilDone(std::move(task));
    }
    std::size_t listRequests() const {
        std::size_t n = 0;
        // The method and the end of the URL are both checked, so copies, preference changes and
        // edits are not counted as loads.
        for (const HTTPRequest& r : fake->requests()) n += r.method == "GET" && r.url.ends_with("/api/v2/actions");
        return n;
    }
    void writeCache(const std::string& key, const std::string& text) {
        fs::create_directories(folder);
        // Writes behind the store's back, under the file name the store itself uses for this key.
        std::ofstream(folder / AccountActionsStore::cacheFileName(key)) << text;
    }
};

TEST_F(StoreTest, CacheFileNamesAreTheDjb2HashOfTheKey) {
    EXPECT_EQ(AccountActionsStore::cacheFileName("signed-out"), "7272ee73e23f5aa4.json");
    // The four digits show that the hash is written in hex without leading zeros.
    EXPECT_EQ(AccountActionsStore::cacheFileName(""), "1505.json");
    // Without a session the key falls back to "signed-out", so the file is the one of the first
    // check.
    session.reset();
    EXPECT_EQ(store->cacheURL(store->cacheKey()), folder / "7272ee73e23f5aa4.json");
}

TEST_F(StoreTest, ConcurrentReloadsShareOneLoadAndTheCacheShowsFirst) {
    writeCache("iss|sub", "[" + actionJSON("cached") + "]");
    std::vector<std::pair<bool, std::size_t>> seenAtRequest;
    // The handler runs at the moment of the request, so the pair it notes is what a view would
    // have seen then: `{true, 1}` means the one cached action was already showing.
    fake->push([&](const HTTPRequest& request) {
        seenAtRequest.emplace_back(store->loaded(), store->actions().size());
        HTTPResponse response;
        response.status = 200;
        response.url = request.url;
        return std::make_pair(toBytes(listJSON({actionJSON("a1"), actionJSON("m1", "meetings")})), response);
    });
    // Both loads are started before either is awaited; the single list request below shows that
    // the second joined the first.
    TaskHandle<void> first = spawn(loop, store->reload());
    TaskHandle<void> second = spawn(loop, store->reload());
    run(first.value());
    run(second.value());
    EXPECT_EQ(listRequests(), 1u);
    EXPECT_EQ(seenAtRequest, (std::vector<std::pair<bool, std::size_t>>{{true, 1}}));
    EXPECT_EQ(store->actions().size(), 2u);
    EXPECT_FALSE(store->failed());
    EXPECT_EQ(fake->lastRequest().headers.value("X-Orvan-Device"), "dev-1");

    // The list is now in the cache; a later load does not read the file again.
    store->flushCacheFiles();
    std::ifstream file(store->cacheURL("iss|sub"));
    const auto cached = nlohmann::json::parse(file);
    EXPECT_EQ(cached.size(), 2u);
    // The cached list is readable and writable by its owner alone.
    EXPECT_EQ(fs::status(store->cacheURL("iss|sub")).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    // The file now says "no actions" while memory holds two. If the failing load read the file
    // again, the count below would drop from 2 to 0.
    writeCache("iss|sub", "[]");
    fake->reply(500);
    run(store->reload());
    EXPECT_TRUE(store->failed());
    EXPECT_EQ(store->actions().size(), 2u);  // the last list stays
}

TEST_F(StoreTest, BadCacheFilesAndAMissingTokenEndFailedWithNothing) {
    // Four kinds of unusable cache: an empty file, JSON that breaks off, an object where an array
    // is expected, and an action with an unknown place.
    for (const std::string& text : {std::string(), std::string("[{\"id\":"), std::string("{\"actions\":[]}"),
                                    "[" + actionJSON("x", "watch") + "]"}) {
        writeCache("iss|sub", text);
        // With no token the load ends before any request, so what remains is what the cache gave.
        // `loaded` and `failed` are then both true: the load is over, without success.
        token.reset();
        // A store that has loaded does not go back to its cache file, so each text needs a fresh
        // one.
        store = makeStore();
        run(store->reload());
        EXPECT_TRUE(store->loaded() && store->failed()) << text;
        EXPECT_TRUE(store->actions().empty()) << text;
    }
    EXPECT_EQ(fake->requestCount(), 0u);
    // A cache file larger than the limit is not read.
    fs::resize_file(store->cacheURL("iss|sub"), AccountActionsStore::kCacheLimit + 1);
    store = makeStore();
    run(store->reload());
    EXPECT_TRUE(store->actions().empty());
}

TEST_F(StoreTest, SaveKinds) {
    AccountAction builtIn = AccountAction::make("o1", ActionPlace::mac, ActionOwner::orvan, "Fix");
    builtIn.instructions = "Fix it";
    AccountAction mine = AccountAction::make("p1", ActionPlace::mac, ActionOwner::personal, "Mine");
    mine.instructions = "Do";
    mine.revision = 3;
    // One answer fits all calls: the list for a GET of the actions, and otherwise action "p9" at
    // revision 5, an id that no test input carries.
    fake->setFallback([](const HTTPRequest& request) {
        HTTPResponse response;
        response.status = 200;
        response.url = request.url;
        const std::string body = request.url.ends_with("/api/v2/actions") && request.method == "GET"
                                     ? listJSON({actionJSON("p1")})
                                     : actionJSON("p9", "mac", R"(,"revision":5)");
        return std::make_pair(toBytes(body), response);
    });

    // A copy of an action the person may not change, with the editor's key.
    ActionDraft draft = ActionDraft::make(&builtIn, ActionPlace::mac);
    draft.name = "Fix better";
    run(store->save(builtIn, ActionPlace::mac, draft, 1, "key-1"));
    auto requests = fake->requests();
    EXPECT_EQ(requests[0].url, "https://api.example.com/api/v2/actions/o1/copy");
    EXPECT_EQ(requests[0].headers.value("Idempotency-Key"), "key-1");
    // The list request follows the copy directly: with no preference changed in the draft, no
    // preference call comes between them.
    EXPECT_EQ(requests[1].method, "GET");  // the reload
    EXPECT_EQ(launcher.refreshes, 1);

    // Only a preference changed: no edit, just the preference call, whose result comes back.
    const std::size_t before = fake->requestCount();
    ActionDraft shortcutOnly = ActionDraft::make(&mine, ActionPlace::mac);
    shortcutOnly.shortcut = "cmd+j";
    const AccountAction saved = run(store->save(mine, ActionPlace::mac, shortcutOnly, 3, "key-2"));
    // "p9" comes from the service's answer, whereas the action passed in was "p1".
    EXPECT_EQ(saved.id, "p9");
    EXPECT_EQ(fake->requests()[before].url, "https://api.example.com/api/v2/actions/p1/preference");

    // An edit names the expected revision.
    ActionDraft renamed = ActionDraft::make(&mine, ActionPlace::mac);
    renamed.name = "Renamed";
    const std::size_t editAt = fake->requestCount();
    // 17 differs from the action's own revision of 3, so the check below can tell that the
    // argument is sent and not `mine.revision`.
    run(store->save(mine, ActionPlace::mac, renamed, 17, "key-3"));
    EXPECT_EQ(fake->requests()[editAt].method, "PATCH");
    EXPECT_EQ(parseJson(fake->requests()[editAt].body)["expected_revision"], 17);
}

TEST_F(StoreTest, ARefusedPreferenceAfterACreateThrowsSavedThenRefusedAfterTheReload) {
    // The replies are used in this order: the create succeeds, the shortcut is refused, and the
    // reload returns the new action.
    fake->reply(201, actionJSON("p5", "mac", R"(,"revision":1)"));
    fake->reply(409, R"({"error":{"code":"action_shortcut_taken","detail":{"name":"Other"}}})");
    fake->reply(200, listJSON({actionJSON("p5")}));
    ActionDraft draft = ActionDraft::make(nullptr, ActionPlace::mac);
    draft.name = "New";
    draft.instructions = "Go";
    draft.shortcut = "cmd+k";
    // Caught by hand because both the saved action and the wrapped cause are looked at.
    try {
        run(store->save(std::nullopt, ActionPlace::mac, draft, 0, "key"));
        FAIL() << "no error";
    } catch (const AccountActionsStore::SavedThenRefused& refused) {
        EXPECT_EQ(refused.saved.id, "p5");
        try {
            std::rethrow_exception(refused.cause);
        } catch (const OrvanAPIError& error) {
            EXPECT_EQ(error.code(), "action_shortcut_taken");
        }
    }
    EXPECT_EQ(store->actions().size(), 1u);  // reloaded before the throw
    EXPECT_EQ(launcher.refreshes, 1);

    // A refused field step is thrown unchanged, with no reload.
    fake->reply(409, R"({"error":{"code":"action_revision_conflict"}})");
    AccountAction existing = store->actions().front();
    ActionDraft edit = ActionDraft::make(&existing, ActionPlace::mac);
    edit.name = "Other name";
    EXPECT_EQ(testing::apiErrorOf([&] { run(store->save(existing, ActionPlace::mac, edit, 0, "k")); }).code(),
              "action_revision_conflict");
    EXPECT_EQ(launcher.refreshes, 1);
}

TEST_F(StoreTest, ARefusedSwitchRollsBackAndTheNextOneClearsTheProblem) {
    fake->reply(200, listJSON({actionJSON("a1")}));
    run(store->reload());
    const AccountAction action = store->actions().front();
    // Notes the switch at every notification, so the order of the steps can be checked and not
    // just the final state.
    std::vector<bool> seen;
    auto subscription = store->changes().observe([&] { seen.push_back(store->actions().front().enabled); });
    fake->reply(503);
    run(store->setEnabled(action, false));
    EXPECT_EQ(seen, (std::vector<bool>{false, true}));  // at once, then back
    EXPECT_EQ(store->problem(), std::string(AccountActionsStore::kSwitchFailed));
    fake->reply(200, actionJSON("a1", "mac", R"(,"enabled":false,"revision":2)"));
    run(store->setEnabled(action, false));
    EXPECT_FALSE(store->problem());
    // Revision 2 stands only in the service's answer, so the list took over the answer and not
    // merely the flipped switch.
    EXPECT_EQ(store->actions().front().revision, 2);
    EXPECT_EQ(launcher.refreshes, 2);
}

TEST_F(StoreTest, LookupsAndTheLauncherForm) {
    fake->reply(200,
                listJSON({actionJSON("p1", "mac",
                                     R"(,"based_on":{"id":"translate_image","owner":"orvan"},"input":"clipboardImage",
                                             "model":"m1","shortcut":"cmd+k","tint":{"lightHex":"#111","darkHex":"#222"},
                                             "code":"tr","enabled":false)"),
                          actionJSON("p2", "mac", R"(,"input":"transcript")"),
                          actionJSON("k1", "keyboard", R"(,"shortcut":"cmd+l")"),
                          R"({"id":"o1","place":"meetings","owner":"orvan","name":"Minutes"})"}));
    run(store->reload());
    // The four cases of the usage key: a copy of a built-in action uses the original's id, a
    // personal action gets the prefix "action:", a built-in one uses its own id, and an unknown id
    // comes back unchanged.
    EXPECT_EQ(store->usageKey("p1"), "translate_image");
    EXPECT_EQ(store->usageKey("p2"), "action:p2");
    EXPECT_EQ(store->usageKey("o1"), "o1");
    EXPECT_EQ(store->usageKey("gone"), "gone");
    EXPECT_EQ(store->model("p1"), "m1");
    EXPECT_EQ(store->shortcut("k1"), std::nullopt);  // Mac actions only
    // "p1" is switched off and still holds its shortcut, so nobody else can be told the key is
    // free.
    EXPECT_EQ(store->actionForShortcut("cmd+k"), "p1");
    EXPECT_EQ(store->actionForShortcut("cmd+l"), std::nullopt);

    const std::vector<Action> launcher = store->launcherActions();
    // Four actions were loaded, and the keyboard and the meetings one are left out.
    ASSERT_EQ(launcher.size(), 2u);
    EXPECT_EQ(launcher[0].input, ActionInput::clipboardImage);
    EXPECT_TRUE(launcher[0].requiresVision);
    EXPECT_FALSE(launcher[0].isEnabled);
    EXPECT_EQ(launcher[0].tint, "#111");
    EXPECT_EQ(launcher[0].alias, "tr");
    // "transcript" becomes selected text in the launcher's form. The checks after it are the
    // values for an action that names no icon and no tint.
    EXPECT_EQ(launcher[1].input, ActionInput::selectedText);
    EXPECT_FALSE(launcher[1].requiresVision);
    EXPECT_EQ(launcher[1].iconName, "sparkles");
    EXPECT_EQ(launcher[1].tint, "accent");
    EXPECT_EQ(launcher[1].assignedTabID, "quick");
    EXPECT_EQ(launcher[1].platforms, std::vector<std::string>{"macos"});
}

TEST_F(StoreTest, ResetDuringALoadCancelsItAndDeletesTheEndedAccountsFile) {
    transport = std::make_shared<SlowTransport>(clock, fake);
    store = makeStore();
    writeCache("iss|sub", "[" + actionJSON("cached") + "]");
    fake->reply(200, listJSON({actionJSON("late")}));
    TaskHandle<void> load = spawn(loop, store->reload());
    loop.runUntilIdle();  // the cache file is being read
    // Waits for the read itself; the second run of the loop then delivers the list to the store
    // and lets the request begin its wait.
    store->flushCacheFiles();
    loop.runUntilIdle();
    EXPECT_EQ(store->actions().size(), 1u);  // the cached list, while the request runs

    // The session changes before `reset`, so the store has to remember that it loaded under
    // "iss|sub". Deleting by the current key would remove the next account's file instead.
    session = AccountActionsStore::Session{"iss", "next", std::nullopt};  // the account changed meanwhile
    writeCache("iss|next", "[]");
    store->reset();
    // Two seconds are more than the transport's one, so the "late" list would have arrived by now
    // had the load not been cancelled. The load still ends without an error.
    clock.advance(std::chrono::seconds(2));
    run(load.value());
    EXPECT_TRUE(store->actions().empty());
    EXPECT_FALSE(store->loaded());
    store->flushCacheFiles();
    EXPECT_FALSE(fs::exists(store->cacheURL("iss|sub")));
    EXPECT_TRUE(fs::exists(store->cacheURL("iss|next")));
}

TEST_F(StoreTest, LocalSwitchesMoveAfterALoad) {
    // Three cases: "p1" is accepted by the service, "p2" is refused, and "zz" is not on the
    // account, so it is cleared without a request.
    launcher.overrides["p1"] = {.isEnabled = false};
    launcher.overrides["p2"] = {.hotkey = AppConfig::ActionHotkey{"return", {"command"}}};
    launcher.overrides["zz"] = {.isEnabled = true};
    fake->reply(200, listJSON({actionJSON("p1"), actionJSON("p2")}));
    fake->reply(200, actionJSON("p1", "mac", R"(,"enabled":false)"));
    fake->reply(503);  // p2's shortcut refused: its switch stays
    fake->reply(200, listJSON({actionJSON("p1", "mac", R"(,"enabled":false)"), actionJSON("p2")}));
    run(store->reload());
    const auto requests = fake->requests();
    // The four requests are the list, the switch of "p1", the shortcut of "p2", and the list
    // again, since something was changed.
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(toString(requests[1].body), R"({"enabled":false})");
    // The local hotkey "return" with "command" goes out in the account's form, "cmd+enter".
    EXPECT_EQ(toString(requests[2].body), R"({"shortcut":"cmd+enter"})");
    EXPECT_EQ(launcher.cleared, (std::vector<std::string>{"p1", "zz"}));
    EXPECT_FALSE(store->actions().front().enabled);
    EXPECT_TRUE(launcher.overrides.contains("p2"));
}

}  // namespace
}  // namespace orvan
