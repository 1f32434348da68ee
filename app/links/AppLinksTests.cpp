#include "app/links/AppLinks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <optional>

#include "account/signin/WebSignInBrowser.h"
#include "app/links/SharedItemsFolder.h"
#include "app/windows/HandoffOffer.h"
#include "base/Files.h"
#include "base/async/RunLoop.h"
#include "base/async/SerialQueue.h"
#include "os/log/LogCapture.h"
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
    std::optional<std::string> kept;       // the chat kept for a share
    std::size_t files = 0;                 // attached to the chat
    std::size_t adding = 0;                // handed to the chat, not answered yet
    std::optional<std::uint64_t> showing;  // the launcher's showing
    std::uint64_t showings = 0;

    // The launcher's panel hides (Escape): its showing ends.
    void hide() { showing.reset(); }
    // The chat's answer to the files it was handed.
    void answer(bool added) {
        if (added) files += adding;
        adding = 0;
        filesAdded(added);
    }

    bool signedIn() const override { return isSignedIn; }
    std::optional<std::string> platformUserId() const override { return userId; }
    std::optional<std::string> accountChangedText() const override { return std::nullopt; }
    void activateWith(const std::function<void()>& route) override { route(); }
    void showPanel() override {
        calls.push_back("panel");
        if (!showing) showing = ++showings;
    }
    void showLauncherMessage(const std::string& text) override { calls.push_back("message " + text); }
    void openTool(std::string_view tool) override { calls.push_back("tool " + std::string(tool)); }
    void openClipboardHistory() override { calls.push_back("history"); }
    void openFilesTab() override { calls.push_back("files"); }
    void openChat(const std::string& id) override { calls.push_back("chat " + id); }
    void newChat() override {
        calls.push_back("newChat");
        chat = "chat-" + std::to_string(++chats);
        draft.clear();
        files = 0;
    }
    std::optional<std::uint64_t> launcherShowing() const override { return showing; }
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
        adding = files.size();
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

// A link the app cannot take as it asks says so in the log: a pane no settings have, and a link that waits for
// the sign-in (the person sees nothing open until then).
TEST(AppLinksTest, AnUnknownSettingsPaneAndAWaitingLinkAreLogged) {
    ScopedLogCapture capture;
    LinksFixture f;
    f.links.open({"orvan://settings/snippets"});
    EXPECT_EQ(f.to.calls, Calls{"settings -"});
    const auto unknown = [&] {
        const std::vector<std::string> said = capture->messages();
        return std::count(said.begin(), said.end(), "no settings pane of that name: the settings open as they stand");
    };
    EXPECT_EQ(unknown(), 1);
    f.links.open({"orvan://settings/general", "orvan://settings"});
    EXPECT_EQ(unknown(), 1) << "a known pane, or none, is no unknown one";
    f.to.isSignedIn = false;
    f.to.calls.clear();
    f.links.open({"orvan://settings"});
    EXPECT_TRUE(capture->contains("the app link waits for a sign-in"));
    EXPECT_EQ(f.links.pendingLink(), "orvan://settings");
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
    EXPECT_EQ(f.to.calls, (Calls{"panel", "tool bexil-chat"}));  // the files are listed off the loop
    f.settle();
    EXPECT_EQ(f.to.calls, (Calls{"panel", "tool bexil-chat", "newChat", "addFiles 1"}));
    EXPECT_TRUE(fs::exists(item));
    // Files that did not get into the chat (it moved on while they were read) stay in the share folder and wait,
    // and the chat says so; once the launcher has hidden they come in a chat of their own.
    f.to.calls.clear();
    f.to.answer(false);
    f.settle();
    EXPECT_EQ(f.to.calls, (Calls{"notice " + AppLinks::sharesNotice(1, 0)}));
    EXPECT_TRUE(fs::exists(item / "1" / "a.txt"));
    f.to.calls.clear();
    f.to.hide();
    f.links.launcherHidden();
    f.settle();
    EXPECT_EQ(f.to.calls, (Calls{"panel", "tool bexil-chat", "newChat", "addFiles 1"}));
    f.to.answer(true);
    f.settle();
    EXPECT_FALSE(fs::exists(item));

    // Files left out beyond the slots are told in the chat once the others are in; a count that is none, not.
    for (const auto& [dropped, notice] : std::vector<std::pair<std::string, Calls>>{
             {"2", {"notice " + AppLinks::sharesNotice(0, 2)}}, {"-1", {}}, {"x", {}}}) {
        fs::create_directories(item / "1");
        std::ofstream(item / "1" / "a.txt") << "x";
        f.to.hide();
        f.to.calls.clear();
        f.links.route(std::string("orvan://chat/new?share=") + id + "&dropped=" + dropped + "&from=share");
        f.settle();
        EXPECT_EQ(f.to.calls, (Calls{"panel", "tool bexil-chat", "newChat", "addFiles 1"}));
        f.to.calls.clear();
        f.to.answer(true);
        EXPECT_EQ(f.to.calls, notice) << dropped;
        f.settle();
    }
    EXPECT_EQ(AppLinks::sharesNotice(0, 1), "A chat takes 3 shared files \u00B7 1 more was left out");
    EXPECT_EQ(AppLinks::sharesNotice(2, 1),
              "A chat takes 3 shared files \u00B7 2 more wait for the next chat \u00B7 1 more was left out");

    fs::create_directories(item);  // no files: a new chat, and the folder goes
    f.to.hide();
    f.to.calls.clear();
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

// Shares close together: each waits until the files of the one before are in the chat, then joins that chat while
// the launcher still shows it unsent; one that does not fit waits, with its folder, until the launcher has hidden,
// and then opens a chat of its own. No folder goes before its files are in a chat.
TEST(AppLinksTest, SharesJoinTheUnsentChatTheLauncherShowsAndWaitWhenTheyDoNotFit) {
    const std::vector<std::pair<const char*, std::vector<const char*>>> items = {
        {"0f8fad5b-d9cb-469f-a165-70867728950e", {"a.txt"}},
        {"7c9e6679-7425-40de-944b-e07fc1f90ae7", {"b.pdf"}},
        {"16fd2706-8baf-433b-82eb-8c7fada847da", {"c.txt"}},
        {"886313e1-3b8a-5372-9b90-0c9aee199e5d", {"d1.txt", "d2.txt", "d3.txt"}},
        {"a3bb189e-8bf9-3888-9912-ace4e6543002", {"e.txt"}},
    };
    LinksFixture f;
    const fs::path shared = *f.shared.folderURL();
    for (const auto& [id, names] : items) {
        for (std::size_t slot = 0; slot < names.size(); ++slot) {
            fs::create_directories(shared / id / std::to_string(slot + 1));
            std::ofstream(shared / id / std::to_string(slot + 1) / names[slot]) << "x";
        }
    }
    const auto link = [&](std::size_t item, const char* text = nullptr) {
        return std::string("orvan://chat/new?") + (text ? std::string("text=") + text + "&" : std::string()) +
               "share=" + items[item].first + "&from=share";
    };
    const auto folder = [&](std::size_t item) { return shared / items[item].first; };
    const Calls routed{"panel", "tool bexil-chat"};
    const auto plus = [](Calls a, const Calls& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const std::string waits1 = "notice " + AppLinks::sharesNotice(1, 0);
    // One round: what happens first (the chat's answer to the files it was handed, the launcher hiding, a message
    // sent), the links opened, then the calls made and the share folders gone or kept.
    struct Round {
        std::optional<bool> taken;
        bool hide = false;
        bool sent = false;
        std::vector<std::string> open;
        Calls calls;
        std::vector<fs::path> gone, kept;
    };
    const Round rounds[] = {
        // Two at once: the second waits for the first's files, then joins its chat.
        {{},
         false,
         false,
         {link(0, "one"), link(1, "two")},
         plus(plus(routed, routed), {"newChat", "draft one", "addFiles 1"})},
        {true, false, false, {}, {"draft one\n\ntwo", "addFiles 1"}, {folder(0)}, {folder(1) / "1" / "b.pdf"}},
        {true, false, false, {}, {}, {folder(1)}},
        // Sent: the next share starts its own chat; one that is not taken waits with its folder (and a share
        // after it waits behind it), and comes in the next showing's chat.
        {{},
         false,
         true,
         {link(2, "three"), "orvan://chat/new?from=share&text=four"},
         plus(plus(routed, routed), {"newChat", "draft three", "addFiles 1"})},
        {false, false, false, {}, {waits1}, {}, {folder(2) / "1" / "c.txt"}},
        {{}, true, false, {}, plus(routed, {"newChat", "draft three", "addFiles 1"}), {}, {folder(2)}},
        {true, false, false, {}, {"draft three\n\nfour"}, {folder(2)}},
        // Into a chat that holds two files, three do not fit: they wait whole, and so does a share after them;
        // the notice counts every file that waits. Another program's new chat goes on meanwhile.
        {{}, false, false, {link(3)}, plus(routed, {"notice " + AppLinks::sharesNotice(3, 0)}), {}, {folder(3)}},
        {{}, false, false, {link(4)}, plus(routed, {"notice " + AppLinks::sharesNotice(4, 0)}), {}, {folder(4)}},
        {{}, false, false, {"orvan://chat/new?text=hi"}, plus(routed, {"newChat", "draft hi"}), {}, {folder(3)}},
        // Hidden: they open their own chat, the first; the one after it does not fit that one either.
        {{}, true, false, {}, plus(routed, {"newChat", "addFiles 3"}), {}, {folder(3), folder(4)}},
        {true, false, false, {}, {waits1}, {folder(3)}, {folder(4) / "1" / "e.txt"}},
        {{}, true, false, {}, plus(routed, {"newChat", "addFiles 1"}), {}, {folder(4)}},
        {true, false, false, {}, {}, {folder(4)}},
    };
    for (std::size_t i = 0; i < std::size(rounds); ++i) {
        SCOPED_TRACE("round " + std::to_string(i + 1));
        const Round& round = rounds[i];
        if (i == 7) f.to.files = 2;
        f.to.calls.clear();
        if (round.taken) f.to.answer(*round.taken);
        if (round.sent) f.to.chat.reset();
        if (round.hide) {
            f.to.hide();
            f.links.launcherHidden();
        }
        for (const std::string& opened : round.open) f.links.open({opened});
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
    f.to.answer(true);
    f.settle();
    f.to.answer(true);
    f.settle();
    EXPECT_EQ(f.to.calls,
              (Calls{"panel", "tool bexil-chat", "panel", "tool bexil-chat", "newChat", "addFiles 1", "addFiles 1"}));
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
