// The actions model over a scripted service: requests are answered by method and path, event streams by a
// scripted stream transport; nothing waits on the wall clock.

#include <gtest/gtest.h>

#include <chrono>

#include <deque>
#include <map>
#include <thread>

#include <nlohmann/json.hpp>

#include "base/async/Clock.h"
#include "base/async/RunLoop.h"
#include "recordings/detail/RecordingActionsModel.h"
#include "recordings/service/ServiceError.h"
#include "tests/support/core/FakeHTTPTransport.h"
#include "tests/support/core/ScriptedStreamTransport.h"

namespace orvan {
namespace {

using nlohmann::json;

const UUID kRecording = *UUID::parse("6E9F1C0A-1B2C-4D3E-8F40-5A6B7C8D9E0F");
const UUID kMinutes = *UUID::parse("11111111-1111-4111-8111-111111111111");
const UUID kSummary = *UUID::parse("22222222-2222-4222-8222-222222222222");
const UUID kRun = *UUID::parse("33333333-3333-4333-8333-333333333333");

json templ(const UUID& id, const std::string& name, json extra = json::object()) {
    json t = {{"id", id.lowercase()}, {"name", name}, {"prompt", "p"}, {"version", 1}};
    t.update(extra);
    return t;
}

json runJSON(const std::string& status, json extra = json::object()) {
    json r = {{"id", kRun.lowercase()}, {"status", status}, {"kind", "action"}};
    r.update(extra);
    return r;
}

json result(const UUID& templateID, json extra = json::object()) {
    json r = {{"id", UUID::random().lowercase()},
              {"template_id", templateID.lowercase()},
              {"author_id", "u1"},
              {"body", "Minutes"}};
    r.update(extra);
    return r;
}

std::string snapshot(const json& run) { return "event: snapshot\ndata: " + run.dump() + "\n\n"; }

// Answers requests by "METHOD path" (the path below the service's base, without the query), in order.
class Service {
public:
    Service() {
        http->setFallback([this](const HTTPRequest& request) {
            std::string path = request.url.substr(std::string("https://h.example/api/v1/").size());
            path = path.substr(0, path.find('?'));
            const std::string key = request.method + " " + path;
            HTTPResponse response;
            response.url = request.url;
            auto found = answers.find(key);
            if (found == answers.end() || found->second.empty()) {
                response.status = 599;
                return std::make_pair(toBytes("{\"detail\":{\"code\":\"unscripted " + key + "\"}}"), response);
            }
            auto [status, body] = found->second.front();
            if (found->second.size() > 1) found->second.pop_front();  // the last answer repeats
            response.status = status;
            return std::make_pair(toBytes(body), response);
        });
    }
    void answer(const std::string& key, int status, const json& body) { answers[key].push_back({status, body.dump()}); }
    void replace(const std::string& key, int status, const json& body) {
        answers[key].clear();
        answer(key, status, body);
    }
    std::vector<HTTPRequest> sent(const std::string& method, const std::string& fragment) const {
        std::vector<HTTPRequest> found;
        for (const HTTPRequest& r : http->requests())
            if (r.method == method && r.url.find(fragment) != std::string::npos) found.push_back(r);
        return found;
    }

    std::shared_ptr<testing::FakeHTTPTransport> http = std::make_shared<testing::FakeHTTPTransport>();
    std::shared_ptr<testing::ScriptedStreamTransport> streams = std::make_shared<testing::ScriptedStreamTransport>();
    ServiceClient client{"https://h.example", http, std::string("device-1"), streams};
    std::map<std::string, std::deque<std::pair<int, std::string>>> answers;
};

class ActionsModelTest : public ::testing::Test {
protected:
    ActionsModelTest() {
        service.answer("GET action-templates", 200,
                       json::array({templ(kMinutes, "Meeting minutes", {{"model", "claude-x"}}),
                                    templ(kSummary, "Summary", {{"scope", "team"}})}));
        service.answer("GET recordings/" + kRecording.lowercase() + "/actions", 200, json::array());
    }
    ~ActionsModelTest() override {
        model->close();
        loop.runUntilIdle();
    }
    // The stream is opened and read on the thread pool: what it does reaches the loop a moment later.
    template <class F>
    void waitFor(F done) {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done() && std::chrono::steady_clock::now() < giveUp) {
            loop.runUntilIdle();
            std::this_thread::yield();
        }
        loop.runUntilIdle();
    }
    void load() { loop.runUntilDone(model->load(kRecording, service.client, std::string("tok"))); }
    void runTemplate(const UUID& id) {
        for (const AssistantTemplate& t : model->templates.get())
            if (t.id == id) return loop.runUntilDone(model->runTemplate(t));
        FAIL() << "not listed";
    }
    std::string startKey(const UUID& id) const {
        return "POST recordings/" + kRecording.lowercase() + "/actions/" + id.uppercase() + "/run";
    }
    std::vector<std::string> operationIDs() const {
        std::vector<std::string> ids;
        for (const HTTPRequest& r : service.sent("POST", "/run"))
            ids.push_back(json::parse(r.body.begin(), r.body.end()).at("operation_id"));
        return ids;
    }

    ManualClock clock;
    RunLoop loop{clock};
    Service service;
    std::shared_ptr<RecordingActionsModel> model = RecordingActionsModel::create(loop);
};

TEST_F(ActionsModelTest, ListsTheShownTemplatesInPagesWithTheirSourcesAndFollowsTheFirstPendingRun) {
    // A full page of 200 asks for the next one after its last id.
    json first = json::array();
    for (int i = 0; i < 199; ++i) first.push_back(templ(UUID::random(), "T" + std::to_string(i), {{"enabled", false}}));
    first.push_back(templ(kMinutes, "Meeting minutes", {{"source", "personal"}, {"scope", "team"}}));
    service.replace("GET action-templates", 200, first);
    service.answer("GET action-templates", 200,
                   json::array({templ(kSummary, "Summary", {{"source", "team"}}),
                                templ(kSummary, "Summary again", {{"source", "personal"}})}));
    const json pending = runJSON("running", {{"partial", "Half"}});
    service.replace("GET recordings/" + kRecording.lowercase() + "/actions", 200,
                    json::array({result(kSummary, {{"pending_run", runJSON("complete")}}),
                                 result(kMinutes, {{"pending_run", pending}}),
                                 result(UUID::random(), {{"pending_run", runJSON("queued")}})}));
    load();

    const auto listed = service.sent("GET", "action-templates");
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_NE(listed[1].url.find("after=" + kMinutes.uppercase()), std::string::npos) << listed[1].url;
    // Switched-off templates without a result are left out; entries are not deduplicated.
    ASSERT_EQ(model->templates.get().size(), 3u);
    EXPECT_EQ(model->templates.get()[0].id, kMinutes);
    EXPECT_EQ(model->templates.get()[2].name, "Summary again");
    EXPECT_EQ(model->sources.get().at(kSummary), "team");
    EXPECT_FALSE(model->isTeam(model->templates.get()[0]));  // its source says personal, whatever its scope
    EXPECT_TRUE(model->isTeam(model->templates.get()[1]));
    ASSERT_NE(model->result(model->templates.get()[0]), nullptr);
    EXPECT_EQ(model->error.get(), std::nullopt);

    // The first pending run is followed; its stream is the one open connection.
    waitFor([&] { return !service.streams->connections.empty(); });
    EXPECT_EQ(model->run.get()->partial, "Half");
    ASSERT_EQ(service.streams->requests.size(), 1u);
    EXPECT_NE(service.streams->requests[0].url.find("assistant-runs/" + kRun.uppercase() + "/events"),
              std::string::npos);
    EXPECT_EQ(model->running.get(), std::nullopt);
}

TEST_F(ActionsModelTest, AFailedLoadSaysSoAndKeepsWhatWasListed) {
    load();
    ASSERT_EQ(model->templates.get().size(), 2u);
    service.replace("GET action-templates", 500, json::object());
    const std::size_t before = service.http->requestCount();
    loop.runUntilDone(model->reload());
    EXPECT_EQ(model->error.get(), RecordingActionsModel::kLoadFailed);
    EXPECT_EQ(model->templates.get().size(), 2u);
    EXPECT_EQ(service.http->requestCount(), before + 1);  // the results are not asked for

    // Without a service, token or recording nothing is sent at all.
    auto idle = RecordingActionsModel::create(loop);
    loop.runUntilDone(idle->reload());
    EXPECT_EQ(service.http->requestCount(), before + 1);
}

TEST_F(ActionsModelTest, ARefusedStartSaysWhyAndAnUncertainOneKeepsItsOperationID) {
    load();
    struct Case {
        int status;
        std::string code;
        UUID templ;
        std::optional<std::string> text;  // none: "may not have started", the id kept
    };
    const std::vector<Case> cases = {
        {409, "transcript_not_ready", kSummary, RecordingActionsModel::kNotReady},
        {422, "chat_attach_unavailable", kSummary, RecordingActionsModel::kNotReady},
        {422, "quota_spent", kSummary, "The action didn't start (quota_spent)."},
        {422, "assistant_context_too_large", kMinutes,
         "This meeting is too long for claude-x. Nothing was sent or charged. Choose a model with more room, or "
         "Automatic."},
        {422, "assistant_context_too_large", kSummary,
         "This meeting is too long for the available models. Nothing was sent or charged."},
        {503, "busy", kSummary, std::nullopt},
        {429, "slow_down", kSummary, std::nullopt},
        {408, "timeout", kSummary, std::nullopt},
        {401, "unauthorized", kSummary, std::nullopt},
    };
    for (const Case& c : cases) {
        service.replace(startKey(c.templ), c.status, {{"detail", {{"code", c.code}}}});
        const std::size_t sent = operationIDs().size();
        runTemplate(c.templ);
        runTemplate(c.templ);
        const auto ids = operationIDs();
        ASSERT_EQ(ids.size(), sent + 2);
        EXPECT_EQ(model->running.get(), std::nullopt) << c.code;
        if (c.text) {
            EXPECT_EQ(model->error.get(), c.text) << c.code;
            EXPECT_NE(ids[sent], ids[sent + 1]) << c.code;
            EXPECT_EQ(model->pendingStart(), std::nullopt) << c.code;
        } else {
            EXPECT_EQ(model->error.get(), RecordingActionsModel::kMayNotHaveStarted) << c.status;
            EXPECT_EQ(ids[sent], ids[sent + 1]) << c.status;
            EXPECT_EQ(ids[sent], UUID::parse(ids[sent])->uppercase());  // upper case in the body
        }
    }
    // A start of another template in between gives the first one a new id.
    service.replace(startKey(kMinutes), 503, json::object());
    runTemplate(kSummary);
    const std::string summaryID = operationIDs().back();
    runTemplate(kMinutes);
    runTemplate(kSummary);
    EXPECT_NE(operationIDs().back(), summaryID);
}

TEST_F(ActionsModelTest, AnAcceptedRunIsFollowedToItsEndAndTheResultsReloaded) {
    load();
    service.answer(startKey(kMinutes), 200, runJSON("queued"));
    TaskHandle<void> started = spawn(loop, [](std::shared_ptr<RecordingActionsModel> m) -> Task<void> {
        co_await m->runTemplate(m->templates.get()[0]);
    }(model));
    waitFor([&] { return !service.streams->connections.empty(); });
    EXPECT_EQ(model->running.get(), kMinutes);
    ASSERT_EQ(service.streams->connections.size(), 1u);
    EXPECT_EQ(service.streams->last().request.headers.value("Accept"), "text/event-stream");
    // A second start while the run is pending sends nothing.
    runTemplate(kSummary);
    EXPECT_EQ(operationIDs().size(), 1u);

    service.streams->last().send(snapshot(runJSON("running", {{"partial", "# Min"}})));
    waitFor([&] { return model->run.get()->partial.has_value(); });
    EXPECT_EQ(model->run.get()->partial, "# Min");
    EXPECT_EQ(model->running.get(), kMinutes);

    service.replace("GET recordings/" + kRecording.lowercase() + "/actions", 200, json::array({result(kMinutes)}));
    service.streams->last().send(snapshot(runJSON("complete", {{"partial", "# Minutes"}})));
    loop.runUntilDone([](TaskHandle<void> h) -> Task<void> { co_await h.value(); }(started));
    EXPECT_EQ(model->running.get(), std::nullopt);
    EXPECT_EQ(model->error.get(), std::nullopt);
    EXPECT_EQ(model->results.get().size(), 1u);
    EXPECT_EQ(model->run.get()->status, "complete");
}

TEST_F(ActionsModelTest, AFailedStreamReadsTheStatusOnceAndAFailedRunKeepsItsTextThroughTheReload) {
    load();
    // Refused with 404: one status read; the run failed on the service.
    service.answer(startKey(kMinutes), 200, runJSON("queued"));
    service.streams->answer(404, R"({"detail":{"code":"not_found"}})");
    service.answer("GET assistant-runs/" + kRun.uppercase(), 200,
                   runJSON("failed", {{"error_code", "assistant_context_too_large"}}));
    runTemplate(kMinutes);
    EXPECT_EQ(service.sent("GET", "assistant-runs/" + kRun.uppercase()).size(), 1u);
    EXPECT_EQ(model->running.get(), std::nullopt);
    EXPECT_EQ(model->error.get(),
              "This meeting is too long for claude-x. Nothing was sent or charged. Choose a "
              "model with more room, or Automatic.");

    // Still queued by the status read: following stops, and the Run buttons come back.
    service.replace(startKey(kSummary), 200, runJSON("queued"));
    service.streams->answer(200, "event: error\ndata: {}\n\n", "text/event-stream");
    service.replace("GET assistant-runs/" + kRun.uppercase(), 200, runJSON("queued"));
    runTemplate(kSummary);
    EXPECT_EQ(model->running.get(), std::nullopt);
    EXPECT_EQ(model->run.get()->status, "queued");

    // A stream that ends without "complete" on a finished run ends it with the status as its reason.
    model->run.set(std::nullopt);
    service.replace(startKey(kSummary), 200, runJSON("queued"));
    service.streams->answer(200, snapshot(runJSON("cancelled")), "text/event-stream");
    runTemplate(kSummary);
    EXPECT_EQ(model->error.get(), "The action ended without a result (cancelled). Earlier results are kept.");
}

TEST_F(ActionsModelTest, AStartAnsweredWithAFinishedRunEndsAtOnceAndReloads) {
    load();
    service.answer(startKey(kMinutes), 200, runJSON("succeeded"));
    const std::size_t loads = service.sent("GET", "/actions").size();
    runTemplate(kMinutes);
    EXPECT_EQ(model->running.get(), std::nullopt);
    EXPECT_TRUE(service.streams->requests.empty());
    EXPECT_EQ(service.sent("GET", "/actions").size(), loads + 1);
}

}  // namespace
}  // namespace orvan
