/*
 * Checks the parts of the canvas bridge that need no web view: the queue of page calls, the boot
 * script, the navigation and load rules, download names and saved routes. A `Page` records what
 * CanvasHostCalls sends, so a test drives `calls` and then compares the recorded texts. The
 * expected values are exact JSON texts, because that text is what goes out to the page. The rule
 * tests call free functions and share no state.
 */
#include "canvas/bridge/CanvasHostCalls.h"

#include <gtest/gtest.h>

#include "canvas/bridge/CanvasBoot.h"
#include "canvas/bridge/CanvasRules.h"

namespace orvan {
namespace {

using nlohmann::json;

// Records one page's traffic. Both callbacks capture `this`, so a copied or moved Page would still
// write into the old object. `calls` comes last, so the vectors it fills are built before it and
// outlive it.
struct Page {
    std::vector<std::pair<std::string, std::string>> sent;  // function, arguments
    // The shared pointers as they arrived, so that a test can tell a shared text from an equal
    // copy.
    std::vector<CanvasHostCalls::Written> texts;
    std::vector<std::string> scripts;
    CanvasHostCalls calls{[this](const std::string& function, const CanvasHostCalls::Written& arguments) {
                              sent.emplace_back(function, *arguments);
                              texts.push_back(arguments);
                          },
                          [this](const std::string& script) { scripts.push_back(script); }};
};

using Sent = std::vector<std::pair<std::string, std::string>>;

TEST(CanvasHostCallsTest, QueuesUntilReadyThenReplaysInOrderBeforeStill) {
    Page page;
    page.calls.call("showCanvas", {{"route", {{"view", "home"}}}});
    // Takes the second place in the queue. The later value 2 replaces it there, which is why "[2]"
    // goes out before showReader.
    page.calls.call("setLocalProgress", {{"value", 1}});
    page.calls.call("showReader", {{"slug", "a"}, {"open", nullptr}});
    page.calls.call("setLocalProgress", {{"value", 2}});
    page.calls.call("setFolderStates", {{"states", json::array()}});
    // Before ready this stores the flag alone; the script runs once, after the replay.
    page.calls.setStill(true);
    page.calls.deliverEvent(7, "canvas.created", "{}");  // dropped before ready
    EXPECT_TRUE(page.sent.empty());
    EXPECT_TRUE(page.scripts.empty());
    // Five calls were made and one was merged, which leaves four. The still flag and the event do
    // not enter the queue.
    ASSERT_EQ(page.calls.pending().size(), 4u);  // the second progress took the first one's place

    page.calls.markReady();
    // Argument names do not reach the page, just the values by position. A null holds its place,
    // and an empty array as the one argument gives "[[]]".
    EXPECT_EQ(page.sent, (Sent{{"showCanvas", R"([{"view":"home"}])"},
                               {"setLocalProgress", "[2]"},
                               {"showReader", R"(["a",null])"},
                               {"setFolderStates", "[[]]"}}));
    EXPECT_EQ(page.scripts, (std::vector<std::string>{CanvasHostCalls::stillScript(true)}));

    page.calls.setStill(true);  // unchanged: nothing
    page.calls.setStill(false);
    EXPECT_EQ(page.scripts.back(), CanvasHostCalls::stillScript(false));
    // The data text goes out as parsed JSON in the third position, not as a quoted string.
    page.calls.deliverEvent(8, "canvas.created", R"({"id":"c/1"})");
    page.calls.deliverEvent(9, "canvas.created", "{not json");  // dropped: the page could not read it
    // Event data nested past the JSON reader's limit is dropped too, before it is copied into the call.
    page.calls.deliverEvent(10, "canvas.created",
                            R"({"id":)" + std::string(150'000, '[') + std::string(150'000, ']') + "}");
    // The last entry is still the event with cursor 8, and five is the four replayed calls plus
    // that event, so neither of the later two left a trace.
    EXPECT_EQ(page.sent.back(), (std::pair<std::string, std::string>{"event", R"([8,"canvas.created",{"id":"c/1"}])"}));
    EXPECT_EQ(page.sent.size(), 5u);

    std::vector<std::string> reports;
    page.calls.onConsole = [&](const std::string& line) { reports.push_back(line); };
    page.calls.failed("setAppearance", "boom");
    EXPECT_EQ(reports, (std::vector<std::string>{"host call setAppearance failed: boom"}));
}

// Compares pointers as well as texts: a progress value must be written once and then shared by a
// page that is ready and one that still waits.
TEST(CanvasHostCallsTest, ArgumentsAreWrittenOnceForEveryPage) {
    // A name given twice takes its later value, in the place of its first.
    EXPECT_EQ(*CanvasHostCalls::write({{"a", 1}, {"b", 2}, {"a", 3}}), "[3,2]");
    // The byte ff is not valid UTF-8, so it becomes U+FFFD, the three bytes ef bf bd, instead of
    // making the writer throw.
    EXPECT_EQ(*CanvasHostCalls::write({{"t", std::string("a\xff")}}), "[\"a\xef\xbf\xbd\"]");

    // One written value reaches every page as it is, whether the page is ready or still queues; a queued page
    // keeps only the newest, so no page gets an older value after a newer one.
    Page ready, waiting;
    // Nothing is queued yet, so this just opens the page; its later calls go straight through.
    ready.calls.markReady();
    std::vector<CanvasHostCalls::Written> values;
    for (int tick = 0; tick < 3; ++tick) {
        values.push_back(CanvasHostCalls::write({{"value", {{"step", tick}}}}));
        for (Page* page : {&ready, &waiting}) page->calls.callWritten("setLocalProgress", values.back());
        // Queued after the first progress. Ticks 1 and 2 then replace that progress in place, so
        // the waiting queue stays two calls long.
        if (tick == 0) waiting.calls.call("showCanvas", {{"route", nullptr}});
    }
    // Shared pointers compare by address, so this holds just when the ready page got the very same
    // texts, in order.
    EXPECT_EQ(ready.texts, values);
    waiting.calls.markReady();
    ASSERT_EQ(waiting.texts.size(), 2u);
    EXPECT_EQ(waiting.texts[0], values.back());  // in the place of its first call, before the route
    EXPECT_EQ(waiting.sent[1].first, "showCanvas");
    EXPECT_EQ(ready.texts.front().get(), values.front().get());  // not copied
}

// The values cover empty containers, null, the largest unsigned 64-bit number, fractions, a long
// plain string, escapes, control characters, multi-byte text and broken UTF-8 in both a key and a
// value.
TEST(CanvasHostCallsTest, WrittenTextIsWhatTheJSONWriterWrites) {
    // Plain strings are copied whole; everything else must come out as the writer itself writes it.
    const json values[] = {
        json::object(),
        json::array(),
        nullptr,
        json{{"b", 1},
             {"a", {true, false, nullptr}},
             {"c", -2.5},
             {"d", 0.1},
             {"e", 1e300},
             {"f", 18446744073709551615u}},
        json{{"plain", std::string(3000, 'x')}, {"quote\"key", "a\"b\\c"}},
        json{{"lines", "one\ntwo\tthree\x01"},
             {"accents", "caf\xc3\xa9 \xe2\x80\x94 \xf0\x9f\x99\x82"},
             {"del", "\x7f"}},
        json{{"broken", std::string("a\xff\xc3(b")}, {std::string("k\xfe"), 1}},
        json{{"runs", {{{"job_id", "j/1"}, {"text", "</script>"}}}}},
    };
    // The expected text is the library's own compact dump with non-ASCII kept and broken bytes
    // replaced, wrapped in brackets. The failure message escapes non-ASCII instead, so that it
    // prints anywhere.
    for (const json& value : values)
        EXPECT_EQ(*CanvasHostCalls::writeOne(value),
                  "[" + value.dump(-1, ' ', false, json::error_handler_t::replace) + "]")
            << value.dump(-1, ' ', true, json::error_handler_t::replace);
}

// Optional members are left out of the object until they are set, while a reader without an open
// item still writes "open" as null.
TEST(CanvasBootTest, ObjectAndScript) {
    CanvasBoot boot;
    boot.route = {{"view", "canvas"}, {"canvasId", "a/b"}};
    boot.publicOrigin = "http://127.0.0.1:8090/";
    json object = boot.object();
    EXPECT_EQ(object["hostActions"], json::array());
    EXPECT_FALSE(object.contains("deviceId"));
    EXPECT_FALSE(object.contains("reader"));
    boot.deviceID = "d1";
    boot.reader = CanvasReader{"slug", std::nullopt};
    // The object is built from the fields at the time of the call, so it has to be asked for again
    // after they change.
    object = boot.object();
    EXPECT_EQ(object["deviceId"], "d1");
    EXPECT_EQ(object["reader"], (json{{"slug", "slug"}, {"open", nullptr}}));
    const std::string script = boot.script();
    // The protocol test at the front keeps the configuration from being set in a document of
    // another scheme.
    EXPECT_TRUE(script.starts_with("if (location.protocol === \"orvan-canvas:\") { window.orvanHostConfig = {"));
    EXPECT_NE(script.find(R"("canvasId":"a/b")"), std::string::npos);  // slashes stay unescaped
    // An empty array comes out as "null", whereas an object is written in full with broken bytes
    // replaced.
    EXPECT_EQ(canvasJSONText(json::array()), "null");
    EXPECT_EQ(canvasJSONText(json{{"t", std::string("a\xff")}}), "{\"t\":\"a\xef\xbf\xbd\"}");
}

TEST(CanvasRulesTest, Navigation) {
    EXPECT_EQ(canvasNavigation("orvan-canvas://app/host.html", true), CanvasNavigation::allow);
    EXPECT_EQ(canvasNavigation("https://example.com/", true), CanvasNavigation::openInBrowser);
    // Plain http, another host of the canvas scheme, a file, a preview and an https address with a
    // user and password are all cancelled in the main frame.
    for (const char* url : {"http://example.com/", "orvan-canvas://other/", "file:///etc/passwd",
                            "orvan-preview://localhost/x", "https://u:p@example.com/"})
        EXPECT_EQ(canvasNavigation(url, true), CanvasNavigation::cancel) << url;
    EXPECT_EQ(canvasNavigation("orvan-preview://localhost/x", false), CanvasNavigation::allow);
}

TEST(CanvasRulesTest, MadeFilesLoadOnlyLocalSchemes) {
    for (const char* url :
         {"orvan-preview://localhost/x", "data:image/png;base64,AA", "blob:orvan-preview://x", "about:blank"})
        EXPECT_TRUE(madeFileMayLoad(url)) << url;
    // The canvas page's own scheme is refused here too: a made page may not load the app's files.
    for (const char* url : {"https://example.com/a.png", "http://127.0.0.1:8090/", "file:///etc/passwd",
                            "orvan-canvas://app/host.html", "ws://x/"})
        EXPECT_FALSE(madeFileMayLoad(url)) << url;
    // One rule that blocks everything and four that lift it.
    EXPECT_EQ(json::parse(madeFileRuleList()).size(), 5u);
}

TEST(CanvasRulesTest, DownloadNames) {
    EXPECT_EQ(downloadName(std::nullopt, "text/markdown; charset=utf-8"), "canvas.md");
    EXPECT_EQ(downloadName(std::nullopt, "application/x-thing"), "canvas.txt");
    EXPECT_EQ(downloadName(std::nullopt, ""), "canvas.txt");
    // Leading semicolons are skipped, so the type behind them still counts.
    EXPECT_EQ(downloadName(std::nullopt, ";application/pdf"), "canvas.pdf");
    // Without the slashes the name is ".....bashrc", and the leading dots then go. The content
    // type adds no extension to a name that is left.
    EXPECT_EQ(downloadName("../../.bashrc", "text/html"), "bashrc");
    EXPECT_EQ(downloadName("a\nb\x01/c.zip", "application/zip"), "abc.zip");
    // Nothing remains after the dots, so the name is built from the content type.
    EXPECT_EQ(downloadName("...", "image/png"), "canvas.png");
    EXPECT_EQ(downloadName("Report.pdf", "application/pdf"), "Report.pdf");
}

TEST(CanvasRulesTest, Routes) {
    EXPECT_EQ(parseCanvasRoute(R"({"view":"canvas","canvasId":"c1"})"), (json{{"view", "canvas"}, {"canvasId", "c1"}}));
    // Broken text, values that are not objects, an empty object and a "view" that is missing or
    // not text all give no route.
    for (const char* text : {"", "{", "[]", "{}", R"({"view":3})", R"({"tab":"x"})", "null"})
        EXPECT_FALSE(parseCanvasRoute(text)) << text;
    // A saved route nested past the JSON reader's limit is no route, though its view reads.
    EXPECT_FALSE(
        parseCanvasRoute(R"({"view":"canvas","x":)" + std::string(150'000, '[') + std::string(150'000, ']') + "}"));
    EXPECT_EQ(canvasHomeRoute(), (json{{"view", "home"}, {"tab", "library"}}));
}

}  // namespace
}  // namespace orvan
