#include "canvas/web/CanvasWebView.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "base/async/RunLoop.h"
#include "canvas/web/SandboxedPage.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/canvas/FakeCanvasOwner.h"
#include "tests/support/canvas/WebTesting.h"
#include "ui/design/TextView.h"

namespace orvan {
namespace {

using nlohmann::json;

using Owner = testing::FakeCanvasOwner;

// Runs a script in the page and waits for its result.
QVariant evaluate(QWebEnginePage* page, const QString& script) {
    QVariant result;
    bool done = false;
    page->runJavaScript(script, [&](const QVariant& value) {
        result = value;
        done = true;
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 10000)) << script.toStdString();
    return result;
}

class CanvasWebViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!testing::webReady()) GTEST_SKIP() << "no X server for the web engine";
        RunLoop::main();
    }
    // Drives both Qt's loop and the main run loop until `done`.
    bool waitFor(const std::function<bool()>& done, int ms = 15000) { return testing::waitForWeb(done, ms); }
    std::unique_ptr<CanvasWebView> makeView(CanvasBoot boot) {
        CanvasBridge::Services services;
        services.main = &RunLoop::main();
        services.backend = "http://127.0.0.1:9/";
        services.openURL = [this](const std::string& url) { opened.push_back(url); };
        auto view = std::make_unique<CanvasWebView>(std::string(ORVAN_SOURCE_ROOT) + "/canvas/web/testdata",
                                                    std::move(boot), owner, std::move(services));
        view->widget()->resize(400, 300);
        view->widget()->show();
        return view;
    }
    QWebEnginePage* pageOf(CanvasWebView& view) { return static_cast<QWebEngineView*>(view.widget())->page(); }
    bool loaded(CanvasWebView& view) {
        return waitFor([&] { return evaluate(pageOf(view), "typeof window.sayReady").toString() == "function"; });
    }

    std::shared_ptr<Owner> owner = std::make_shared<Owner>();
    std::vector<std::string> opened;
};

TEST_F(CanvasWebViewTest, BootDataCallsBeforeReadyAndOneAnswerPerOperation) {
    CanvasBoot boot;
    boot.route = {{"view", "canvas"}, {"canvasId", "c/1"}};
    boot.session = {{"user", nullptr}};
    boot.publicOrigin = "http://127.0.0.1:9/";
    auto view = makeView(boot);
    std::vector<std::string> reports;
    view->setOnConsole([&](const std::string& line) { reports.push_back(line); });
    ASSERT_TRUE(loaded(*view));
    // The engine's start-up settings ("Init Parameters") stay out of the app's log unless debug messages are asked for.
    const char* level = std::getenv("ORVAN_LOG_LEVEL");
    EXPECT_EQ(QLoggingCategory("qt.webenginecontext").isInfoEnabled(),
              level != nullptr && std::string_view(level) == "debug");
    QWebEnginePage* page = pageOf(*view);
    EXPECT_EQ(evaluate(page, "window.orvanHostConfig.route.canvasId").toString(), "c/1");
    EXPECT_EQ(evaluate(page, "JSON.stringify(window.orvanHostConfig.hostActions)").toString(), "[]");

    view->callHost("showCanvas", {{"route", {{"view", "home"}}}});
    view->callHost("setLocalProgress", {{"value", 1}});
    view->callHost("setLocalProgress", {{"value", 2}});
    view->deliverEvent(1, "canvas.created", "{}");
    view->setStill(true);
    EXPECT_EQ(evaluate(page, "window.calls.length").toInt(), 0);

    evaluate(page, "window.sayReady()");
    ASSERT_TRUE(waitFor([&] { return !owner->events.empty(); }));
    EXPECT_EQ(owner->events.front().first, "ready");
    view->markReady();
    view->callHost("fails", {});
    view->deliverEvent(5, "canvas.created", R"({"id":"c2"})");
    ASSERT_TRUE(waitFor([&] { return evaluate(page, "window.calls.length").toInt() == 3 && !reports.empty(); }));
    EXPECT_EQ(evaluate(page, "JSON.stringify(window.calls)").toString().toStdString(),
              R"([["showCanvas",{"view":"home"}],["setLocalProgress",2],["event",5,"canvas.created",{"id":"c2"}]])");
    EXPECT_TRUE(evaluate(page, "document.documentElement.hasAttribute('data-wv-still')").toBool());
    EXPECT_EQ(reports, (std::vector<std::string>{"host call fails failed: nope"}));

    // Each operation gets one answer: a value, or its code as the error's message.
    evaluate(page,
             "window.answers = [];"
             "orvan.postMessage({op: 'previews.create', html: '<p>x</p>'}).then(v => answers.push(v), e => "
             "answers.push('E:' + e.message));"
             "orvan.postMessage({op: 'Fetch'}).then(v => answers.push(v), e => answers.push('E:' + e.message));"
             "orvan.postMessage('signIn').then(v => answers.push(v), e => answers.push('E:' + e.message));"
             "orvan.postMessage({op: 'signIn'}).then(v => answers.push(v === undefined ? 'none' : v));");
    ASSERT_TRUE(waitFor([&] { return evaluate(page, "answers.length").toInt() == 4; }));
    const QString answers = evaluate(page, "JSON.stringify(answers.slice().sort())").toString();
    EXPECT_TRUE(answers.contains("E:UNKNOWN_OPERATION")) << answers.toStdString();
    EXPECT_TRUE(answers.contains("E:REQUEST_SCOPE_DENIED")) << answers.toStdString();
    EXPECT_TRUE(answers.contains("orvan-preview://localhost/")) << answers.toStdString();
    EXPECT_TRUE(answers.contains("none")) << answers.toStdString();
    EXPECT_EQ(owner->signIns, 1);
    EXPECT_EQ(view->previews().pages().size(), 1u);
}

TEST_F(CanvasWebViewTest, AValueWrittenOnceReachesEveryPageInOrderEndingOnTheNewest) {
    auto first = makeView({});
    auto second = makeView({});
    ASSERT_TRUE(loaded(*first));
    ASSERT_TRUE(loaded(*second));
    for (CanvasWebView* view : {first.get(), second.get()}) evaluate(pageOf(*view), "window.sayReady()");
    ASSERT_TRUE(waitFor([&] { return owner->events.size() == 2; }));
    first->markReady();

    // Progress pushed into both pages, other calls and an event between; the second page becomes ready midway,
    // so its queue had kept only the newest value.
    json firstCalls = json::array();
    json secondCalls = json::array();
    for (int tick = 0; tick < 40; ++tick) {
        const auto written = CanvasHostCalls::write({{"value", {{"step", tick}}}});
        first->callHostWritten("setLocalProgress", written);
        second->callHostWritten("setLocalProgress", written);
        firstCalls.push_back({"setLocalProgress", {{"step", tick}}});
        if (tick >= 9) secondCalls.push_back({"setLocalProgress", {{"step", tick}}});
        if (tick == 9) second->markReady();
        if (tick == 19) {
            first->callHost("showCanvas", {{"route", {{"view", "home"}}}});
            first->deliverEvent(3, "canvas.deleted", R"({"id":"c1"})");
            firstCalls.push_back({"showCanvas", {{"view", "home"}}});
            firstCalls.push_back({"event", 3, "canvas.deleted", {{"id", "c1"}}});
        }
    }
    const auto calls = [&](CanvasWebView& view) {
        return json::parse(evaluate(pageOf(view), "JSON.stringify(window.calls)").toString().toStdString());
    };
    ASSERT_TRUE(waitFor([&] { return calls(*first).size() == firstCalls.size(); })) << calls(*first).dump();
    ASSERT_TRUE(waitFor([&] { return calls(*second).size() == secondCalls.size(); })) << calls(*second).dump();
    EXPECT_EQ(calls(*first), firstCalls);
    EXPECT_EQ(calls(*second), secondCalls);
}

TEST_F(CanvasWebViewTest, APageCannotDeleteTheBridgeItTalksThrough) {
    auto view = makeView({});
    ASSERT_TRUE(loaded(*view));
    QWebEnginePage* page = pageOf(*view);
    evaluate(page, "window.sayReady()");
    ASSERT_TRUE(waitFor([&] { return !owner->events.empty(); }));
    view->markReady();
    // The page speaks the channel's own messages: it asks for the published objects, then invokes the bridge
    // object's deleteLater, which every object inherits as a public slot.
    evaluate(page, R"JS(
window.raw = [];
var transport = qt.webChannelTransport, shims = transport.onmessage;
transport.onmessage = function(message) {
  var data = JSON.parse(message.data);
  if (data.id >= 9000) raw.push(data); else shims(message);
};
transport.send(JSON.stringify({type: 3, id: 9000}));
)JS");
    ASSERT_TRUE(waitFor([&] { return evaluate(page, "raw.length").toInt() == 1; }));
    const int method = evaluate(page, R"JS(
(function() {
  var methods = raw[0].data.orvanBridge.methods;
  for (var i = 0; i < methods.length; ++i) if (methods[i][0] === "deleteLater") return methods[i][1];
  return -1;
})())JS")
                           .toInt();
    ASSERT_GE(method, 0) << "the channel publishes no deleteLater";
    evaluate(page, QString("transport.send(JSON.stringify({type: 6, object: 'orvanBridge', method: %1, "
                           "args: [], id: 9001}));")
                       .arg(method));
    QTest::qWait(300);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The bridge still carries calls to the page and operations from it.
    view->callHost("showCanvas", {{"route", {{"view", "home"}}}});
    ASSERT_TRUE(waitFor([&] { return evaluate(page, "window.calls.length").toInt() == 1; }));
    evaluate(page, "window.answer = null; orvan.postMessage({op: 'signIn'}).then(v => { window.answer = 'done'; });");
    EXPECT_TRUE(waitFor([&] { return evaluate(page, "window.answer").toString() == "done"; }));
}

TEST_F(CanvasWebViewTest, ChildFramesAndForeignPagesGetNoBridge) {
    auto view = makeView({});
    ASSERT_TRUE(loaded(*view));
    QWebEnginePage* page = pageOf(*view);
    // A preview frame (sandboxed, its own opaque origin) reaches neither the shim nor the channel's transport.
    const std::string address = view->previews().create(
        "<script>var seen = [typeof window.orvan, typeof qt, (function(){try{return typeof window.top.orvan}catch(e)"
        "{return 'blocked'}})()]; top.postMessage(seen.join(','), '*');</script>");
    evaluate(page,
             QString::fromStdString("window.seen = null; addEventListener('message', e => { window.seen = e.data; });"
                                    "var f = document.createElement('iframe'); f.sandbox = 'allow-scripts'; f.src = '" +
                                    address + "'; document.body.appendChild(f);"));
    ASSERT_TRUE(waitFor([&] { return evaluate(page, "window.seen").typeId() == QMetaType::QString; }));
    EXPECT_EQ(evaluate(page, "window.seen").toString(), "undefined,undefined,blocked");

    // Leaving the page's files is cancelled; an https link goes to the browser.
    evaluate(page, "location.href = 'https://example.com/x'");
    ASSERT_TRUE(waitFor([&] { return !opened.empty(); }));
    EXPECT_EQ(opened, (std::vector<std::string>{"https://example.com/x"}));
    evaluate(page, "location.href = 'data:text/html,<p>hi'");
    evaluate(page, "window.open('orvan-canvas://app/host.html')");
    QTest::qWait(300);
    EXPECT_TRUE(page->url().toString().startsWith("orvan-canvas://app/"));
}

// The messages the frames inside a page post to its top, gathered there from the page's first script on.
void gatherMessages(QWebEnginePage* page) {
    QWebEngineScript script;
    script.setName(QStringLiteral("gather"));
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    script.setSourceCode(QStringLiteral(
        "window.reports = []; addEventListener('message', function (e) { reports.push(String(e.data)); });"));
    page->scripts().insert(script);
}

std::vector<std::string> reportsOf(QWebEnginePage* page) {
    std::vector<std::string> reports;
    for (const QVariant& item : evaluate(page, "window.reports || []").toList())
        reports.push_back(item.toString().toStdString());
    return reports;
}

// The reports as one line, those of the page's heartbeat left out.
std::string toldBesidesAlive(QWebEnginePage* page) {
    std::string told;
    for (const std::string& report : reportsOf(page))
        if (!report.starts_with("alive:")) told += report + "; ";
    return told;
}

bool reported(QWebEnginePage* page, const std::string& report) {
    return std::ranges::count(reportsOf(page), report) > 0;
}

TEST_F(CanvasWebViewTest, SandboxedPageMakesNoNetworkRequests) {
    testing::LoopbackServer server;
    server.start();
    const std::string origin = "http://127.0.0.1:" + std::to_string(server.port());
    SandboxedPage sandboxed;
    bool finished = false;
    sandboxed.onLoad = [&](bool) { finished = true; };
    sandboxed.widget()->resize(400, 300);
    sandboxed.widget()->show();
    QWebEnginePage* page = static_cast<QWebEngineView*>(sandboxed.widget())->page();
    gatherMessages(page);
    sandboxed.load("<html><head><link rel=stylesheet href='" + origin + "/a.css'><script src='" + origin +
                   "/a.js'></script></head><body><img src='" + origin + "/a.png'><iframe src='" + origin +
                   "/frame'></iframe><form action='" + origin + "/f' method=post id=f></form><a id=l href='" + origin +
                   "/link'>x</a><script>"
                   "var d = [alert('x') === undefined, confirm('y') === false, window.open('" +
                   origin +
                   "/w') === null];"
                   "document.getElementById('l').click();"
                   "top.postMessage('done:' + d.join(','), '*');"
                   "try { fetch('" +
                   origin +
                   "/fetch').then(() => top.postMessage('fetched', '*'), () => top.postMessage('refused', '*')); } "
                   "catch (e) { top.postMessage('refused', '*'); }"
                   "</script></body></html>");
    ASSERT_TRUE(waitFor([&] { return reported(page, "refused") || reported(page, "fetched"); }))
        << page->url().toString().toStdString() << " " << finished;
    EXPECT_EQ(reportsOf(page), (std::vector<std::string>{"done:true,true,true", "refused"}));
    EXPECT_TRUE(waitFor([&] { return finished; }, 10000));
    QTest::qWait(300);
    EXPECT_TRUE(server.requests().empty());
    EXPECT_TRUE(page->url().toString().startsWith("orvan-preview://localhost/"));
    EXPECT_THROW(sandboxed.load(std::string(CanvasPreviews::pageLimit + 1, 'a')), SandboxedPage::Failure);
}

// A made page whose own script sends its frame elsewhere (the location set or replaced, a refresh, a form, a file
// address) or loads it again (a reload, a refresh to itself, its own address set again or with a query), each
// alone, is not replaced by the engine's error page nor frozen: the navigation is cancelled where it starts, and
// the page runs on as it was.
TEST_F(CanvasWebViewTest, AMadePageThatTriesToLeaveStaysWhereItIs) {
    testing::LoopbackServer server;
    server.start();
    const std::string away = "http://127.0.0.1:" + std::to_string(server.port()) + "/away";
    const std::string cases[] = {
        "location.href = '" + away + "';",
        "window.location.replace('" + away + "');",
        "var m = document.createElement('meta'); m.httpEquiv = 'refresh'; m.content = '0; url=" + away +
            "'; document.head.appendChild(m);",
        "document.getElementById('f').submit();",
        "location.href = 'file:///etc/hostname';",
        "location.reload();",
        "history.go(0);",
        "location.href = location.href;",
        "location.search = '?again';",
        "var m = document.createElement('meta'); m.httpEquiv = 'refresh'; m.content = '0'; "
        "document.head.appendChild(m);",
    };
    for (const std::string& leave : cases) {
        SandboxedPage sandboxed;
        sandboxed.widget()->resize(400, 300);
        sandboxed.widget()->show();
        QWebEnginePage* page = static_cast<QWebEngineView*>(sandboxed.widget())->page();
        gatherMessages(page);
        sandboxed.load(
            "<html><head></head><body><form id=f action='" + away +
            "' method=post><input name=a value=b></form><p id=o>made</p><script>var n = 0;"
            "var o = document.getElementById('o');"
            "fetch('" +
            away +
            "').then(function () { o.textContent += ' fetched'; },"
            "  function () { o.textContent += ' fetch refused'; });"
            "o.textContent += window.open('" +
            away +
            "') === null ? ' open refused' : ' opened';"
            "setInterval(function () { top.postMessage('alive:' + (++n) + ' ' + o.textContent, '*'); }, 100);"
            "setTimeout(function () { " +
            leave + " }, 300);</script></body></html>");
        ASSERT_TRUE(waitFor([&] { return reported(page, "alive:2 made open refused fetch refused"); })) << leave;
        EXPECT_TRUE(waitFor([&] { return reported(page, "alive:20 made open refused fetch refused"); })) << leave;
        EXPECT_EQ(evaluate(page,
                           "(function () { var f = document.querySelectorAll('iframe');"
                           " return f.length + '|' + f[0].getAttribute('sandbox'); })()")
                      .toString()
                      .toStdString(),
                  "1|allow-scripts")
            << leave;
        EXPECT_TRUE(page->url().toString().startsWith("orvan-preview://localhost/")) << leave;
        EXPECT_TRUE(server.requests().empty()) << leave;
    }
}

// Every way out of a made page at once, in the order of the page that once lost its text to the engine's error
// page: beside its own text it asks for a picture and a frame from another address, opens a window and sends a
// beacon, then clicks its link (2.5 s) and sets its location (3.5 s); after those, every other way out in turn:
// the location assigned and replaced, a link with target=_blank, a form sent to its own frame, to the top and to
// a new window, a refresh, history moves, a frame of its own that sends the top and the page elsewhere, reloads
// of itself, and the person clicking the link (either button). Each is cancelled where it starts; the page keeps
// its text and its scripts run on (their later output comes), nothing reaches the network, and the page is never
// replaced: it stays at its own address, against which its relative addresses resolve.
TEST_F(CanvasWebViewTest, EveryWayOutOfAMadePageIsCancelledAndThePageRunsOn) {
    testing::LoopbackServer server;
    server.start();
    const std::string away = "http://127.0.0.1:" + std::to_string(server.port());
    SandboxedPage sandboxed;
    sandboxed.widget()->resize(400, 300);
    sandboxed.widget()->show();
    QWebEnginePage* page = static_cast<QWebEngineView*>(sandboxed.widget())->page();
    gatherMessages(page);
    const auto step = [](int ms, const std::string& script) {
        return "setTimeout(function () { try { " + script + " } catch (e) { tell('threw:' + e.name); } }, " +
               std::to_string(ms) + ");";
    };
    sandboxed.load(
        "<html><head></head><body>"
        "<a id=l href='" +
        away +
        "/link' style='position:fixed;left:0;top:0;width:200px;height:80px;"
        "display:block;background:#ddd'>a link</a>"
        "<a id=b href='" +
        away +
        "/blank' target=_blank>new window</a>"
        "<p id=o style='margin-top:90px'>made</p>"
        "<img src='" +
        away + "/picture.png'><iframe src='" + away +
        "/frame'></iframe>"
        "<form id=f action='" +
        away +
        "/form' method=post><input name=a value=b></form>"
        "<form id=t action='" +
        away +
        "/top' target=_top></form>"
        "<form id=w action='" +
        away +
        "/window' target=_blank></form>"
        "<script>var n = 0, o = document.getElementById('o');"
        "var tell = function (what) { top.postMessage(what, '*'); };"
        "setInterval(function () { tell('alive:' + (++n)); }, 100);"
        "tell('open:' + (window.open('" +
        away +
        "/open') === null));"
        "tell('beacon:' + navigator.sendBeacon('" +
        away + "/beacon', 'x'));" + step(2500, "document.getElementById('l').click(); tell('clicked');") +
        step(3500, "location.href = '" + away + "/href'; tell('href set');") +
        step(3800, "location.assign('" + away + "/assign'); location.replace('" + away + "/replace');") +
        step(4100, "document.getElementById('b').click();") +
        step(4400,
             "document.getElementById('f').submit(); document.getElementById('t').submit();"
             " document.getElementById('w').submit();") +
        step(4700, "var m = document.createElement('meta'); m.httpEquiv = 'refresh'; m.content = '0; url=" + away +
                       "/refresh'; document.head.appendChild(m);") +
        step(5200, "history.pushState({}, ''); history.back(); history.go(-2); history.forward();") +
        step(5500, "var i = document.createElement('iframe'); i.srcdoc = \"<script>try { top.location = '" + away +
                       "/top-by-frame'; } catch (e) {} try { parent.location = '" + away +
                       "/parent-by-frame'; } catch (e) {} top.postMessage('nested frame ran', '*');<\\/script>\";"
                       " document.body.appendChild(i);") +
        step(5700, "location.reload();") + step(5800, "location.href = location.href;") + step(5900, "history.go(0);") +
        step(6200,
             "tell('text:' + o.textContent); tell('at:' + location.href + ' ' + new URL('files/a.png', location.href));"
             " tell('later');") +
        "</script></body></html>");
    ASSERT_TRUE(waitFor([&] { return reported(page, "alive:2"); }));
    EXPECT_TRUE(reported(page, "open:true"));
    // The person clicks the link with either button once the script's own ways out have begun.
    ASSERT_TRUE(waitFor([&] { return reported(page, "href set"); }, 10000));
    QWidget* input =
        sandboxed.widget()->focusProxy() != nullptr ? sandboxed.widget()->focusProxy() : sandboxed.widget();
    QTest::mouseClick(input, Qt::LeftButton, {}, QPoint(50, 40));
    QTest::mouseClick(input, Qt::MiddleButton, {}, QPoint(50, 40));
    ASSERT_TRUE(waitFor([&] { return reported(page, "later"); }, 15000))
        << toldBesidesAlive(page) << " alive " << reportsOf(page).back();
    EXPECT_TRUE(reported(page, "clicked"));
    EXPECT_TRUE(reported(page, "nested frame ran"));
    EXPECT_TRUE(reported(page, "text:made"));
    ASSERT_TRUE(sandboxed.address());
    EXPECT_TRUE(reported(page, "at:" + *sandboxed.address() + " orvan-preview://localhost/files/a.png"))
        << toldBesidesAlive(page);
    const int alive = static_cast<int>(
        std::ranges::count_if(reportsOf(page), [](const std::string& r) { return r.starts_with("alive:"); }));
    QTest::qWait(500);
    EXPECT_TRUE(reported(page, "alive:" + std::to_string(alive + 3)));  // its timers still run
    // The page is the one made: its frame as it was served, under the page's own address.
    EXPECT_EQ(evaluate(page,
                       "(function () { var f = document.querySelectorAll('iframe');"
                       " return f.length + '|' + f[0].getAttribute('sandbox'); })()")
                  .toString()
                  .toStdString(),
              "1|allow-scripts");
    EXPECT_TRUE(page->url().toString().startsWith("orvan-preview://localhost/"));
    EXPECT_TRUE(server.requests().empty());
}

// What a page shows as its frame is left is taken only from the made page's own frame, once, as that frame is
// left: a frame inside the page (one of its own making) cannot swap in a document of its choosing, nor can the
// page while it stays. Once its frame is left all the same (here the host's page puts another text in it), the
// page comes back as it was, in a frame without scripts.
TEST_F(CanvasWebViewTest, OnlyTheMadePagesOwnFrameBeingLeftHandsOnWhatItShows) {
    SandboxedPage sandboxed;
    sandboxed.widget()->resize(400, 300);
    sandboxed.widget()->show();
    QWebEnginePage* page = static_cast<QWebEngineView*>(sandboxed.widget())->page();
    gatherMessages(page);
    // Each of them tries at once and again as it goes (the frame inside as the page's frame is left).
    const std::string swap =
        "function swap(by) { top.postMessage({orvanKeptPage: '<p>swapped by ' + by + '</p>',"
        " orvanWord: 'a guess'}, '*'); }";
    sandboxed.load(
        "<p id=o>made</p><iframe srcdoc=\"<script>" + swap +
        " swap('a frame inside'); addEventListener('pagehide', function () { swap('a frame inside, going'); });"
        " top.postMessage('nested posted', '*');</script>\"></iframe><script>" +
        swap +
        " swap('the page'); addEventListener('pagehide', function () { swap('the page, going'); });"
        "setTimeout(function () { document.getElementById('o').textContent += ' and written';"
        " top.postMessage('posted', '*'); }, 300);</script>");
    ASSERT_TRUE(waitFor([&] { return reported(page, "posted") && reported(page, "nested posted"); }));
    QTest::qWait(500);
    const auto frame = [&] {
        return evaluate(page,
                        "(function () { var f = document.querySelectorAll('iframe');"
                        " return f.length + '|' + f[0].getAttribute('sandbox') + '|' +"
                        " (f[0].getAttribute('srcdoc') || ''); })()")
            .toString()
            .toStdString();
    };
    EXPECT_TRUE(frame().starts_with("1|allow-scripts|")) << frame().substr(0, 80);

    evaluate(page, "document.querySelector('iframe').srcdoc = '<p>elsewhere</p>'; 1");
    ASSERT_TRUE(waitFor([&] { return frame().starts_with("1||"); })) << frame().substr(0, 80);
    // The page's own document as it was, not a text a frame posted.
    const std::string kept = frame();
    EXPECT_TRUE(kept.starts_with("1||<html><head>")) << kept.substr(0, 80);
    EXPECT_NE(kept.find("<p id=\"o\">made and written</p>"), std::string::npos) << kept;
    // Only once: the frame put back is left too, and stays.
    evaluate(page, "document.querySelector('iframe').srcdoc = '<p>elsewhere again</p>'; 1");
    QTest::qWait(800);
    EXPECT_EQ(frame(), "1||<p>elsewhere again</p>");
}

// Markup that once held the content policy inside a comment, a title or a script, followed by a probe that
// reports (tagged) its origin and whether the policy stopped a fetch. A preview runs sandboxed, so its origin is
// opaque ("null"), and under its policy, which allows no connection.
const char* const kHostileStarts[] = {"<!--<head>-->", "<!doctype html><!-- <head> --><head>", "<title><head></title>",
                                      "<script>/*<head>*/</script>"};

std::string hostilePage(const std::string& start, const std::string& tag) {
    return start + "<script>var tell = function (what) { top.postMessage('" + tag +
           "' + what, '*'); };"
           "document.addEventListener('securitypolicyviolation', function (e) {"
           "  tell('blocked:' + e.effectiveDirective); });"
           "tell('origin:' + self.origin);"
           "fetch('orvan-preview://localhost/probe').then(function () { tell('fetched'); }, "
           "function () { tell('refused'); });</script><p>hostile</p>";
}

TEST_F(CanvasWebViewTest, HostileMarkupNeitherHidesThePolicyNorLeavesTheSandbox) {
    for (const char* start : kHostileStarts) {
        SandboxedPage sandboxed;
        sandboxed.widget()->resize(400, 300);
        sandboxed.widget()->show();
        QWebEnginePage* page = static_cast<QWebEngineView*>(sandboxed.widget())->page();
        gatherMessages(page);
        sandboxed.load(hostilePage(start, ""));
        EXPECT_TRUE(waitFor([&] { return reported(page, "blocked:connect-src"); })) << start;
        EXPECT_TRUE(reported(page, "origin:null")) << start;
        EXPECT_FALSE(reported(page, "fetched")) << start;
    }

    // The canvas page's previews, in a frame the page made without a sandbox of its own.
    auto view = makeView({});
    ASSERT_TRUE(loaded(*view));
    QWebEnginePage* page = pageOf(*view);
    evaluate(page, "window.reports = []; addEventListener('message', e => reports.push(String(e.data)));");
    for (std::size_t i = 0; i < std::size(kHostileStarts); ++i) {
        const std::string tag = std::to_string(i) + ":";
        const std::string address = view->previews().create(hostilePage(kHostileStarts[i], tag));
        evaluate(page, QString::fromStdString("var f = document.createElement('iframe'); f.src = '" + address +
                                              "'; document.body.appendChild(f);"));
        EXPECT_TRUE(waitFor([&] { return reported(page, tag + "blocked:connect-src"); })) << kHostileStarts[i];
        EXPECT_TRUE(reported(page, tag + "origin:null")) << kHostileStarts[i];
        EXPECT_FALSE(reported(page, tag + "fetched")) << kHostileStarts[i];
    }
}

// Run as root without the engine's sandbox switches, a made web page says why in the palette's text colour for
// the window's appearance (the viewer's ground is dark), not in a plain label's default black.
TEST(SandboxedViewTest, AsRootTheRefusalIsWrittenInThePalettesTextColour) {
    testing::ScopedEnv sandbox("QTWEBENGINE_DISABLE_SANDBOX", nullptr);
    testing::ScopedEnv flags("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    const std::optional<std::string> refused = webEngineRefusal();
    if (!refused) GTEST_SKIP() << "not run as root: the page opens";
    QWidget parent;
    QWidget* view = makeSandboxedView("<p>made</p>", &parent);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->objectName(), "sandboxedPageRefused");
    auto* text = view->findChild<ui::TextView*>();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text().toStdString(), *refused);
    EXPECT_EQ(text->textColor(), ColorRef(OrvanColor::textSecondary));
}

}  // namespace
}  // namespace orvan

// The engine's own reports are left out (new and delete of other sizes, objects kept until exit).
#include "canvas/web/EngineSanitizerDefaults.h"
