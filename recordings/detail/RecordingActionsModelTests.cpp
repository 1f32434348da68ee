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
#include "recordings/detail/testdata/RecordingActionsModelStage.h"
#include "recordings/detail/RecordingActionsScreenModel.h"
#include "recordings/service/ServiceError.h"
#include "tests/support/core/FakeHTTPTransport.h"
#include "tests/support/core/ScriptedStreamTransport.h"

namespace orvan {
namespace {

using nlohmann::json;

// parse()'s answer is dereferenced without a check, so a new id here has to be a well-formed UUID.
// Fixed ids let the tests compare whole paths, cursors and texts instead of patterns.
const UUID kRecording = *UUID::parse("6E9F1C0A-1B2C-4D3E-8F40-5A6B7C8D9E0F");
const UUID kMinutes = *UUID::parse("11111111-1111-4111-8111-111111111111");
const UUID kSummary = *UUID::parse("22222222-2222-4222-8222-222222222222");
const UUID kRun = *UUID::parse("33333333-3333-4333-8333-333333333333");

// Keys in extra are merged last, so they win over the defaults and can also add keys such as
// "enabled" or "source".
json templ(const UUID& id, const std::string& name, json extra = json::object()) {
    json t = {{"id", id.lowercase()}, {"name", name}, {"prompt", "p"}, {"version", 1}};
    t.update(extra);
    return t;
}

// Each run made here carries the id kRun, so successive starts in one test are answered with the
// same run in another status.
json runJSON(const std::string& status, json extra = json::object()) {
    json r = {{"id", kRun.lowercase()}, {"status", status}, {"kind", "action"}};
    r.update(extra);
    return r;
}

// The result's own id is random on each call, so a test can tie a result to its template only
// through template_id.
json result(const UUID& templateID, json extra = json::object()) {
    json r = {{"id", UUID::random().lowercase()},
              {"template_id", templateID.lowercase()},
              {"author_id", "u1"},
              {"body", "Minutes"}};
    r.update(extra);
    return r;
}

// dump() without an indent gives one line, which a single "data:" field needs; an indented dump
// would break the payload over lines that the stream format doesn't read as data. The blank line
// at the end closes the event; without it the event isn't dispatched.
std::string snapshot(const json& run) { return "event: snapshot\ndata: " + run.dump() + "\n\n"; }

// Answers requests by "METHOD path" (the path below the service's base, without the query), in order.
class Service {
public:
    // The fallback holds this, and the client shares the same transport, so a Service has to stay
    // where it was built: a copy's requests would still be answered from the first object's
    // script.
    Service() {
        http->setFallback([this](const HTTPRequest& request) {
            std::string path = request.url.substr(std::string("https://h.example/api/v1/").size());
            path = path.substr(0, path.find('?'));
            const std::string key = request.method + " " + path;
            HTTPResponse response;
            response.url = request.url;
            auto found = answers.find(key);
            // A request no test scripted is answered as a failed one, with its key in the error
            // code, so it runs through the model's failure handling and doesn't stop the test by
            // itself.
            if (found == answers.end() || found->second.empty()) {
                response.status = 599;
                return std::make_pair(toBytes("{\"detail\":{\"code\":\"unscripted " + key + "\"}}"), response);
            }
            // The pair is copied out, not referenced, because pop_front() destroys the element
            // before the body is used. Two scripted answers A and B are given as A, B, B, and so
            // on.
            auto [status, body] = found->second.front();
            if (found->second.size() > 1) found->second.pop_front();  // the last answer repeats
            response.status = status;
            return std::make_pair(toBytes(body), response);
        });
    }
    // Appends behind what is already scripted. After the fixture's empty results, a further
    // answer() for that key would be served from the second request on; replace() is for an answer
    // that must count at once.
    void answer(const std::string& key, int status, const json& body) { answers[key].push_back({status, body.dump()}); }
    void replace(const std::string& key, int status, const json& body) {
        answers[key].clear();
        answer(key, status, body);
    }
    // The fragment is looked for in the whole URL, query included, unlike the script's keys.
    // "/actions" finds the results' requests but not the listing's, since "/action-templates" has
    // no "s" at that place.
    std::vector<HTTPRequest> sent(const std::string& method, const std::string& fragment) const {
        std::vector<HTTPRequest> found;
        for (const HTTPRequest& r : http->requests())
            if (r.method == method && r.url.find(fragment) != std::string::npos) found.push_back(r);
        return found;
    }

    // Both transports stand before the client because members are initialized in this order and
    // the client's initializer passes them on.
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
        // The path holds the recording's id in upper case, and keys are compared exactly: a
        // request with a lower-case id would count as unscripted.
        service.answer("GET recordings/" + kRecording.uppercase() + "/actions", 200, json::array());
    }
    // close() only cancels; the loop has to run once more so that the cancelled tasks can finish
    // while the loop and the service, both members of this fixture, still exist.
    ~ActionsModelTest() override {
        model->close();
        loop.runUntilIdle();
    }
    // The stream is opened and read on the thread pool: what it does reaches the loop a moment later.
    template <class F>
    void waitFor(F done) {
        // Real time only bounds a wait whose condition never comes true. Running out isn't
        // reported here, so the caller's next expectation has to show it. The last runUntilIdle()
        // finishes what the loop still holds once the condition is met.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done() && std::chrono::steady_clock::now() < giveUp) {
            loop.runUntilIdle();
            std::this_thread::yield();
        }
        loop.runUntilIdle();
    }
    // Returns when the load itself is done. A follower started for a pending run goes on in the
    // model's scope and needs waitFor() to be seen.
    void load() { loop.runUntilDone(model->load(kRecording, service.client, std::string("tok"))); }
    void runTemplate(const UUID& id) {
        // The template is passed by value and the loop is left right after the run: the run's end
        // reloads the listing, which may replace the vector iterated here. Of entries with the
        // same id the first is run.
        for (const AssistantTemplate& t : model->templates().get())
            if (t.id == id) return loop.runUntilDone(model->runTemplate(t));
        FAIL() << "not listed";
    }
    std::string startKey(const UUID& id) const {
        return "POST recordings/" + kRecording.uppercase() + "/actions/" + id.uppercase() + "/run";
    }
    // The ids stand in the order of sending, over all templates, so tests remember the size before
    // a start and index from there. A body without "operation_id" makes at() throw.
    std::vector<std::string> operationIDs() const {
        std::vector<std::string> ids;
        for (const HTTPRequest& r : service.sent("POST", "/run"))
            ids.push_back(json::parse(r.body.begin(), r.body.end()).at("operation_id"));
        return ids;
    }

    // The order matters: the loop is built on the clock and the model on the loop, and destruction
    // goes the other way round, model first.
    ManualClock clock;
    RunLoop loop{clock};
    Service service;
    std::shared_ptr<RecordingActionsModel> model = RecordingActionsModel::create(loop);
};

TEST_F(ActionsModelTest, ListsTheShownTemplatesInPagesWithTheirSourcesAndFollowsTheFirstPendingRun) {
    // A full page of 200 asks for the next one after its last id.
    json first = json::array();
    // 199 switched-off templates and the one below make exactly kPageSize entries, so the page
    // counts as full. With one fewer the second request wouldn't be sent.
    for (int i = 0; i < 199; ++i) first.push_back(templ(UUID::random(), "T" + std::to_string(i), {{"enabled", false}}));
    first.push_back(templ(kMinutes, "Meeting minutes", {{"source", "personal"}, {"scope", "team"}}));
    service.replace("GET action-templates", 200, first);
    // Queued behind the page above and so given to the second request. Its two entries are fewer
    // than a page, which ends the listing.
    service.answer("GET action-templates", 200,
                   json::array({templ(kSummary, "Summary", {{"source", "team"}}),
                                templ(kSummary, "Summary again", {{"source", "personal"}})}));
    const json pending = runJSON("running", {{"partial", "Half"}});
    // The first result's run is already complete and has to be passed over, and the queued one
    // comes too late: only the running one in the middle is the first pending run.
    service.replace("GET recordings/" + kRecording.uppercase() + "/actions", 200,
                    json::array({result(kSummary, {{"pending_run", runJSON("complete")}}),
                                 result(kMinutes, {{"pending_run", pending}}),
                                 result(UUID::random(), {{"pending_run", runJSON("queued")}})}));
    load();

    const auto listed = service.sent("GET", "action-templates");
    ASSERT_EQ(listed.size(), 2u);
    // The cursor is the id of the page's last entry, which is why Minutes was pushed after the
    // switched-off ones.
    EXPECT_NE(listed[1].url.find("after=" + kMinutes.uppercase()), std::string::npos) << listed[1].url;
    // Switched-off templates without a result are left out; entries are not deduplicated.
    ASSERT_EQ(model->templates().get().size(), 3u);
    EXPECT_EQ(model->templates().get()[0].id, kMinutes);
    EXPECT_EQ(model->templates().get()[2].name, "Summary again");
    // Two entries share this id, with the sources "team" and "personal": the first one's source is
    // kept.
    EXPECT_EQ(model->sources().get().at(kSummary), "team");
    EXPECT_FALSE(model->isTeam(model->templates().get()[0]));  // its source says personal, whatever its scope
    EXPECT_TRUE(model->isTeam(model->templates().get()[1]));
    ASSERT_NE(model->result(model->templates().get()[0]), nullptr);
    EXPECT_EQ(model->error().get(), std::nullopt);

    // The first pending run is followed; its stream is the one open connection.
    waitFor([&] { return !service.streams->connections.empty(); });
    // The stream has sent nothing yet, so these words come from the pending run in the results'
    // answer.
    EXPECT_EQ(model->run().get()->partial, "Half");
    ASSERT_EQ(service.streams->requests.size(), 1u);
    EXPECT_NE(service.streams->requests[0].url.find("assistant-runs/" + kRun.uppercase() + "/events"),
              std::string::npos);
    // A run found by loading is followed without a running template; that is set for a start made
    // through this model.
    EXPECT_EQ(model->running().get(), std::nullopt);
}

TEST_F(ActionsModelTest, AFailedLoadSaysSoAndKeepsWhatWasListed) {
    load();
    ASSERT_EQ(model->templates().get().size(), 2u);
    service.replace("GET action-templates", 500, json::object());
    // Counted after load(), so the one further request is the failed listing. A second would mean
    // that the results were asked for although the listing had failed.
    const std::size_t before = service.http->requestCount();
    loop.runUntilDone(model->reload());
    EXPECT_EQ(model->error().get(), RecordingActionsModel::kLoadFailed);
    EXPECT_EQ(model->templates().get().size(), 2u);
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
    // The rows divide the failures: 409 and 422 are refusals, after which a new try is a new
    // start, while 503, 429, 408 and 401 leave open whether the action started. The two rows on
    // context size differ only in the template: Minutes names a model in the fixture's listing,
    // Summary doesn't.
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
    // Each case is started twice with the same answer, which repeats, to compare the operation ids
    // of the two tries. An uncertain case leaves its pending start for the next case, so ids are
    // compared within a pair and not across cases.
    for (const Case& c : cases) {
        service.replace(startKey(c.templ), c.status, {{"detail", {{"code", c.code}}}});
        const std::size_t sent = operationIDs().size();
        runTemplate(c.templ);
        runTemplate(c.templ);
        const auto ids = operationIDs();
        // Asserted, not just expected, because ids[sent] and ids[sent + 1] below would otherwise
        // read past the end.
        ASSERT_EQ(ids.size(), sent + 2);
        EXPECT_EQ(model->running().get(), std::nullopt) << c.code;
        if (c.text) {
            EXPECT_EQ(model->error().get(), c.text) << c.code;
            EXPECT_NE(ids[sent], ids[sent + 1]) << c.code;
            EXPECT_EQ(model->pendingStart(), std::nullopt) << c.code;
        } else {
            EXPECT_EQ(model->error().get(), RecordingActionsModel::kMayNotHaveStarted) << c.status;
            EXPECT_EQ(ids[sent], ids[sent + 1]) << c.status;
            // parse() accepts the id and uppercase() writes it back, so the text is equal only if
            // it was sent in upper case.
            EXPECT_EQ(ids[sent], UUID::parse(ids[sent])->uppercase());  // upper case in the body
        }
    }
    // A start of another template in between gives the first one a new id.
    service.replace(startKey(kMinutes), 503, json::object());
    // Only one unconfirmed start is held. Summary's is still answered with 401 and keeps its id;
    // the start of Minutes takes its place; the third start, Summary again, finds nothing of its
    // own and gets a new id.
    runTemplate(kSummary);
    const std::string summaryID = operationIDs().back();
    runTemplate(kMinutes);
    runTemplate(kSummary);
    EXPECT_NE(operationIDs().back(), summaryID);
}

TEST_F(ActionsModelTest, AnAcceptedRunIsFollowedToItsEndAndTheResultsReloaded) {
    load();
    service.answer(startKey(kMinutes), 200, runJSON("queued"));
    // Spawned, because the run can't end before the test sends its stream's events. The model is a
    // parameter and not a capture: a coroutine's parameters are copied into its frame, whereas the
    // lambda with its captures is gone at the end of this statement, before the task is done.
    TaskHandle<void> started = spawn(loop, [](std::shared_ptr<RecordingActionsModel> m) -> Task<void> {
        co_await m->runTemplate(m->templates().get()[0]);
    }(model));
    waitFor([&] { return !service.streams->connections.empty(); });
    EXPECT_EQ(model->running().get(), kMinutes);
    ASSERT_EQ(service.streams->connections.size(), 1u);
    EXPECT_EQ(service.streams->last().request.headers.value("Accept"), "text/event-stream");
    // A second start while the run is pending sends nothing.
    runTemplate(kSummary);
    // The refused start also returns at once, or runTemplate() above would wait for a run that
    // ends only later in this test.
    EXPECT_EQ(operationIDs().size(), 1u);

    service.streams->last().send(snapshot(runJSON("running", {{"partial", "# Min"}})));
    // Dereferencing run() is fine here because the accepted start has already published the queued
    // run, which has no words yet.
    waitFor([&] { return model->run().get()->partial.has_value(); });
    EXPECT_EQ(model->run().get()->partial, "# Min");
    EXPECT_EQ(model->running().get(), kMinutes);

    // Scripted before the final snapshot is sent, since the end of the run triggers the reload;
    // set afterwards, the reload could still get the empty list.
    service.replace("GET recordings/" + kRecording.uppercase() + "/actions", 200, json::array({result(kMinutes)}));
    service.streams->last().send(snapshot(runJSON("complete", {{"partial", "# Minutes"}})));
    // The reload belongs to the started task, so once its handle is done the new results can be
    // checked without another wait. The handle is a parameter for the same reason as the model
    // above.
    loop.runUntilDone([](TaskHandle<void> h) -> Task<void> { co_await h.value(); }(started));
    EXPECT_EQ(model->running().get(), std::nullopt);
    EXPECT_EQ(model->error().get(), std::nullopt);
    EXPECT_EQ(model->results().get().size(), 1u);
    // The ended run stays published with its last status; only running() is cleared.
    EXPECT_EQ(model->run().get()->status, "complete");
}

TEST_F(ActionsModelTest, AFailedStreamReadsTheStatusOnceAndAFailedRunKeepsItsTextThroughTheReload) {
    load();
    // Refused with 404: one status read; the run failed on the service.
    service.answer(startKey(kMinutes), 200, runJSON("queued"));
    // The stream is scripted to its end in advance, so runTemplate() finishes by itself and no
    // task has to be spawned.
    service.streams->answer(404, R"({"detail":{"code":"not_found"}})");
    service.answer("GET assistant-runs/" + kRun.uppercase(), 200,
                   runJSON("failed", {{"error_code", "assistant_context_too_large"}}));
    runTemplate(kMinutes);
    // Stream requests are recorded by the stream transport, so this counts status reads alone.
    EXPECT_EQ(service.sent("GET", "assistant-runs/" + kRun.uppercase()).size(), 1u);
    EXPECT_EQ(model->running().get(), std::nullopt);
    // A load that works normally clears the error. The reload after a failed run must not, or this
    // text would be gone before it is seen.
    EXPECT_EQ(model->error().get(),
              "This meeting is too long for claude-x. Nothing was sent or charged. Choose a "
              "model with more room, or Automatic.");

    // Still queued by the status read: following stops, and the Run buttons come back.
    service.replace(startKey(kSummary), 200, runJSON("queued"));
    // The stream opens but reports an error without a snapshot, so the status read decides. It
    // says queued, which is no end: running() is cleared, run() keeps the queued run, and no
    // result is expected.
    service.streams->answer(200, "event: error\ndata: {}\n\n", "text/event-stream");
    service.replace("GET assistant-runs/" + kRun.uppercase(), 200, runJSON("queued"));
    runTemplate(kSummary);
    EXPECT_EQ(model->running().get(), std::nullopt);
    EXPECT_EQ(model->run().get()->status, "queued");

    // A stream that ends without "complete" on a finished run ends it with the status as its reason.
    testing::RecordingActionsModelStage(*model).run(std::nullopt);
    service.replace(startKey(kSummary), 200, runJSON("queued"));
    // This snapshot already carries a final status, so the text gets its reason from the stream,
    // with the status in place of an error code.
    service.streams->answer(200, snapshot(runJSON("cancelled")), "text/event-stream");
    runTemplate(kSummary);
    EXPECT_EQ(model->error().get(), "The action ended without a result (cancelled). Earlier results are kept.");
}

TEST_F(ActionsModelTest, AStartAnsweredWithAFinishedRunEndsAtOnceAndReloads) {
    load();
    service.answer(startKey(kMinutes), 200, runJSON("succeeded"));
    // Counted before the start, so the difference of one is the reload at the run's end; the start
    // itself is a POST and isn't counted.
    const std::size_t loads = service.sent("GET", "/actions").size();
    runTemplate(kMinutes);
    EXPECT_EQ(model->running().get(), std::nullopt);
    EXPECT_TRUE(service.streams->requests.empty());
    EXPECT_EQ(service.sent("GET", "/actions").size(), loads + 1);
}

// ---- The tab's screen model ----

class ActionsScreenModelTest : public ActionsModelTest {
protected:
    // Templates and results built here are put straight into the model through the stage, so these
    // tests need no requests and see each published value change alone.
    static AssistantTemplate named(const UUID& id, std::string name) {
        AssistantTemplate t;
        t.id = id;
        t.name = std::move(name);
        return t;
    }
    static AssistantResult resultOf(const UUID& templateID, std::string body) {
        AssistantResult r;
        r.templateId = templateID;
        r.body = std::move(body);
        return r;
    }
    // The rows' names and states, "Summary: Ready, current" or "Minutes: Not run yet, run".
    std::vector<std::string> rowLines(const RecordingActionsScreenModel& screen) const {
        std::vector<std::string> lines;
        // The run part appears only for a row that offers Run. A row with a result shows none,
        // whether or not its runEnabled is set.
        for (const ActionListRow& row : screen.rows().rows())
            lines.push_back(row.name + ": " + row.status +
                            (row.offersRun ? row.runEnabled ? ", run" : ", run off" : "") +
                            (row.current ? ", current" : ""));
        return lines;
    }
};

TEST_F(ActionsScreenModelTest, TheListAndThePaneFollowTheTemplatesResultsAndRun) {
    // The screen asks for this name only while it refreshes, so changing the variable shows
    // nothing until the next change or select().
    std::optional<std::string> front = "Notes";
    RecordingActionsScreenModel screen(model, "en_US", [&front] { return front; });
    // Nothing listed: the pane says so, or what the load's failure was.
    EXPECT_EQ(screen.head().get(), (ActionsListHead{"0 actions", true}));
    EXPECT_FALSE(screen.pane()->shown);
    EXPECT_EQ(screen.pane()->emptyText, "No meeting actions are switched on. Choose them in Settings \u2192 Actions.");
    testing::RecordingActionsModelStage(*model).error(std::string(RecordingActionsModel::kLoadFailed));
    EXPECT_EQ(screen.pane()->emptyText, RecordingActionsModel::kLoadFailed);
    testing::RecordingActionsModelStage(*model).error(std::nullopt);

    testing::RecordingActionsModelStage(*model).templates({named(kMinutes, "Minutes"), named(kSummary, "Summary")});
    testing::RecordingActionsModelStage(*model).results({resultOf(kSummary, "# Summary")});
    // Without the recording on the account nothing runs.
    EXPECT_EQ(rowLines(screen), (std::vector<std::string>{"Minutes: Not run yet, run off", "Summary: Ready, current"}));
    screen.setServerID(kRecording);
    EXPECT_EQ(screen.head().get(), (ActionsListHead{"2 actions", false}));
    EXPECT_EQ(rowLines(screen), (std::vector<std::string>{"Minutes: Not run yet, run", "Summary: Ready, current"}));
    // The template with a result is shown first, with its footer.
    ActionPane pane = screen.pane().get();
    // Nothing was selected; Summary is second in the list and is shown because it has the result.
    EXPECT_EQ(pane.title, "Summary");
    EXPECT_EQ(pane.subtitle, "Automatic \u00b7 from the original transcript");
    EXPECT_FALSE(pane.headerRun);
    EXPECT_EQ(pane.markdown, "# Summary");
    EXPECT_EQ(pane.footer, (ActionResultFooterState{"# Summary", "Insert into Notes", true}));

    // Another template running: the rows' Run are off, and so is the footer's Run again.
    testing::RecordingActionsModelStage(*model).running(kMinutes);
    // Summary's Run is off as well, but its line can't show that because it offers none; the
    // footer's flag below does.
    EXPECT_EQ(rowLines(screen),
              (std::vector<std::string>{"Minutes: Running\u2026, run off", "Summary: Ready, current"}));
    EXPECT_EQ(screen.pane()->footer->runAgainEnabled, false);

    // The running template chosen: its words as they come, the running line until the first.
    screen.select(kMinutes);
    EXPECT_EQ(screen.selected(), kMinutes);
    // pane is a copy, so it has to be read again after each change that is to be checked.
    pane = screen.pane().get();
    EXPECT_EQ(pane.title, "Minutes");
    EXPECT_TRUE(pane.runningLine);
    EXPECT_FALSE(pane.headerRun);
    EXPECT_EQ(pane.markdown, std::nullopt);
    EXPECT_EQ(pane.footer, std::nullopt);
    AssistantRun run;
    run.id = kRun;
    run.status = "running";
    run.partial = "## Minutes";
    testing::RecordingActionsModelStage(*model).run(run);
    EXPECT_FALSE(screen.pane()->runningLine);
    EXPECT_EQ(screen.pane()->markdown, "## Minutes");

    // Done without a result: not run, with the header's Run; the app in front unknown names none.
    testing::RecordingActionsModelStage(*model).running(std::nullopt);
    // The run and its words are still published, but they belong in the pane only while their
    // template is running, and Minutes has no saved result to show instead.
    pane = screen.pane().get();
    EXPECT_TRUE(pane.notRunLine);
    EXPECT_TRUE(pane.headerRun);
    EXPECT_TRUE(pane.headerRunEnabled);
    front.reset();
    // Selecting also causes the refresh that reads the now empty name.
    screen.select(kSummary);
    EXPECT_EQ(screen.pane()->footer->insertLabel, "Insert into the app");
}

// The tab's rows are keyed by their template: a run's words change the pane alone, a new status or the current
// template is an update of the rows it touches, and only a new listing reshapes the list.
TEST_F(ActionsScreenModelTest, EachChangeReachesOnlyThePartsAndRowsItTouches) {
    RecordingActionsScreenModel screen(model, "en_US", {}, kRecording);
    testing::RecordingActionsModelStage(*model).templates({named(kMinutes, "Minutes"), named(kSummary, "Summary")});
    int rowChanges = 0;
    int paneChanges = 0;
    int headChanges = 0;
    // Observed only after the templates are in, so the counts start at zero from a filled list.
    auto rowsSeen = screen.rows().observe([&] { ++rowChanges; });
    auto paneSeen = screen.pane().observe([&] { ++paneChanges; });
    auto headSeen = screen.head().observe([&] { ++headChanges; });

    testing::RecordingActionsModelStage(*model).running(kSummary);  // Summary's status; every Run off
    EXPECT_EQ(rowChanges, 1);
    EXPECT_EQ(screen.rows().lastDiff(), (ui::RowDiff{.changed = {0, 1}}));
    screen.select(kSummary);  // the current row moves from Minutes to Summary
    EXPECT_EQ(rowChanges, 2);
    EXPECT_EQ(screen.rows().lastDiff(), (ui::RowDiff{.changed = {0, 1}}));

    AssistantRun run;
    run.id = kRun;
    run.status = "running";
    // Each of the three publishes rebuilds the rows, but they equal the ones before, so the rows'
    // observers aren't called.
    for (const char* words : {"The", "The team", "The team agreed"}) {
        run.partial = words;
        testing::RecordingActionsModelStage(*model).run(run);
    }
    EXPECT_EQ(rowChanges, 2);
    EXPECT_EQ(screen.pane()->markdown, "The team agreed");

    // Summary is still running, so its status stays; offersRun turns false, and that alone makes
    // row 1 a changed one. Row 0 keeps its Run off.
    testing::RecordingActionsModelStage(*model).results({resultOf(kSummary, "Done")});
    EXPECT_EQ(screen.rows().lastDiff(), (ui::RowDiff{.changed = {1}}));  // Summary's own Run goes
    EXPECT_FALSE(screen.rows()[1].offersRun);
    testing::RecordingActionsModelStage(*model).running(std::nullopt);
    EXPECT_EQ(screen.rows()[1].status, "Ready");
    EXPECT_TRUE(screen.rows()[0].runEnabled);

    const int panes = paneChanges;
    testing::RecordingActionsModelStage(*model).templates({named(kSummary, "Summary"), named(kRun, "Follow-up")});
    // The removed index counts in the old list and the inserted one in the new: Minutes was 0,
    // Follow-up is 1. Summary goes from 1 to 0 only because Minutes left, so it is neither moved
    // nor changed.
    EXPECT_EQ(screen.rows().lastDiff(), (ui::RowDiff{.removed = {0}, .inserted = {1}}));
    EXPECT_EQ(paneChanges, panes);  // the pane showed Summary and still does
    EXPECT_EQ(headChanges, 0);      // still two actions
}

TEST_F(ActionsScreenModelTest, ARowsRunStartsItsTemplateAndThePanesRunTheOneShown) {
    load();
    RecordingActionsScreenModel screen(model, "en_US", {}, kRecording);
    const auto starts = [&](const UUID& id) {
        return service.sent("POST", "/actions/" + id.uppercase() + "/run").size();
    };
    screen.run(kSummary);
    // Both conditions are needed. No answer is scripted for the start, so it fails and running()
    // empties again; going on while it was still set would make the next start send nothing.
    waitFor([&] { return starts(kSummary) == 1 && !model->running().get(); });
    EXPECT_EQ(starts(kSummary), 1u);
    screen.select(kMinutes);
    screen.runShown();
    waitFor([&] { return starts(kMinutes) == 1 && !model->running().get(); });
    EXPECT_EQ(starts(kMinutes), 1u);
    // kRun is the id of a run and of no listed template, so the total stays at the two starts
    // above.
    screen.run(kRun);  // not listed: nothing starts
    loop.runUntilIdle();
    EXPECT_EQ(service.sent("POST", "/run").size(), 2u);
}

}  // namespace
}  // namespace orvan
