/*
 * Drives the model against a manual clock, an in-memory defaults store and a scripted service, so
 * upload delays and retries run without real waiting or a network. A test queues the service's
 * answers first, then marks tips or runs a task, moves the clock, and compares the recorded calls
 * with the guidance in memory and in the defaults. Replies are handed out in queue order,
 * whichever request asks, so a script must follow the exact sequence of calls. Calling make()
 * again stands for a restart over the same defaults and catalogue file.
 */
#include "windows/discover/DiscoverModel.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <deque>

#include "base/Files.h"
#include "base/Json.h"
#include "base/async/BlockingGuard.h"
#include "base/async/Clock.h"
#include "base/async/RunLoop.h"
#include "core/service/OrvanAPIError.h"
#include "os/defaults/UserDefaults.h"

namespace orvan {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

struct Call {
    std::string method;
    std::string path;
    std::optional<json> body;
    std::optional<std::string> key;
};

// The backend as the model calls it: every call recorded, answered in turn from `replies` (a body, or an
// error code to throw).
struct FakeGuidanceService {
    std::vector<Call> calls;
    std::deque<std::variant<json, std::string>> replies;

    DiscoverModel::Request request() {
        // The lambda is not a coroutine itself: it passes everything to a static one, whose frame
        // owns copies of its arguments. A capturing coroutine lambda would depend on the closure
        // outliving its suspended task.
        return [this](std::string method, std::string path, std::optional<json> body,
                      std::optional<std::string> key) -> Task<Bytes> {
            return answer(this, Call{std::move(method), std::move(path), std::move(body), std::move(key)});
        };
    }
    static Task<Bytes> answer(FakeGuidanceService* self, Call call) {
        // Recorded before a reply is looked for, so failed calls count in the tests too.
        self->calls.push_back(std::move(call));
        // An empty queue acts as a lost connection, so a test need not script an upload whose
        // outcome it ignores.
        if (self->replies.empty()) throw OrvanAPIError::transport("network");
        auto reply = std::move(self->replies.front());
        self->replies.pop_front();
        if (auto* code = std::get_if<std::string>(&reply)) throw OrvanAPIError(409, *code, false);
        co_return toBytes(std::get<json>(reply).dump());
    }
};

// Leaves out last_shown_at, so guidance taken whole from such a reply has no lastShownAt.
json guidance(std::int64_t generation, std::vector<std::string> used, std::vector<std::string> shown = {},
              std::vector<std::string> dismissed = {}) {
    return {{"generation", generation}, {"used", used}, {"shown", shown}, {"dismissed", dismissed}};
}

json card(std::string id, std::string app, std::vector<std::string> topics, std::string tip) {
    return {{"id", id},
            {"app", app},
            {"topics", topics},
            {"title", "T"},
            {"words", "W"},
            {"keys", json::array({"\u2318Space"})},
            {"try", json::object({{"label", "Try it"}, {"link", "orvan://chat/new"}})},
            {"tip", tip}};
}

// The model is declared last because it refers to the defaults, the clock, the loop and, through
// its request, the service. Likewise the loop needs the clock, and the catalogue path needs the
// folder, to be built first.
struct DiscoverModelTest : ::testing::Test {
    ManualClock clock;
    RunLoop loop{clock};
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory();
    FakeGuidanceService service;
    TemporaryDirectory folder;
    std::filesystem::path catalogue = folder.path() / "discover.json";
    std::unique_ptr<DiscoverModel> model;

    DiscoverModelTest() {
        // Three of the four cards are for this platform; of those, "context" and "files" are New,
        // "context" and "insert" are Chat. "widget" is New as well, so it would show up in the
        // counts if the platform filter failed.
        writeCatalogue({{"tabs", {{"macos", {"All", "New", "Chat"}}, {"ios", {"All"}}}},
                        {"cards",
                         {card("context", "macos", {"Chat", "New"}, "tip.context"),
                          card("insert", "macos", {"Chat"}, "tip.insert"), card("files", "macos", {"New"}, "tip.files"),
                          card("widget", "ios", {"New"}, "tip.widget")}}});
        make();
    }
    ~DiscoverModelTest() override {
        // The model goes first, then the loop runs out what its tasks left behind while the
        // service and the defaults still exist.
        model.reset();
        loop.runUntilIdle();
    }
    void writeCatalogue(const json& content) {
        AllowBlocking files;  // the test's own fixture, written on the loop's thread
        writeFileAtomic(catalogue, content.dump());
    }
    void make() {
        // The old model is gone before its successor reads the same defaults, so two never share
        // them.
        model.reset();
        model = std::make_unique<DiscoverModel>(DiscoverModel::Options{.defaults = *defaults,
                                                                       .clock = clock,
                                                                       .main = loop,
                                                                       .request = service.request(),
                                                                       .catalogue = catalogue,
                                                                       .production = false,
                                                                       .newKey = [] { return "key-1"; }});
        run(model->loadCatalogue());
    }
    // Runs the task to its end (the catalogue is read on another thread).
    void run(Task<void> task) {
        auto handle = spawn(loop, std::move(task));
        loop.driveWhile([&handle] { return !handle.isDone(); });
    }
    std::optional<json> stored() const {
        // The key is spelled out rather than taken from guidanceKey, so a changed key, which would
        // lose people's saved guidance, fails here.
        const auto data = defaults->data("orvan.tips.guidance.v1");
        if (!data) return std::nullopt;
        return json::parse(toString(*data));
    }
};

TEST_F(DiscoverModelTest, TheCatalogueKeepsThisPlatformsCardsAndTabsAndABadFileChangesNothing) {
    ASSERT_EQ(model->cards().size(), 3u);
    EXPECT_EQ(model->cards()[0].id, "context");
    EXPECT_EQ(model->cards()[0].tryIt.link, std::optional<std::string>("orvan://chat/new"));
    EXPECT_EQ(model->tabs(), (std::vector<std::string>{"All", "New", "Chat"}));
    EXPECT_EQ(model->cardsInTab("Chat").size(), 2u);
    // No card lists "All" among its topics; the tab stands for the whole kept catalogue.
    EXPECT_EQ(model->cardsInTab("All").size(), 3u);

    json broken = card("context", "macos", {"Chat"}, "tip.context");
    broken.erase("words");
    // A good card comes before the broken one, which shows that nothing is kept from a file that
    // fails halfway.
    writeCatalogue({{"tabs", {{"macos", {"All"}}}}, {"cards", {card("files", "macos", {}, "tip.files"), broken}}});
    make();
    EXPECT_TRUE(model->cards().empty()) << "one bad card makes the whole file unreadable";
    EXPECT_EQ(model->tabs(), std::vector<std::string>{"All"});
}

TEST_F(DiscoverModelTest, MarksAreStampedSavedAndABurstGoesUpOnceTwoSecondsAfterItsLast) {
    int changes = 0;
    auto watch = model->changes().observe([&] { ++changes; });
    // Queued ahead of the marks, since the upload takes its answer only when the delay runs out.
    service.replies.push_back(guidance(0, {"tip.insert"}, {"tip.context"}));
    model->markShown("context");
    loop.advance(1s);
    model->noteUse("insert");
    model->noteUse("insert");  // already there: no change at all
    // One change for the shown mark and one for the first use; the repeated use adds none.
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(model->tipKey("unknown"), "orvan.tip.unknown");
    ASSERT_TRUE(model->guidance().lastShownAt.has_value());
    EXPECT_EQ(model->guidance().lastShownAt->size(), 20u) << *model->guidance().lastShownAt;  // no fractions
    ASSERT_TRUE(stored().has_value());
    EXPECT_EQ(stored()->at("used"), json::array({"tip.insert"}));

    // The clock now stands at 2.9 s. Counted from the first mark the upload would have gone at 2
    // s; counted from the last, made at 1 s, it is due at 3 s.
    loop.advance(1900ms);
    EXPECT_TRUE(service.calls.empty());
    loop.advance(100ms);
    ASSERT_EQ(service.calls.size(), 1u);
    EXPECT_EQ(service.calls[0].method, "PUT");
    EXPECT_EQ(service.calls[0].path, "api/v1/guidance");
    EXPECT_EQ(service.calls[0].body->at("shown"), json::array({"tip.context"}));
    EXPECT_TRUE(service.calls[0].body->contains("last_shown_at"));
    // The reply replaces the guidance whole (without a time) and no further upload follows.
    EXPECT_FALSE(model->guidance().lastShownAt.has_value());
    loop.advance(10s);
    EXPECT_EQ(service.calls.size(), 1u);
}

TEST_F(DiscoverModelTest, TheFirstUseTipAndTheNewCountFollowTheGuidance) {
    // "context" and "files"; "insert" is not New.
    EXPECT_EQ(model->newCount(), 2);
    ASSERT_TRUE(model->firstUseTip("context").has_value());
    EXPECT_FALSE(model->firstUseTip("nothing").has_value());

    model->noteUse("files");  // used: no longer new, but still a first-use tip
    EXPECT_EQ(model->newCount(), 1);
    EXPECT_TRUE(model->firstUseTip("files").has_value());
    model->dismiss("context");  // closed: no tip, but still new
    EXPECT_FALSE(model->firstUseTip("context").has_value());
    EXPECT_EQ(model->newCount(), 1);
    model->markNewShown();
    EXPECT_EQ(model->newCount(), 0);

    // "insert" has no shown or closed mark, so only the switch can hold its tip back.
    model->setShowTips(false);
    EXPECT_FALSE(model->firstUseTip("insert").has_value());
    make();  // the choice and the guidance come back from the user defaults
    EXPECT_FALSE(model->showTips());
    EXPECT_TRUE(model->guidance().dismissed.contains("tip.context"));
}

TEST_F(DiscoverModelTest, AFetchMergesUnderTheSameGenerationAndTakesANewerOneWhole) {
    model->noteUse("insert");
    const auto stamped = model->guidance().lastShownAt;
    // Same generation as the local guidance, so the sets are united: the local "tip.insert" joins
    // the fetched "tip.files", and the local time survives a reply that has none.
    service.replies.push_back(guidance(0, {"tip.files"}, {"tip.context"}));
    run(model->refresh());
    EXPECT_EQ(model->guidance().used, (std::set<std::string>{"tip.files", "tip.insert"}));
    EXPECT_EQ(model->guidance().shown, std::set<std::string>{"tip.context"});
    EXPECT_EQ(model->guidance().lastShownAt, stamped);

    // Generation 3 beats the local 0, so the reply is taken whole and the earlier marks go.
    service.replies.push_back(guidance(3, {}, {}, {"tip.files"}));
    run(model->refresh());
    EXPECT_EQ(model->guidance().generation, 3);
    EXPECT_TRUE(model->guidance().used.empty()) << "marks of the old generation are dropped";
    EXPECT_EQ(stored()->at("generation"), 3);

    service.replies.push_back(json{{"generation", "x"}});  // not a guidance object
    run(model->refresh());
    EXPECT_EQ(model->guidance().generation, 3);
    // Nor is one nested deeper than the guarded reader takes.
    json deep = json::array();
    // The first array is one level and the loop adds kMaxJsonDepth - 1, so the array alone is
    // exactly at the limit; placing it inside the guidance object makes it one too deep.
    for (int level = 1; level < kMaxJsonDepth; ++level) deep = json::array({std::move(deep)});
    // Valid apart from its depth: generation 4 would win over 3, and an unknown key alone is
    // ignored, so the depth is what gets it refused.
    json nested = guidance(4, {});
    nested["x"] = std::move(deep);
    service.replies.push_back(std::move(nested));
    run(model->refresh());
    EXPECT_EQ(model->guidance().generation, 3);
    // No fetch schedules an upload (only the first mark's).
    loop.advance(5s);
    // The queue is empty by then, so this upload fails as a network error, and it is not repeated
    // within the 5 seconds.
    EXPECT_EQ(std::ranges::count(service.calls, std::string("PUT"), &Call::method), 1);
}

TEST_F(DiscoverModelTest, AGenerationConflictIsAnsweredWithAFetchAndAResetRetriesOnce) {
    // Wrapped in std::string to pick the variant's error alternative; a bare literal could convert
    // to json as well.
    service.replies.push_back(std::string(DiscoverModel::resetConflict));  // the upload
    service.replies.push_back(guidance(2, {"tip.files"}));                 // the fetch after it
    model->noteUse("insert");
    loop.advance(2s);
    ASSERT_EQ(service.calls.size(), 2u);
    EXPECT_EQ(service.calls[1].method, "GET");
    EXPECT_EQ(model->guidance().generation, 2);

    service.calls.clear();
    // The order of a reset that recovers: refused, a fetch that brings generation 4, then the
    // retry, answered with 5.
    service.replies = {std::string(DiscoverModel::resetConflict), guidance(4, {}), guidance(5, {})};
    run(model->resetTips());
    ASSERT_EQ(service.calls.size(), 3u);
    EXPECT_EQ(service.calls[0].path, "api/v1/guidance/reset");
    // A reset names the generation the model holds, here 2 from the fetch above; the retry names
    // 4, learned from the fetch in between.
    EXPECT_EQ(service.calls[0].body, (json{{"generation", 2}}));
    EXPECT_EQ(service.calls[0].key, std::optional<std::string>("key-1"));
    EXPECT_EQ(service.calls[2].body, (json{{"generation", 4}}));
    EXPECT_EQ(model->guidance().generation, 5);

    service.calls.clear();
    // The fetched generation 6 stays although the retry is refused. A fourth call would mean the
    // reset went on looping.
    service.replies = {std::string(DiscoverModel::resetConflict), guidance(6, {}),
                       std::string(DiscoverModel::resetConflict)};
    run(model->resetTips());
    EXPECT_EQ(service.calls.size(), 3u) << "a second conflict ends the reset";
    EXPECT_EQ(model->guidance().generation, 6);
}

TEST_F(DiscoverModelTest, SignOutCancelsThePendingUploadAndForgetsTheGuidance) {
    model->noteUse("insert");
    ASSERT_TRUE(stored().has_value());
    model->signedOut();
    // Well past the 2-second delay, so an upload that survived the sign-out would have been
    // recorded.
    loop.advance(5s);
    EXPECT_TRUE(service.calls.empty());
    EXPECT_EQ(model->guidance(), DiscoverModel::Guidance{});
    EXPECT_FALSE(stored().has_value());
}

}  // namespace
}  // namespace orvan
