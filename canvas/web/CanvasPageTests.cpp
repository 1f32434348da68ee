// The project's own canvas page (canvas/page) in the canvas web view, its service requests answered by a fake
// account backend through the bridge's request proxy.

#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "base/async/RunLoop.h"
#include "canvas/web/CanvasWebView.h"
#include "tests/support/canvas/FakeCanvasOwner.h"
#include "tests/support/canvas/WebTesting.h"
#include "tests/support/core/FakeHTTPTransport.h"

namespace orvan {
namespace {

using nlohmann::json;

// The canvas that SetUp() gives the service, and below it one the service lacks until a test adds
// an answer.
constexpr const char* kKnown = "3f2b8c1e-6d4a-4b7e-9c15-2a8e0f6d7b31";
constexpr const char* kUnknown = "9d0e4a7b-1c2f-4e3d-8b5a-6f7c8d9e0a12";

// Runs the project's page against canned answers. A test fills `answers`, opens a view and acts on
// the page by script or key. What the page asks of the service comes out of the map, and what it
// asks of the app ends up in `owner`. Scripts run asynchronously, so a test first waits for some
// element with shows() and only then checks that another is absent.
class CanvasPageTest : public ::testing::Test {
protected:
    struct Answer {
        int status;
        std::string body;
    };

    void SetUp() override {
        if (!testing::webReady()) GTEST_SKIP() << "no X server for the web engine";
        RunLoop::main();
        answers["GET /api/v1/canvases/" + std::string(kKnown)] = {
            200,
            json{{"data", {{"canvas", {{"id", kKnown}, {"title", "Launch plan"}, {"nodes", json::array()}}}}}}.dump()};
        // The map is read at each request, so a test can change an answer while a page is open and
        // the next read gets the new one.
        transport->setFallback([this](const HTTPRequest& request) {
            // Drops everything before "/api/"; a URL without it would make substr throw. The query
            // stays and is part of the key, as in "GET /api/v1/library?kinds=canvas".
            std::string path = request.url.substr(request.url.find("/api/"));
            auto found = answers.find(request.method + " " + path);
            // A request without an entry gets a 404, so a test lists only the answers it cares
            // about.
            const Answer answer =
                found != answers.end() ? found->second : Answer{404, R"({"error":{"code":"not_found"}})"};
            HTTPResponse response;
            response.status = answer.status;
            response.url = request.url;
            response.headers.add("Content-Type", "application/json");
            return std::make_pair(Bytes(answer.body.begin(), answer.body.end()), response);
        });
    }

    std::unique_ptr<CanvasWebView> open(const std::string& canvasID) {
        return openAt({{"view", "canvas"}, {"canvasId", canvasID}});
    }
    // The route says what the page shows first. The rest is the same for each test: one signed-in
    // user, a light theme, a token that is ready at once and the fake transport in place of a
    // network.
    std::unique_ptr<CanvasWebView> openAt(json route) {
        CanvasBridge::Services services;
        services.main = &RunLoop::main();
        services.backend = "http://127.0.0.1:9/";
        services.transport = transport;
        services.token = []() -> Task<std::optional<std::string>> { co_return std::string("device-token"); };
        CanvasBoot boot;
        boot.route = std::move(route);
        boot.session = {{"user", {{"id", "u1"}, {"name", "Ada"}}}};
        boot.appearance = {{"theme", "light"}};
        // The page is read from the source tree, so the tests use its files as they stand there.
        // The view takes the owner as a weak pointer; the fixture keeps it alive.
        auto view = std::make_unique<CanvasWebView>(std::string(ORVAN_SOURCE_ROOT) + "/canvas/page", std::move(boot),
                                                    owner, std::move(services));
        view->widget()->resize(700, 500);
        view->widget()->show();
        return view;
    }
    static QWebEnginePage* pageOf(CanvasWebView& view) { return static_cast<QWebEngineView*>(view.widget())->page(); }
    // Makes an asynchronous script call look synchronous: the callback fills the locals while
    // waitForWeb() waits for it. After ten seconds without a result the test is marked as failed
    // and an invalid QVariant comes back.
    static QVariant evaluate(CanvasWebView& view, const QString& script) {
        QVariant result;
        bool done = false;
        pageOf(view)->runJavaScript(script, [&](const QVariant& value) {
            result = value;
            done = true;
        });
        EXPECT_TRUE(testing::waitForWeb([&] { return done; }, 10000)) << script.toStdString();
        return result;
    }
    // The text of the first element matching `selector`; none while there is none.
    static std::optional<std::string> textOf(CanvasWebView& view, const std::string& selector) {
        // The selector lands between single quotes in the script, so it must hold none itself;
        // attribute values are written bare, as in [data-mark=first].
        const QVariant value =
            evaluate(view, QString::fromStdString("(function() { var e = document.querySelector('" + selector +
                                                  "'); return e ? e.textContent : null; })()"));
        // A null from the script is no QString, so a missing element gives none, while an element
        // without text gives an empty string.
        if (value.typeId() != QMetaType::QString) return std::nullopt;
        return value.toString().toStdString();
    }
    static bool shows(CanvasWebView& view, const std::string& selector) {
        return testing::waitForWeb([&] { return textOf(view, selector).has_value(); }, 15000);
    }
    // Takes the bare id, without the # that textOf() and shows() need.
    static void click(CanvasWebView& view, const std::string& id) {
        evaluate(view, QString::fromStdString("document.getElementById('" + id + "').click()"));
    }
    // Waits for the page's note to say `words`; the note as it then stands.
    static std::optional<std::string> noteAfter(CanvasWebView& view, const std::string& words) {
        // A timeout isn't reported here. The caller compares the returned note, so a failure
        // prints the words that stood there instead.
        testing::waitForWeb([&] { return textOf(view, "#note") == words; }, 15000);
        return textOf(view, "#note");
    }

    std::shared_ptr<testing::FakeCanvasOwner> owner = std::make_shared<testing::FakeCanvasOwner>();
    std::shared_ptr<testing::FakeHTTPTransport> transport = std::make_shared<testing::FakeHTTPTransport>();
    std::map<std::string, Answer> answers;
};

TEST_F(CanvasPageTest, ACanvasTheServiceDoesNotHaveSaysSoAndLeadsBack) {
    auto view = open(kUnknown);
    ASSERT_TRUE(shows(*view, "#canvasMissing"));
    EXPECT_EQ(textOf(*view, "h1"), "Canvas not found");
    // Looked for only once the message is up, so these are missing from the drawn page and not
    // merely late.
    for (const char* absent : {"#attachFolder", "#download", "#showPreview", "#askForm"})
        EXPECT_FALSE(textOf(*view, absent)) << absent;
    click(*view, "backToLibrary");
    ASSERT_TRUE(
        testing::waitForWeb([&] { return !owner->events.empty() && owner->events.back().first == "route"; }, 15000));
    EXPECT_EQ(owner->events.back().second["route"], (json{{"view", "home"}, {"tab", "library"}}));

    // A canvas the service cannot read now says why in words and offers another try; the known one opens whole.
    answers["GET /api/v1/canvases/" + std::string(kUnknown)] = {503, "{}"};
    auto failing = open(kUnknown);
    ASSERT_TRUE(shows(*failing, "#canvasFailed"));
    EXPECT_EQ(textOf(*failing, "#canvasFailed p"), "The service had a problem. Try again later.");
    // The copied body still carries the known canvas's id. The test needs only that the service
    // has recovered, which the title below shows.
    answers["GET /api/v1/canvases/" + std::string(kUnknown)] = answers["GET /api/v1/canvases/" + std::string(kKnown)];
    click(*failing, "tryAgain");
    ASSERT_TRUE(shows(*failing, "#attachFolder"));
    EXPECT_EQ(textOf(*failing, "h1"), "Launch plan");
}

TEST_F(CanvasPageTest, FailuresReachThePersonInWordsNeverAsCodes) {
    auto view = open(kKnown);
    ASSERT_TRUE(shows(*view, "#attachFolder"));
    struct Case {
        const char* button;
        const char* code;
        const char* words;
    };
    // Each sentence names the action that failed and then the reason. The last code is made up and
    // gets the general reason, so the code itself is not shown.
    const Case cases[] = {
        {"attachFolder", "INVALID_SOURCE_SCOPE",
         "The folder couldn’t be attached. Folders can only be attached to a canvas saved in your account."},
        {"attachFolder", "LOCAL_SOURCE_LIMIT",
         "The folder couldn’t be attached. This computer holds as many folders as it can. Remove one, then try "
         "again."},
        {"download", "DOWNLOAD_FAILED", "The canvas couldn’t be downloaded. The service didn’t send the file."},
        {"download", "REQUEST_FAILED",
         "The canvas couldn’t be downloaded. Something went wrong in the app. Try again."},
        {"download", "SOME_NEW_CODE", "The canvas couldn’t be downloaded. Something went wrong. Try again."},
    };
    for (const Case& c : cases) {
        // The refusal stays set until the next round changes it. The expected notes all differ, so
        // one left over from the round before can't pass for the new one.
        owner->refusal = c.code;
        click(*view, c.button);
        EXPECT_EQ(noteAfter(*view, c.words), c.words) << c.code;
    }

    // The service's refusals of a folder question.
    const std::string questions = "POST /api/v1/canvases/" + std::string(kKnown) + "/questions";
    // Two of these carry a code. The 503 has an empty body, so its words must come from the status
    // alone.
    const std::pair<Answer, const char*> refusals[] = {
        {{409, R"({"error":{"code":"no_local_sources"}})"}, "Attach a folder first."},
        {{503, ""}, "The question couldn’t be asked. The service had a problem. Try again later."},
        {{401, R"({"error":{"code":"not_authenticated"}})"},
         "The question couldn’t be asked. Sign in again, then try once more."},
    };
    for (const auto& [answer, words] : refusals) {
        answers[questions] = answer;
        // requestSubmit() fires the submit event as pressing the button would, which form.submit()
        // does not, so the page's own handler gets to ask the question.
        evaluate(*view,
                 "document.getElementById('questionText').value = 'What changed?';"
                 "document.getElementById('askForm').requestSubmit();");
        EXPECT_EQ(noteAfter(*view, words), words) << answer.status;
    }
}

TEST_F(CanvasPageTest, TheLibrarysCanvasesAreReachedAndOpenedFromTheKeyboard) {
    answers["GET /api/v1/library?kinds=canvas"] = {
        200,
        json{{"items", {{{"id", kKnown}, {"title", "Launch plan"}}, {{"id", kUnknown}, {"title", "Pricing"}}}}}.dump()};
    auto view = openAt({{"view", "home"}, {"tab", "library"}});
    ASSERT_TRUE(shows(*view, ".row[data-id]"));
    // The web engine takes keys in a child widget, the view's focus proxy, so key events sent to
    // the view itself would miss the page. The view serves when there is no proxy.
    QWidget* keys = view->widget()->focusProxy() ? view->widget()->focusProxy() : view->widget();
    keys->setFocus();
    // Tab from the top of the page: "New canvas", then the first canvas.
    const auto focused = [&] {
        // An element without data-id gives null, which becomes an empty string here and so equals
        // no canvas's id.
        const QVariant value =
            evaluate(*view, "document.activeElement && document.activeElement.getAttribute('data-id')");
        return value.typeId() == QMetaType::QString ? value.toString().toStdString() : std::string();
    };
    // Stops once the canvas has the focus, and after four Tabs at the latest, so a row that can't
    // be reached fails the check below and doesn't loop for ever.
    for (int i = 0; i < 4 && focused() != kKnown; ++i) {
        QTest::keyClick(keys, Qt::Key_Tab);
        // The condition is never true, so this is a pause of 100 ms in which the page can move its
        // focus.
        testing::waitForWeb([] { return false; }, 100);
    }
    ASSERT_EQ(focused(), kKnown);
    QTest::keyClick(keys, Qt::Key_Return);
    ASSERT_TRUE(
        testing::waitForWeb([&] { return !owner->events.empty() && owner->events.back().first == "route"; }, 15000));
    EXPECT_EQ(owner->events.back().second["route"], (json{{"view", "canvas"}, {"canvasId", kKnown}}));
}

TEST_F(CanvasPageTest, OnlyACanvasWithAChatOffersToOpenIt) {
    // The answer from SetUp() has no chat_id, so this page must do without the button.
    auto plain = open(kKnown);
    ASSERT_TRUE(shows(*plain, "#attachFolder"));
    EXPECT_FALSE(textOf(*plain, "#openChat"));

    answers["GET /api/v1/canvases/" + std::string(kUnknown)] = {
        200, json{{"data", {{"canvas", {{"id", kUnknown}, {"title", "Notes"}, {"chat_id", "chat-42"}}}}}}.dump()};
    auto linked = open(kUnknown);
    ASSERT_TRUE(shows(*linked, "#openChat"));
    click(*linked, "openChat");
    ASSERT_TRUE(testing::waitForWeb([&] { return !owner->targets.empty(); }, 15000));
    // Exactly one target, made from the canvas's chat_id and not from its own id.
    EXPECT_EQ(owner->targets, (std::vector<json>{{{"kind", "chat"}, {"id", "chat-42"}}}));
}

TEST_F(CanvasPageTest, ACanvasShowsTheFoldersAttachedToItAndNoOthers) {
    // The service names s-mine alone as attached. The push below also brings s-other and s-new,
    // and a pushed state must not be enough to list a folder.
    const std::string sources = "GET /api/v1/canvases/" + std::string(kKnown) + "/sources";
    answers[sources] = {200, json{{"data", {{"sources", {{{"id", "s-mine"}, {"label", "Notes"}}}}}}}.dump()};
    auto view = open(kKnown);
    ASSERT_TRUE(shows(*view, "#attachFolder"));
    // The ids in page order, joined by commas, so one comparison covers both which folders are
    // listed and in what order.
    const auto listed = [&] {
        return evaluate(*view,
                        "Array.prototype.map.call(document.querySelectorAll('[data-source]'),"
                        " function (e) { return e.getAttribute('data-source'); }).join(',')")
            .toString()
            .toStdString();
    };
    evaluate(*view,
             "window.orvanHost.setFolderStates([{source_id: 's-other', label: 'Elsewhere', phase: 'indexed'},"
             " {source_id: 's-mine', label: 'Notes', phase: 'indexed'},"
             " {source_id: 's-new', label: 'Trip', phase: 'queued'}])");
    EXPECT_TRUE(testing::waitForWeb([&] { return listed() == "s-mine"; }, 15000)) << listed();

    // A folder attached here joins them at once, and the note that says so moves nothing under the pointer.
    const auto top = [&] {
        return evaluate(*view, "document.getElementById('attachFolder').getBoundingClientRect().top").toDouble();
    };
    // Measured before the click, because the note appears after it. The two positions are compared
    // exactly, so even a shift of part of a pixel fails.
    const double before = top();
    // The new folder names this canvas as its own, which is what sets it apart from s-other.
    owner->attached = json{{"source", {{"id", "s-new"}, {"label", "Trip"}, {"canvas_id", kKnown}}}};
    click(*view, "attachFolder");
    EXPECT_TRUE(testing::waitForWeb([&] { return listed() == "s-mine,s-new"; }, 15000)) << listed();
    EXPECT_EQ(noteAfter(*view, "Folder attached."), "Folder attached.");
    EXPECT_EQ(top(), before);
}

// A canvas's folder questions are the account's: a page opened later (after a restart, in another window) shows
// the newest one where it was asked, with its answer, and follows one still being answered to its end.
TEST_F(CanvasPageTest, ACanvasOpensWithItsNewestFolderQuestionAndItsAnswer) {
    // Kept without the method, because the key for the single question job-3 is built on it too.
    const std::string questions = "/api/v1/canvases/" + std::string(kKnown) + "/questions";
    const json earlier = {{"id", "job-1"}, {"question", "What was planned?"}, {"state", "completed"}, {"text", "Old."}};
    // Both questions are completed and the newer one stands last, so the page has to take job-2
    // from the end of the list and not job-1 from its start.
    answers["GET " + questions] = {200, json{{"data",
                                              {{"questions", json::array({earlier,
                                                                          {{"id", "job-2"},
                                                                           {"question", "What is planned?"},
                                                                           {"state", "completed"},
                                                                           {"text", "A budget, then ideas."}}})}}}}
                                            .dump()};
    auto view = open(kKnown);
    ASSERT_TRUE(shows(*view, "#answerText"));
    EXPECT_EQ(textOf(*view, "#answer .muted"), "What is planned?");
    EXPECT_EQ(textOf(*view, "#answerText"), "A budget, then ideas.");
    // The state is there only while a question is being answered, so a completed one shows none.
    EXPECT_FALSE(textOf(*view, "#questionState"));

    // One the computer was still answering when the page was last left is followed on.
    answers["GET " + questions] = {
        200,
        json{{"data",
              {{"questions",
                json::array({earlier,
                             {{"id", "job-3"}, {"question", "And then?"}, {"state", "running"}, {"text", "Ideas"}}})}}}}
            .dump()};
    // The list keeps saying "running" with the text "Ideas", so the full text can come only from
    // this answer for the single question.
    answers["GET " + questions + "/job-3"] = {
        200,
        json{{"data", {{"question", {{"id", "job-3"}, {"state", "completed"}, {"text", "Ideas, then a launch."}}}}}}
            .dump()};
    auto later = open(kKnown);
    ASSERT_TRUE(shows(*later, "#answerText"));
    EXPECT_EQ(textOf(*later, "#answer .muted"), "And then?");
    // The page may show "Ideas" from the list first, hence the wait for the full text and then for
    // the state to go.
    EXPECT_TRUE(testing::waitForWeb([&] { return textOf(*later, "#answerText") == "Ideas, then a launch."; }, 15000))
        << textOf(*later, "#answerText").value_or("");
    EXPECT_TRUE(testing::waitForWeb([&] { return !textOf(*later, "#questionState"); }, 15000));
}

TEST_F(CanvasPageTest, ThePreviewStaysAsThePageIsDrawnAgain) {
    auto view = open(kKnown);
    ASSERT_TRUE(shows(*view, "#previewNone"));
    click(*view, "showPreview");
    ASSERT_TRUE(shows(*view, "iframe#preview"));
    // The mark sits on this one element, so a frame built anew would lack it.
    evaluate(*view, "document.getElementById('preview').setAttribute('data-mark', 'first')");
    // Folder pushes and the followed answer draw the page again; the frame, and what runs in it, stays.
    evaluate(*view, "window.orvanHost.setFolderStates([])");
    evaluate(*view, "window.orvanHost.setAppearance({theme: 'dark'})");
    ASSERT_TRUE(shows(*view, "#attachFolder"));
    // The frame has no text of its own, so an empty string means that the marked frame was found;
    // a replaced one would give none.
    EXPECT_EQ(textOf(*view, "iframe#preview[data-mark=first]"), "");
    EXPECT_EQ(evaluate(*view, "document.querySelectorAll('iframe').length").toInt(), 1);
}

TEST_F(CanvasPageTest, TheAppsNewCanvasMakesOneAndShowsItOrSaysWhyNot) {
    // The window's "New canvas" (its key, the sidebar's +) routes the page to {"view": "new"}.
    answers["POST /api/v1/canvases"] = {503, "{}"};
    auto view = openAt({{"view", "new"}});
    ASSERT_TRUE(shows(*view, "#newCanvasFailed"));
    EXPECT_EQ(textOf(*view, "#newCanvasFailed p"), "The service had a problem. Try again later.");

    // Takes the place of the failure before the retry. The new canvas gets the known id, so the
    // route that follows names one the service can give.
    answers["POST /api/v1/canvases"] = {
        201, json{{"data", {{"canvas", {{"id", kKnown}, {"title", "Untitled canvas"}}}}}}.dump()};
    click(*view, "tryAgain");
    ASSERT_TRUE(
        testing::waitForWeb([&] { return !owner->events.empty() && owner->events.back().first == "route"; }, 15000));
    EXPECT_EQ(owner->events.back().second["route"], (json{{"view", "canvas"}, {"canvasId", kKnown}}));
    // Searched for in the whole list, because the route is the last event and this one may stand
    // anywhere before it.
    EXPECT_TRUE(
        std::any_of(owner->events.begin(), owner->events.end(), [](const auto& e) { return e.first == "run"; }));
}

TEST_F(CanvasPageTest, TheShownCanvasFollowsTheAccountsChangesAndKeepsWhatThePersonDoes) {
    auto view = open(kKnown);
    ASSERT_TRUE(shows(*view, "#attachFolder"));
    // Setting a value by script fires no input event, so one is sent by hand for the page to
    // notice the typed text.
    evaluate(*view,
             "var f = document.getElementById('questionText'); f.focus(); f.value = 'What changed?';"
             "f.dispatchEvent(new Event('input'));");
    // Renamed in the sidebar: the account says so, as it does for a change on another device.
    answers["GET /api/v1/canvases/" + std::string(kKnown)] = {
        200,
        json{{"data", {{"canvas", {{"id", kKnown}, {"title", "Launch plan v2"}, {"nodes", json::array()}}}}}}.dump()};
    // The notice carries only a kind, no title and no id, so the new title has to come from
    // reading the canvas again.
    evaluate(*view, "window.orvanHost.event(7, 'lifecycle.updated', {kind: 'canvas'})");
    EXPECT_TRUE(testing::waitForWeb([&] { return textOf(*view, "h1") == "Launch plan v2"; }, 15000))
        << textOf(*view, "h1").value_or("");
    // Reading the canvas again must not wipe a question that has not been sent yet.
    EXPECT_EQ(evaluate(*view, "document.getElementById('questionText').value").toString().toStdString(),
              "What changed?");

    // Another canvas's change leaves this one as it is.
    answers["GET /api/v1/canvases/" + std::string(kKnown)] = {
        200, json{{"data", {{"canvas", {{"id", kKnown}, {"title", "Not this"}}}}}}.dump()};
    // The changed answer is already in place, so a needless read would show itself as the title
    // "Not this".
    evaluate(*view, QString::fromStdString("window.orvanHost.event(8, 'canvas.updated', {canvas_id: '" +
                                           std::string(kUnknown) + "'})"));
    // This wait is meant to run out: for one second the title must not change.
    EXPECT_FALSE(testing::waitForWeb([&] { return textOf(*view, "h1") == "Not this"; }, 1000));
    // A note of this one changed: read again.
    evaluate(*view, "window.orvanHost.event(9, 'node.updated', {canvas_id: '" + QString(kKnown) + "'})");
    // The answer is the same as in the step before, so what makes the difference is that this
    // event names the shown canvas.
    EXPECT_TRUE(testing::waitForWeb([&] { return textOf(*view, "h1") == "Not this"; }, 15000));
}

}  // namespace
}  // namespace orvan
