#include "app/links/AppLinks.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <optional>

#include "account/signin/WebSignInBrowser.h"
#include "app/links/SharedItemsFolder.h"
#include "app/windows/HandoffOffer.h"
#include "base/Files.h"
#include "base/async/RunLoop.h"
#include "base/async/SerialQueue.h"
#include "os/paths/AppPaths.h"
#include "os/webauth/SystemBrowserWebAuthSession.h"

namespace orvan {
namespace {
namespace fs = std::filesystem;
using Calls = std::vector<std::string>;

class FakeDestinations final : public LinkDestinations {
public:
    Calls calls;
    bool isSignedIn = true;
    std::optional<std::string> userId = "user-1";
    bool shareOn = true;
    std::optional<std::string> clipboard = "secret";
    std::function<void(bool added)> filesAdded;
    int chats = 0;
    std::optional<std::string> chat;  // the conversation while nothing was sent in it
    std::string draft;
    std::optional<std::string> kept;  // the chat kept for a share
    std::size_t files = 0;            // attached to the chat

    bool signedIn() const override { return isSignedIn; }
    std::optional<std::string> platformUserId() const override { return userId; }
    std::optional<std::string> accountChangedText() const override { return std::nullopt; }
    void activateApp() override {}
    void showPanel() override { calls.push_back("panel"); }
    void showLauncherMessage(const std::string& text) override { calls.push_back("message " + text); }
    void openTool(std::string_view tool) override { calls.push_back("tool " + std::string(tool)); }
    void openClipboardHistory() override { calls.push_back("history"); }
    void openFilesTab() override { calls.push_back("files"); }
    void openChat(const std::string& id) override { calls.push_back("chat " + id); }
    void newChat() override {
        calls.push_back("newChat");
        chat = "chat-" + std::to_string(++chats);
        draft.clear();
    }
    std::optional<std::string> unsentChat() const override { return chat; }
    void keepChat() override { kept = chat; }
    std::string chatDraft() const override { return draft; }
    std::size_t chatFileCount() const override { return files; }
    void setChatDraft(const std::string& text) override {
        calls.push_back("draft " + text);
        draft = text;
    }
    void attachCurrentSelection() override { calls.push_back("attachSelection"); }
    void addChatFiles(std::vector<fs::path> files, std::function<void(bool added)> done) override {
        calls.push_back("addFiles " + std::to_string(files.size()));
        filesAdded = std::move(done);
    }
    void showChatNotice(const std::string& text) override { calls.push_back("notice " + text); }
    bool shareIntegrationEnabled() const override { return shareOn; }
    std::vector<Action> actions() const override { return {{"summarize", std::nullopt}, {"Translate", "ab"}}; }
    std::optional<std::string> clipboardText() override {
        calls.push_back("readClipboard");
        return clipboard;
    }
    void selectAction(const std::string& id, const std::optional<std::string>& text) override {
        calls.push_back("select " + id + (text ? " with " + *text : ""));
    }
    bool isSettingsPane(std::string_view id) const override { return id == "general"; }
    void showSettings(const std::optional<std::string>& pane) override {
        calls.push_back("settings " + pane.value_or("-"));
    }
    std::optional<std::string> localRecording(const std::string& id) const override {
        if (id == "7C9E6679-7425-40DE-944B-E07FC1F90AE7") return "LOCAL";
        return std::nullopt;
    }
    void openRecording(const std::string& id) override { calls.push_back("recording " + id); }
    void openRecordingsHome() override { calls.push_back("recordings"); }
    void openCanvas(const std::string& id) override { calls.push_back("canvas " + id); }
    void openCanvasHome() override { calls.push_back("canvases"); }
};

struct LinksFixture {
    ManualClock clock;
    RunLoop loop{clock};
    SerialQueue folderWork;
    TemporaryDirectory root;
    AppPaths paths{root.path()};
    SharedItemsFolder shared{"group.test",
                             paths,
                             [] { return std::chrono::system_clock::now(); },
                             SharedItemsFolder::statxBirthTime,
                             {.mainLoop = &loop, .blocking = &folderWork}};
    FakeDestinations to;
    AppLinks links{to, shared};

    // Runs the loop until the shared-items folder's work has come back.
    void settle() {
        loop.runUntilIdle();
        do folderWork.sync([] {});
        while (loop.runUntilIdle() > 0);
    }
};

TEST(AppLinksTest, ASignInCallbackLinkEndsTheBrowserSignInWaitingForIt) {
    ManualClock clock;
    RunLoop loop(clock);
    std::vector<std::string> opened;
    auto provider = std::make_shared<SystemBrowserWebAuthProvider>(
        [&opened](const URL& page, std::function<void()>) {
            opened.push_back(page.str());
            return true;
        },
        loop);
    TemporaryDirectory root;
    AppPaths paths(root.path());
    SharedItemsFolder shared("group.test", paths, [] { return std::chrono::system_clock::now(); });
    FakeDestinations to;
    to.isSignedIn = false;
    AppLinks links(to, shared, [provider](const std::string& link) { provider->deliver(link); });

    WebSignInBrowser browser(provider);
    auto signIn = spawn(loop, browser.authorize(*URL::parse("https://account.example/authorize?x=1"), "orvan", "s1"));
    loop.runUntilIdle();
    EXPECT_EQ(opened, std::vector<std::string>{"https://account.example/authorize?x=1"});
    // Any page can open a sign-in link: one of another sign-in, or of none, neither ends nor spoils this one.
    links.open({"orvan://auth/callback?code=c0&state=forged", "orvan://auth/callback?code=c0"});
    loop.runUntilIdle();
    EXPECT_FALSE(signIn.isDone());
    links.open({"orvan://auth/callback?code=c1&state=s1"});
    loop.runUntilIdle();
    ASSERT_TRUE(signIn.isDone());
    EXPECT_EQ(signIn.wait(), "orvan://auth/callback?code=c1&state=s1");
    EXPECT_TRUE(to.calls.empty());
    EXPECT_FALSE(links.pendingLink().has_value());
}

TEST(AppLinksTest, RoutesEachHostToItsPlace) {
    const std::pair<const char*, Calls> cases[] = {
        {"orvan://chat/abc", {"panel", "tool bexil-chat", "chat abc"}},
        {"orvan://chat/new?text=hi&attach=selection",
         {"panel", "tool bexil-chat", "newChat", "draft hi", "attachSelection"}},
        {"orvan://launcher", {"panel", "tool quick"}},
        {"orvan://launcher/emojis", {"panel", "tool bexil-emoji"}},
        {"orvan://launcher/emoji", {"panel", "tool bexil-emoji"}},
        {"orvan://launcher/clipboard", {"panel", "history"}},
        {"orvan://launcher/nonsense", {"panel", "tool quick"}},
        {"orvan://clipboard", {"panel", "history"}},
        {"orvan://action/AB", {"panel", "select Translate"}},
        {"orvan://action/summarize?source=clipboard", {"panel", "readClipboard", "select summarize with secret"}},
        {"orvan://action/unknown", {"panel", "tool quick"}},
        {"orvan://action", {"panel", "tool quick"}},
        {"orvan://settings/general", {"settings general"}},
        {"orvan://settings/nope", {"settings -"}},
        {"orvan://recording/7c9e6679-7425-40de-944b-e07fc1f90ae7", {"recording LOCAL"}},
        {"orvan://recording/16fd2706-8baf-433b-82eb-8c7fada847da", {"recording 16FD2706-8BAF-433B-82EB-8C7FADA847DA"}},
        {"orvan://recording/not-a-uuid", {"recordings"}},
        {"orvan://canvas/c1", {"canvas c1"}},
        {"orvan://canvas", {"canvases"}},
        // Ids that would step out of their place in a path are never used.
        {"orvan://canvas/%2E%2E", {"canvases"}},
        {"orvan://canvas/%2e", {"canvases"}},
        {"orvan://chat/%2E%2E", {"panel", "tool bexil-chat"}},
        {"orvan://elsewhere/x", {"panel"}},
        {"orvan:nohost", {"panel"}},
    };
    for (const auto& [link, expected] : cases) {
        LinksFixture f;
        f.links.open({link});
        EXPECT_EQ(f.to.calls, expected) << link;
    }
}

TEST(AppLinksTest, OtherSchemesAndAuthAreIgnoredAndSignedOutLinksWaitForSignIn) {
    LinksFixture f;
    f.links.open({"https://chat/x", "ORVAN://chat/x", "orvan://auth/callback?code=1"});
    EXPECT_TRUE(f.to.calls.empty());
    // With the web sign-in listening, its links go there alone, signed in or not; the app's own sources
    // never reach it.
    Calls signIn;
    AppLinks withSignIn{f.to, f.shared, [&signIn](const std::string& link) { signIn.push_back(link); }};
    for (bool signedIn : {true, false}) {
        f.to.isSignedIn = signedIn;
        withSignIn.open({"orvan://auth/callback?code=1", "orvan://AUTH/x", "ORVAN://auth/y", "https://auth/z"});
        withSignIn.ensureSameAccount("orvan://auth/callback?code=2", std::nullopt);
    }
    EXPECT_EQ(signIn, (Calls{"orvan://auth/callback?code=1", "orvan://AUTH/x", "orvan://auth/callback?code=1",
                             "orvan://AUTH/x"}));
    EXPECT_TRUE(f.to.calls.empty());
    EXPECT_FALSE(withSignIn.pendingLink().has_value());
    f.to.isSignedIn = true;
    f.to.isSignedIn = false;
    f.links.open({"orvan://canvas/one", "orvan://canvas/two"});
    EXPECT_EQ(f.to.calls, (Calls{"panel", "panel"}));
    EXPECT_EQ(f.links.pendingLink(), "orvan://canvas/two");
    // A link longer than any hand-over can carry is not kept in its place.
    f.links.open({"orvan://canvas/" + std::string(AppLinks::maximumLinkBytes, 'x')});
    EXPECT_EQ(f.links.pendingLink(), "orvan://canvas/two");
    f.to.calls.clear();
    f.to.isSignedIn = true;
    f.links.routePendingLink();
    f.links.routePendingLink();
    EXPECT_EQ(f.to.calls, Calls{"canvas two"});
    EXPECT_FALSE(f.links.pendingLink().has_value());
}

// The app's own links and Handoff's wait for sign-in like any other, whatever account they name.
TEST(AppLinksTest, ASameAccountLinkWhileSignedOutWaitsForSignIn) {
    LinksFixture f;
    f.to.isSignedIn = false;
    f.links.ensureSameAccount("orvan://canvas/a", std::string("user-2"));
    EXPECT_EQ(f.to.calls, Calls{"panel"});
    EXPECT_EQ(f.links.pendingLink(), "orvan://canvas/a");
    f.links.ensureSameAccount("orvan://canvas/b", std::nullopt);
    EXPECT_EQ(f.links.pendingLink(), "orvan://canvas/b");

    f.to.calls.clear();
    f.to.isSignedIn = true;
    f.links.routePendingLink();
    EXPECT_EQ(f.to.calls, Calls{"canvas b"});
    EXPECT_FALSE(f.links.pendingLink().has_value());
}

// A link fills in the clipboard's text only when there is some.
TEST(AppLinksTest, AClipboardSourceSelectsTheActionWithTextOnlyWhenThereIsSome) {
    const std::pair<std::optional<std::string>, Calls> cases[] = {
        {"secret", {"panel", "readClipboard", "select summarize with secret"}},
        {"", {"panel", "readClipboard", "select summarize"}},
        {std::nullopt, {"panel", "readClipboard", "select summarize"}},
    };
    for (const auto& [clipboard, expected] : cases) {
        LinksFixture f;
        f.to.clipboard = clipboard;
        f.links.open({"orvan://action/summarize?source=clipboard"});
        EXPECT_EQ(f.to.calls, expected) << clipboard.value_or("(none)");
    }
    LinksFixture f;
    f.links.open({"orvan://action/summarize?source=files"});
    EXPECT_EQ(f.to.calls, (Calls{"panel", "select summarize"}));
}

TEST(AppLinksTest, ALinkOfAnotherAccountShowsTheMessageAndIsDropped) {
    LinksFixture f;
    f.links.ensureSameAccount("orvan://canvas/a", std::string("user-2"));
    f.links.ensureSameAccount("orvan://canvas/b", std::nullopt);
    f.links.ensureSameAccount("orvan://canvas/c", std::string("user-1"));
    EXPECT_EQ(f.to.calls, (Calls{"message " + std::string(AppLinks::accountChangedFallback), "canvas b", "canvas c"}));
    EXPECT_FALSE(f.links.pendingLink().has_value());
}

TEST(AppLinksTest, HandoffActivitiesGoThroughTheSameAccountCheck) {
    LinksFixture f;
    const std::string type = HandoffOffer::activityType();
    EXPECT_FALSE(f.links.continueActivity("other.type", {{"link", "orvan://canvas/a"}}));
    EXPECT_FALSE(f.links.continueActivity(type, {{"account", "user-1"}}));
    EXPECT_FALSE(f.links.continueActivity(type, {{"link", "not a link"}}));
    EXPECT_TRUE(f.to.calls.empty());
    EXPECT_TRUE(f.links.continueActivity(type, {{"link", "orvan://canvas/a"}, {"account", "user-2"}}));
    EXPECT_TRUE(f.links.continueActivity(type, {{"link", "orvan://canvas/b"}}));
    EXPECT_EQ(f.to.calls, (Calls{"message " + std::string(AppLinks::accountChangedFallback), "canvas b"}));
}

TEST(AppLinksTest, DraftsAreCutAt16000Characters) {
    LinksFixture f;
    f.links.route("orvan://chat?text=" + std::string(16'005, 'x'));
    ASSERT_EQ(f.to.calls.size(), 4u);
    EXPECT_EQ(f.to.calls[3], "draft " + std::string(16'000, 'x'));
}

TEST(AppLinksTest, SharedItemsAreAttachedThenRemovedAndRefusedWhileTheShareMenuIsOff) {
    constexpr const char* id = "0f8fad5b-d9cb-469f-a165-70867728950e";
    LinksFixture f;
    const fs::path item = *f.shared.folderURL() / id;
    fs::create_directories(item / "1");
    std::ofstream(item / "1" / "a.txt") << "x";
    f.links.route(std::string("orvan://chat/new?from=share&share=") + id);
    EXPECT_EQ(f.to.calls, (Calls{"panel", "tool bexil-chat", "newChat"}));  // the files are listed off the loop
    f.settle();
    EXPECT_EQ(f.to.calls, (Calls{"panel", "tool bexil-chat", "newChat", "addFiles 1"}));
    EXPECT_TRUE(fs::exists(item));
    // Files that did not get into the chat (it moved on while they were read) stay in the share folder, and
    // the chat says so.
    f.to.calls.clear();
    f.to.filesAdded(false);
    f.settle();
    EXPECT_EQ(f.to.calls, (Calls{"notice " + std::string(AppLinks::shareNotTaken)}));
    EXPECT_TRUE(fs::exists(item / "1" / "a.txt"));
    f.to.chat.reset();  // the person sent something there: the next share starts a new chat
    f.links.route(std::string("orvan://chat/new?from=share&share=") + id);
    f.settle();
    f.to.filesAdded(true);
    f.settle();
    EXPECT_FALSE(fs::exists(item));

    // Files left out beyond the slots are told in the chat once the others are in; a count that is none, not.
    for (const auto& [dropped, notice] : std::vector<std::pair<std::string, Calls>>{
             {"2", {"notice " + AppLinks::leftOutNotice(2)}}, {"-1", {}}, {"x", {}}}) {
        fs::create_directories(item / "1");
        std::ofstream(item / "1" / "a.txt") << "x";
        f.to.calls.clear();
        f.to.chat.reset();
        f.links.route(std::string("orvan://chat/new?share=") + id + "&dropped=" + dropped + "&from=share");
        f.settle();
        EXPECT_EQ(f.to.calls, (Calls{"panel", "tool bexil-chat", "newChat", "addFiles 1"}));
        f.to.calls.clear();
        f.to.filesAdded(true);
        EXPECT_EQ(f.to.calls, notice) << dropped;
        f.settle();
    }
    EXPECT_EQ(AppLinks::leftOutNotice(1), "A chat takes 3 shared files \u00B7 1 more was left out");

    fs::create_directories(item);  // no files: a new chat, and the folder goes
    f.to.calls.clear();
    f.to.chat.reset();
    f.links.route(std::string("orvan://chat?from=share&share=") + id);
    f.settle();
    EXPECT_EQ(f.to.calls, (Calls{"panel", "tool bexil-chat", "newChat"}));
    EXPECT_FALSE(fs::exists(item));

    fs::create_directories(item / "1");
    f.to.shareOn = false;
    f.to.calls.clear();
    f.links.route(std::string("orvan://chat?from=share&share=") + id);
    f.settle();
    EXPECT_EQ(f.to.calls, (Calls{"panel", "tool bexil-chat", "message " + std::string(AppLinks::shareMenuOff)}));
    EXPECT_FALSE(fs::exists(item));
}

// Two shares close together (two hand-offs started at once): the second waits until the first's files are in
// the chat, then joins that chat while nothing was sent in it; neither folder goes before its files are in.
TEST(AppLinksTest, SharesThatComeTogetherAllArriveInTheChatTheFirstFilled) {
    constexpr const char* first = "0f8fad5b-d9cb-469f-a165-70867728950e";
    constexpr const char* second = "7c9e6679-7425-40de-944b-e07fc1f90ae7";
    constexpr const char* third = "16fd2706-8baf-433b-82eb-8c7fada847da";
    LinksFixture f;
    for (const auto& [id, name] : {std::pair{first, "a.txt"}, std::pair{second, "b.pdf"}, std::pair{third, "c.txt"}}) {
        fs::create_directories(*f.shared.folderURL() / id / "1");
        std::ofstream(*f.shared.folderURL() / id / "1" / name) << "x";
    }
    const fs::path shared = *f.shared.folderURL();
    const auto shareLink = [](const char* id, const char* text) {
        return std::string("orvan://chat/new?text=") + text + "&share=" + id + "&from=share";
    };
    const auto newChat = [](const std::string& text) {
        return Calls{"panel", "tool bexil-chat", "newChat", "draft " + text, "panel", "tool bexil-chat", "addFiles 1"};
    };
    // One round: what comes first, the links opened or the chat's answer to the files it was handed, then the
    // calls made and the share folders gone or kept.
    struct Round {
        std::function<void()> before;
        std::vector<std::string> open;
        std::optional<bool> taken;
        Calls calls;
        std::vector<fs::path> gone, kept;
    };
    const Round rounds[] = {
        {{}, {shareLink(first, "one"), shareLink(second, "two")}, {}, newChat("one")},
        // no new chat: the second joins the first
        {{}, {}, true, {"draft one\n\ntwo", "addFiles 1"}, {shared / first}, {shared / second / "1" / "b.pdf"}},
        {{}, {}, true, {}, {shared / second}},
        // Once something was sent in that chat, the next share starts its own; one that is not taken says so and
        // keeps its folder, and the share after it still comes in.
        {[&] { f.to.chat.reset(); },
         {shareLink(third, "three"), "orvan://chat/new?from=share&text=four"},
         {},
         newChat("three")},
        {{},
         {},
         false,
         {"notice " + std::string(AppLinks::shareNotTaken), "draft three\n\nfour"},
         {},
         {shared / third / "1" / "c.txt"}},
        // A chat takes three shared files: a share that joins one holding two brings one, and says how many
        // stayed out; one that joins a full chat brings none and keeps its folder.
        {[&] {
             for (const char* slot : {"2", "3", "1"}) {
                 fs::create_directories(shared / first / slot);
                 std::ofstream(shared / first / slot / (slot == std::string("1") ? "a.txt" : "more.txt")) << "x";
             }
             f.to.files = 2;
         },
         {std::string("orvan://chat/new?share=") + first + "&from=share"},
         {},
         {"panel", "tool bexil-chat", "addFiles 1"}},
        {{}, {}, true, {"notice " + AppLinks::leftOutNotice(2)}},
        {[&] { f.to.files = 3; },
         {std::string("orvan://chat/new?share=") + third + "&from=share"},
         {},
         {"panel", "tool bexil-chat", "notice " + AppLinks::leftOutNotice(1)},
         {},
         {shared / third / "1" / "c.txt"}},
    };
    for (std::size_t i = 0; i < std::size(rounds); ++i) {
        SCOPED_TRACE("round " + std::to_string(i + 1));
        const Round& round = rounds[i];
        if (round.before) round.before();
        f.to.calls.clear();
        for (const std::string& link : round.open) f.links.open({link});
        if (round.taken) f.to.filesAdded(*round.taken);
        f.settle();
        EXPECT_EQ(f.to.calls, round.calls);
        for (const fs::path& path : round.gone) EXPECT_FALSE(fs::exists(path)) << path;
        for (const fs::path& path : round.kept) EXPECT_TRUE(fs::exists(path)) << path;
    }
}

// Shares that come before the saved session is read (the first of them started the app) all wait for sign-in;
// of other links only the last waits.
TEST(AppLinksTest, SharesPutAsideBeforeSignInAllArrive) {
    constexpr const char* first = "0f8fad5b-d9cb-469f-a165-70867728950e";
    constexpr const char* second = "7c9e6679-7425-40de-944b-e07fc1f90ae7";
    LinksFixture f;
    for (const auto& [id, name] : {std::pair{first, "a.txt"}, std::pair{second, "b.pdf"}}) {
        fs::create_directories(*f.shared.folderURL() / id / "1");
        std::ofstream(*f.shared.folderURL() / id / "1" / name) << "x";
    }
    f.to.isSignedIn = false;
    f.links.open({std::string("orvan://chat/new?share=") + first + "&from=share", "orvan://settings",
                  std::string("orvan://chat/new?share=") + second + "&from=share"});
    EXPECT_EQ(f.links.pendingLink(), std::string("orvan://chat/new?share=") + second + "&from=share");
    f.to.isSignedIn = true;
    f.to.calls.clear();
    f.links.routePendingLink();
    f.settle();
    f.to.filesAdded(true);
    f.settle();
    f.to.filesAdded(true);
    f.settle();
    EXPECT_EQ(f.to.calls,
              (Calls{"panel", "tool bexil-chat", "newChat", "panel", "tool bexil-chat", "addFiles 1", "addFiles 1"}));
    EXPECT_FALSE(fs::exists(*f.shared.folderURL() / first));
    EXPECT_FALSE(fs::exists(*f.shared.folderURL() / second));
}

TEST(AppLinksTest, AShareNamedByAnotherProgramAttachesNothingAndHeedsTheSwitch) {
    constexpr const char* id = "0f8fad5b-d9cb-469f-a165-70867728950e";
    LinksFixture f;
    const fs::path item = *f.shared.folderURL() / id;
    fs::create_directories(item / "1");
    std::ofstream(item / "1" / "a.txt") << "x";
    f.links.route(std::string("orvan://chat/new?share=") + id);
    f.settle();
    EXPECT_EQ(f.to.calls, (Calls{"panel", "tool bexil-chat", "newChat"}));
    EXPECT_TRUE(fs::exists(item / "1" / "a.txt"));

    f.to.shareOn = false;
    f.to.calls.clear();
    f.links.route(std::string("orvan://chat/new?text=hi&share=") + id);
    f.settle();
    EXPECT_EQ(f.to.calls, (Calls{"panel", "tool bexil-chat", "message " + std::string(AppLinks::shareMenuOff)}));
    EXPECT_FALSE(fs::exists(item));
}

}  // namespace
}  // namespace orvan
