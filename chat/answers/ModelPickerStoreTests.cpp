/*
 * Runs the store against a manual clock and a fake HTTP transport, so that time moves only when a
 * test says so. A test queues replies in `http`, hands a store call to start(), which carries it
 * as far as its delayed request, and then calls settle() to let one second pass and the reply come
 * in. It then checks the entries, the problem text, the requests that went out or the launcher's
 * reload count. The last test needs neither clock nor store: it checks how a choice finds its
 * selected entry.
 */
#include "chat/answers/ModelPickerStore.h"

#include <gtest/gtest.h>

#include "base/async/RunLoop.h"
#include "base/async/Sleep.h"
#include "base/async/Spawn.h"
#include "chat/answers/ModelPickerChoice.h"
#include "tests/support/core/FakeHTTPTransport.h"
#include "tests/support/core/FakeTokenProvider.h"

namespace orvan {
namespace {

using namespace std::chrono_literals;
using testing::FakeHTTPTransport;
using testing::FakeTokenProvider;

// Every request takes one second of the manual clock, so that loads overlap when a test wants them to.
class SlowTransport final : public HTTPTransport {
public:
    SlowTransport(Clock& clock, std::shared_ptr<FakeHTTPTransport> inner) : clock_(clock), inner_(std::move(inner)) {}
    Task<std::pair<Bytes, HTTPResponse>> send(HTTPRequest request) override {
        // The wait comes before the inner transport is called, so a request cancelled within its
        // second takes no queued reply and does not show up in the request count.
        co_await sleepFor(clock_, 1s);
        co_return co_await inner_->send(std::move(request));
    }

private:
    Clock& clock_;
    std::shared_ptr<FakeHTTPTransport> inner_;
};

// Two ids give two items parted by a comma, an empty list gives `{"items":[]}`. The ids are pasted
// in unescaped, so one with a quote or a backslash would make the JSON invalid.
std::string modelsBody(const std::vector<std::string>& ids) {
    std::string items;
    for (const auto& id : ids)
        items += (items.empty() ? "" : ",") + (R"({"id":")" + id + R"(","display_name":")" + id +
                                               R"(","kind":"chat","callable":true,"hidden":false,"capabilities":[]})");
    return R"({"items":[)" + items + "]}";
}

struct ModelPickerStoreTest : ::testing::Test {
    // The order of these members matters: `loop` is built from `clock`, and `store`, at the end,
    // takes both.
    ManualClock clock;
    RunLoop loop{clock};
    std::shared_ptr<FakeHTTPTransport> http = std::make_shared<FakeHTTPTransport>();
    bool signedIn = true;
    int launcherReloads = 0;
    std::unique_ptr<ModelPickerStore> store = std::make_unique<ModelPickerStore>(
        clock,
        [this]() -> std::optional<PlatformAccountAPI> {
            // Read at every call, not when the store is built, so a test can sign out after the
            // fixture stands.
            if (!signedIn) return std::nullopt;
            // Each call makes a new client with its own SlowTransport, but all of them share
            // `http`, so queued replies and request counts carry over from one load to the next.
            return PlatformAccountAPI(PlatformClient(*URL::parse("https://platform.example.com/api"),
                                                     std::make_shared<FakeTokenProvider>(),
                                                     std::make_shared<SlowTransport>(clock, http)));
        },
        [this]() -> Task<void> {
            ++launcherReloads;
            co_return;
        },
        loop);

    ~ModelPickerStoreTest() override {
        // Destroying the store cancels a running load. The loop then runs once more, so that
        // coroutines still waiting can end while `clock` and `http` exist.
        store.reset();
        loop.runUntilIdle();
    }

    // Runs the task as far as it gets without the clock moving: a call with nothing to send is
    // done on return, one with a request is left waiting in its second.
    TaskHandle<void> start(Task<void> task) {
        auto handle = spawn(loop, std::move(task));
        loop.runUntilIdle();
        return handle;
    }
    // One call covers one request. setShown sends two in a row, the change and then the reload, so
    // its test settles twice.
    void settle() {
        loop.advance(1s);
        loop.runUntilIdle();
    }
    std::vector<std::string> ids() const {
        std::vector<std::string> out;
        for (const auto& entry : store->entries()) out.push_back(entry.id);
        return out;
    }
    std::size_t modelRequests() const {
        std::size_t n = 0;
        for (const auto& request : http->requests())
            if (request.method == "GET") ++n;
        return n;
    }
};

TEST_F(ModelPickerStoreTest, LoadsAtMostOnceAMinuteUnlessForced) {
    http->setFallback([](const HTTPRequest& request) {
        HTTPResponse response;
        response.status = 200;
        response.url = request.url;
        return std::make_pair(toBytes(modelsBody({"a", "b"})), response);
    });
    int notified = 0;
    auto subscription = store->changes().observe([&] { ++notified; });
    start(store->load(false));
    settle();
    EXPECT_EQ(ids(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(notified, 1);
    EXPECT_NE(http->lastRequest().url.find("kind=chat"), std::string::npos);

    // The load ended at 1 s on the clock. The three plain loads below come at 60, 61 and 62 s,
    // when the entries are 59, 60 and 61 s old; the limit of 60 s itself still counts as fresh, so
    // only the last one fetches.
    loop.advance(59s);
    auto early = start(store->load(false));
    EXPECT_TRUE(early.isDone());
    EXPECT_EQ(modelRequests(), 1u);

    loop.advance(1s);  // 60 s after the load ended: still fresh
    start(store->load(false));
    EXPECT_EQ(modelRequests(), 1u);
    loop.advance(1s);
    start(store->load(false));
    settle();
    EXPECT_EQ(modelRequests(), 2u);

    start(store->load(true));  // forced: at once
    settle();
    EXPECT_EQ(modelRequests(), 3u);
}

TEST_F(ModelPickerStoreTest, LaterCallersJoinTheRunningLoad) {
    http->reply(200, modelsBody({"a"}));
    auto first = start(store->load(false));
    EXPECT_TRUE(store->isLoading());
    // Forced or not, a call made during a load waits for that load and sends nothing itself, so
    // the single queued reply serves all three callers.
    auto forced = start(store->load(true));
    auto plain = start(store->load(false));
    EXPECT_FALSE(forced.isDone());
    EXPECT_FALSE(plain.isDone());
    settle();
    EXPECT_TRUE(first.isDone() && forced.isDone() && plain.isDone());
    EXPECT_EQ(http->requestCount(), 1u);
    EXPECT_FALSE(store->isLoading());
    EXPECT_EQ(ids(), std::vector<std::string>{"a"});
}

TEST_F(ModelPickerStoreTest, AFailedLoadKeepsTheEntriesAndAnEmptyLibraryEmptiesThem) {
    http->reply(200, modelsBody({"a"}));
    start(store->load(true));
    settle();
    http->reply(500, R"({"error":{"code":"internal"}})");
    start(store->load(true));
    settle();
    EXPECT_EQ(ids(), std::vector<std::string>{"a"});
    // The failure did not count as a load: a plain load right away fetches again.
    http->reply(200, modelsBody({}));
    loop.advance(61s);
    start(store->load(false));
    settle();
    EXPECT_TRUE(store->entries().empty());
}

TEST_F(ModelPickerStoreTest, SignedOutNothingIsSent) {
    signedIn = false;
    // Without a client both calls return before their first wait, so no settle() is needed, and
    // setShown leaves before it reaches the launcher's reload.
    EXPECT_TRUE(start(store->load(true)).isDone());
    EXPECT_TRUE(start(store->setShown("a", true)).isDone());
    EXPECT_EQ(http->requestCount(), 0u);
    EXPECT_FALSE(store->problem());
    EXPECT_EQ(launcherReloads, 0);
}

TEST_F(ModelPickerStoreTest, SetShownSendsVisibilityThenReloadsForcedAndTheLauncher) {
    // Success clears an earlier problem; failure sets it; both reload.
    struct Case {
        int status;
        std::optional<std::string> problem;
    };
    for (const Case& c : {Case{500, std::string(ModelPickerStore::changeFailed)}, Case{204, std::nullopt}}) {
        SCOPED_TRACE(c.status);
        // Requests add up over the cases: `before` is 0 in the first and 2 in the second, so the
        // PUT is found at index 0 and then 2, with the reload right after it. The failure runs
        // first, which gives the 204 case a problem to clear.
        const auto before = http->requestCount();
        http->reply(c.status, c.status == 204 ? "" : R"({"error":{"code":"internal"}})");
        http->reply(200, modelsBody({"m"}));
        auto task = start(store->setShown("m/1", c.status == 204 ? true : false));
        settle();
        settle();
        EXPECT_TRUE(task.isDone());
        const auto requests = http->requests();
        ASSERT_EQ(requests.size(), before + 2);
        EXPECT_EQ(requests[before].method, "PUT");
        // The slash in `m/1` must be percent-encoded, or the id would span two path segments.
        EXPECT_NE(requests[before].url.find("v1/models/m%2F1/visibility"), std::string::npos);
        EXPECT_EQ(requests[before + 1].method, "GET");
        EXPECT_EQ(store->problem(), c.problem);
    }
    EXPECT_EQ(launcherReloads, 2);

    // A failed change's message outlives its own reload; a later successful load clears it.
    http->reply(500, R"({"error":{"code":"internal"}})");
    http->reply(200, modelsBody({"m"}));
    start(store->setShown("m", true));
    settle();
    settle();
    EXPECT_TRUE(store->problem());
    http->reply(200, modelsBody({"m"}));
    // This load starts at the epoch the failure set, so its success clears the text. The reload
    // inside setShown was given an epoch of ~0 instead, which does not match.
    start(store->load(true));
    settle();
    EXPECT_FALSE(store->problem());
}

TEST_F(ModelPickerStoreTest, ResetDropsAReplyInFlightAndTheNextLoadFetchesAtOnce) {
    // The old account's request is cut short: it must not take the reply meant for the new one.
    start(store->load(false));
    store->reset();
    EXPECT_FALSE(store->isLoading());
    // A new account's load starts before the old reply would have arrived.
    http->reply(200, modelsBody({"new"}));
    auto next = start(store->load(false));
    // The first load holds serial 1 and this one serial 2, so whenever the first caller's
    // coroutine ends, it leaves the new load's handle alone.
    EXPECT_TRUE(store->isLoading());
    settle();
    EXPECT_TRUE(next.isDone());
    EXPECT_EQ(ids(), std::vector<std::string>{"new"});
    EXPECT_FALSE(store->isLoading());
}

TEST(ModelPickerChoice, SelectedEntryIsTheFirstExactMatchOrAPlaceholder) {
    const ModelPicker::Entry a{"a", "Alpha", {"low", "medium", "high"}, true, false, true};
    const ModelPicker::Entry upper{"A", "Upper", {}, true, false, false};
    // With `A` ahead of `a`, a match that ignored case would return the wrong entry.
    ModelPickerChoice choice{{upper, a}, std::nullopt, std::nullopt, std::nullopt, false};
    EXPECT_EQ(choice.selectedEntry(), std::nullopt);
    choice.selected = "a";
    EXPECT_EQ(choice.selectedEntry(), a);
    choice.selected = "gone";
    // An id that is not in the list still yields an entry, with the id standing in for the name.
    EXPECT_EQ(choice.selectedEntry(), (ModelPicker::Entry{"gone", "gone", {}, true, false, false}));
}

}  // namespace
}  // namespace orvan
