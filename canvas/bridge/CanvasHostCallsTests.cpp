#include "canvas/bridge/CanvasHostCalls.h"

#include <gtest/gtest.h>

#include "canvas/bridge/CanvasBoot.h"
#include "canvas/bridge/CanvasRules.h"

namespace orvan {
namespace {

using nlohmann::json;

struct Page {
    std::vector<std::string> scripts;
    json result = nullptr;
    CanvasHostCalls calls{[this](std::string script, std::function<void(const json&)> done) {
        scripts.push_back(std::move(script));
        done(result);
    }};
};

TEST(CanvasHostCallsTest, QueuesUntilReadyThenReplaysInOrderBeforeStill) {
    Page page;
    page.calls.call("showCanvas", {{"route", {{"view", "home"}}}});
    page.calls.call("setLocalProgress", {{"value", 1}});
    page.calls.call("showReader", {{"slug", "a"}, {"open", nullptr}});
    page.calls.call("setLocalProgress", {{"value", 2}});
    page.calls.call("setFolderStates", {{"states", json::array()}});
    page.calls.setStill(true);
    page.calls.deliverEvent(7, "canvas.created", "{}");  // dropped before ready
    EXPECT_TRUE(page.scripts.empty());
    ASSERT_EQ(page.calls.pending().size(), 4u);  // the second progress took the first one's place

    page.calls.markReady();
    ASSERT_EQ(page.scripts.size(), 5u);
    EXPECT_NE(page.scripts[0].find("window.orvanHost.showCanvas(route)"), std::string::npos);
    EXPECT_NE(page.scripts[0].find(R"({"view":"home"})"), std::string::npos);
    EXPECT_NE(page.scripts[1].find("setLocalProgress(value); return null; } catch (e) { return String(e && e.message "
                                   "!== undefined ? e.message : e); } })(2)"),
              std::string::npos);
    EXPECT_NE(page.scripts[2].find("showReader(slug, open)"), std::string::npos);
    EXPECT_NE(page.scripts[3].find("setFolderStates"), std::string::npos);
    EXPECT_EQ(page.scripts[4], CanvasHostCalls::stillScript(true));

    page.calls.setStill(true);  // unchanged: nothing
    page.calls.setStill(false);
    EXPECT_EQ(page.scripts.back(), CanvasHostCalls::stillScript(false));
    page.calls.deliverEvent(8, "canvas.created", R"({"id":"c/1"})");
    EXPECT_EQ(page.scripts.back(), CanvasHostCalls::eventScript(8, "canvas.created", R"({"id":"c/1"})"));
    EXPECT_NE(page.scripts.back().find(R"(})(8, "canvas.created", "{\"id\":\"c/1\"}"))"), std::string::npos);
}

TEST(CanvasHostCallsTest, AFailedCallIsReportedOnce) {
    Page page;
    std::vector<std::string> reports;
    page.calls.onConsole = [&](const std::string& line) { reports.push_back(line); };
    page.calls.markReady();
    page.result = "boom";
    page.calls.call("setAppearance", {{"appearance", json::object()}});
    page.result = nullptr;
    page.calls.call("setAppearance", {{"appearance", json::object()}});
    EXPECT_EQ(reports, (std::vector<std::string>{"host call setAppearance failed: boom"}));
}

TEST(CanvasHostCallsTest, DuplicateNamesTakeTheLaterValue) {
    EXPECT_NE(CanvasHostCalls::callScript("f", {{"a", 1}, {"b", 2}, {"a", 3}}).find("f(a, b); return null;"),
              std::string::npos);
    EXPECT_NE(CanvasHostCalls::callScript("f", {{"a", 1}, {"b", 2}, {"a", 3}}).find("})(3, 2)"), std::string::npos);
}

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
    object = boot.object();
    EXPECT_EQ(object["deviceId"], "d1");
    EXPECT_EQ(object["reader"], (json{{"slug", "slug"}, {"open", nullptr}}));
    const std::string script = boot.script();
    EXPECT_TRUE(script.starts_with("if (location.protocol === \"orvan-canvas:\") { window.orvanHostConfig = {"));
    EXPECT_NE(script.find(R"("canvasId":"a/b")"), std::string::npos);  // slashes stay unescaped
    EXPECT_EQ(canvasJSONText(json::array()), "null");
    EXPECT_EQ(canvasJSONText(json{{"t", std::string("a\xff")}}), "{\"t\":\"a\xef\xbf\xbd\"}");
}

TEST(CanvasRulesTest, Navigation) {
    EXPECT_EQ(canvasNavigation("orvan-canvas://app/host.html", true), CanvasNavigation::allow);
    EXPECT_EQ(canvasNavigation("https://example.com/", true), CanvasNavigation::openInBrowser);
    for (const char* url : {"http://example.com/", "orvan-canvas://other/", "file:///etc/passwd",
                            "orvan-preview://localhost/x", "https://u:p@example.com/"})
        EXPECT_EQ(canvasNavigation(url, true), CanvasNavigation::cancel) << url;
    EXPECT_EQ(canvasNavigation("orvan-preview://localhost/x", false), CanvasNavigation::allow);
}

TEST(CanvasRulesTest, MadeFilesLoadOnlyLocalSchemes) {
    for (const char* url :
         {"orvan-preview://localhost/x", "data:image/png;base64,AA", "blob:orvan-preview://x", "about:blank"})
        EXPECT_TRUE(madeFileMayLoad(url)) << url;
    for (const char* url : {"https://example.com/a.png", "http://127.0.0.1:8090/", "file:///etc/passwd",
                            "orvan-canvas://app/host.html", "ws://x/"})
        EXPECT_FALSE(madeFileMayLoad(url)) << url;
    EXPECT_EQ(json::parse(madeFileRuleList()).size(), 5u);
}

TEST(CanvasRulesTest, DownloadNames) {
    EXPECT_EQ(downloadName(std::nullopt, "text/markdown; charset=utf-8"), "canvas.md");
    EXPECT_EQ(downloadName(std::nullopt, "application/x-thing"), "canvas.txt");
    EXPECT_EQ(downloadName(std::nullopt, ""), "canvas.txt");
    EXPECT_EQ(downloadName(std::nullopt, ";application/pdf"), "canvas.pdf");
    EXPECT_EQ(downloadName("../../.bashrc", "text/html"), "bashrc");
    EXPECT_EQ(downloadName("a\nb\x01/c.zip", "application/zip"), "abc.zip");
    EXPECT_EQ(downloadName("...", "image/png"), "canvas.png");
    EXPECT_EQ(downloadName("Report.pdf", "application/pdf"), "Report.pdf");
}

TEST(CanvasRulesTest, Routes) {
    EXPECT_EQ(parseCanvasRoute(R"({"view":"canvas","canvasId":"c1"})"), (json{{"view", "canvas"}, {"canvasId", "c1"}}));
    for (const char* text : {"", "{", "[]", "{}", R"({"view":3})", R"({"tab":"x"})", "null"})
        EXPECT_FALSE(parseCanvasRoute(text)) << text;
    EXPECT_EQ(canvasHomeRoute(), (json{{"view", "home"}, {"tab", "library"}}));
}

}  // namespace
}  // namespace orvan
