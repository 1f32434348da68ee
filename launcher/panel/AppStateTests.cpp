#include "launcher/panel/AppState.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "core/service/InjectedTime.h"
#include "launcher/foundation/ActionCatalog.h"
#include "launcher/gateway/PlatformError.h"
#include "tests/support/launcher/PanelFakes.h"

namespace orvan {
namespace {

using Mode = AppState::Mode;

class AppStateTest : public testing::LauncherPanelTest {};

LLMModel pickerModel(std::string id, std::vector<std::string> capabilities = {}, bool callable = true) {
    LLMModel m;
    m.id = std::move(id);
    m.display_name = m.id;
    m.kind = "chat";
    m.callable = callable;
    m.capabilities = std::move(capabilities);
    return m;
}

TEST_F(AppStateTest, AFreshLaunchShowsTheQuickTabAndTheBuiltInActions) {
    make({}, false);
    EXPECT_EQ(state->selectedTab(), "quick");
    EXPECT_EQ(state->query(), "");
    EXPECT_EQ(state->mode(), Mode::actions);
    EXPECT_EQ(state->creditBalance(), "—");
    EXPECT_EQ(state->usageTotal(), "—");
    EXPECT_EQ(state->library().size(), ActionCatalog::actions().size());
    EXPECT_EQ(state->recovery(), "retry");
    EXPECT_FALSE(state->canPin());
}

TEST_F(AppStateTest, TheStoredConfigurationAndItsOverridesMakeTheList) {
    AppConfig config = AppConfig::defaults();
    const std::string id = ActionCatalog::actions().front().id;
    config.actionOverrides[id].isEnabled = false;
    ConfigStore(*defaults, wallNowOn(clock)).save(config);
    make();
    EXPECT_FALSE(state->library().front().isEnabled);
    EXPECT_EQ(state->config(), config);
}

TEST_F(AppStateTest, ClearingTheQueryResetsTheTypedCode) {
    make();
    stage().codeTyping().changed("a");
    state->setQuery("a");
    stage().codeTyping().changed("ab");
    state->setQuery("ab");
    EXPECT_EQ(stage().codeTyping().typed, 2);
    state->setQuery("abc");
    EXPECT_EQ(stage().codeTyping().last, "ab");  // typing leaves it alone
    state->setQuery("");
    EXPECT_EQ(stage().codeTyping(), LauncherCode::Typing{});
}

TEST_F(AppStateTest, EveryPublishedWriteTellsTheViews) {
    make();
    int told = 0;
    auto subscription = state->changes().observe([&] { ++told; });
    stage().result("x");
    state->setQuery("q");
    state->setMode(Mode::result);
    state->setMode(Mode::result);  // the same mode: nothing
    EXPECT_EQ(told, 3);
}

TEST_F(AppStateTest, CanPinNeedsTheAccountAndAPinnableScreen) {
    make();
    for (Mode mode : {Mode::result, Mode::error}) {
        state->setMode(mode);
        EXPECT_TRUE(state->canPin()) << toString(mode);
    }
    state->setMode(Mode::chat);
    EXPECT_FALSE(state->canPin());
    chat.blank = false;
    EXPECT_TRUE(state->canPin());
    state->setMode(Mode::actions);
    EXPECT_FALSE(state->canPin());
    state->setMode(Mode::result);
    state->setSignedIn(false);
    EXPECT_FALSE(state->canPin());
}

TEST_F(AppStateTest, RetryModelsFitTheActiveActionsUse) {
    make();
    EXPECT_TRUE(state->retryModels().empty());
    stage().fetchedModels(
        {{"tallwick",
          {pickerModel("text-a"), pickerModel("seeing", {"vision"}), pickerModel("off", {"vision"}, false)}}});
    Action action;
    action.id = "describe";
    action.input = ActionInput::autoInput;
    stage().activeAction(action);
    EXPECT_EQ(state->retryModels().size(), 2u);
    state->useCapture(CaptureSnapshot{.image = ImagePayload{{1, 2}, "image/png"}});
    ASSERT_EQ(state->retryModels().size(), 1u);
    EXPECT_EQ(state->retryModels().front().id, "seeing");
}

TEST_F(AppStateTest, TheAccountIsMadeOnce) {
    int made = 0;
    make();
    AppState::Options options;
    options.loop = &loop;
    options.platform = provider;
    options.defaults = defaults;
    options.makeAccount = [&made] {
        ++made;
        return std::shared_ptr<OrvanAccount>{};
    };
    auto other = AppState::create(std::move(options));
    other->account();
    other->account();
    EXPECT_EQ(made, 1);
}

// The check may wait on the display server: a recheck runs it off the loop and keeps what it found, so a grant
// made after the last "no" counts at once.
TEST_F(AppStateTest, ARecheckOfAccessRunsOffTheLoopAndKeepsItsAnswer) {
    std::atomic<bool> granted{false};
    std::atomic<bool> onLoopThread{false};
    const std::thread::id loopThread = std::this_thread::get_id();
    AppState::Options options;
    options.loop = &loop;
    options.platform = provider;
    options.defaults = defaults;
    options.accessibilityTrusted = [&] {
        if (std::this_thread::get_id() == loopThread) onLoopThread = true;
        return granted.load();
    };
    auto other = AppState::create(std::move(options));
    EXPECT_FALSE(loop.runUntilDone(other->recheckAccessibilityTrust()));
    EXPECT_FALSE(other->accessibilityTrusted());
    granted = true;
    EXPECT_FALSE(other->accessibilityTrusted());  // the last answer stands until asked again
    EXPECT_TRUE(loop.runUntilDone(other->recheckAccessibilityTrust()));
    EXPECT_TRUE(other->accessibilityTrusted());
    EXPECT_FALSE(onLoopThread);
    loop.runUntilIdle();
}

TEST_F(AppStateTest, EscapeClearsTheQueryFirstThenHides) {
    make();
    desktop.front = RunningApplication{42, "gedit", 7};
    controller->show();
    desktop.focusOwn();
    state->setQuery("text");
    state->escapePressed();
    EXPECT_EQ(state->query(), "");
    EXPECT_TRUE(window->visible);
    state->escapePressed();
    EXPECT_FALSE(window->visible);
}

TEST_F(AppStateTest, BackToActionsKeepsTheResultAndPicksTheFirstVisibleTab) {
    make();
    stage().result("answer");
    state->setMode(Mode::result);
    state->togglePin();
    ASSERT_TRUE(state->pinned());
    AppConfig config = state->config();
    config.hiddenUtilityTabs = {"quick", "bexil-apps"};
    stage().config(config);
    state->backToActions();
    EXPECT_EQ(state->mode(), Mode::actions);
    EXPECT_EQ(state->result(), "answer");
    EXPECT_EQ(state->selectedTab(), "bexil-files");
    EXPECT_FALSE(state->pinned());
}

TEST_F(AppStateTest, ThePinIsSetOnlyWhereAllowedButAlwaysReleased) {
    make();
    state->togglePin();
    EXPECT_FALSE(state->pinned());
    state->setMode(Mode::result);
    state->togglePin();
    EXPECT_TRUE(state->pinned());
    state->togglePin();
    EXPECT_FALSE(state->pinned());
}

// The views put the focus back in their fields when the tick moves: only the operations that begin a showing
// session move it, once each.
TEST_F(AppStateTest, TheSessionTickMovesOnlyWhenAShowingSessionBegins) {
    make();
    struct Case {
        const char* name;
        std::function<void()> operation;
        int ticks;
    };
    const std::vector<Case> cases{
        {"the panel is shown", [&] { state->panelShown(); }, 1},
        {"the panel takes the focus", [&] { state->panelFocused(); }, 1},
        {"a show prepares the state", [&] { state->prepareForShow(); }, 1},
        {"a tool opens", [&] { state->openTool("bexil-calculator"); }, 1},
        {"the Files tab opens", [&] { state->openFilesTab(); }, 1},
        {"the clipboard history opens", [&] { state->openClipboardHistory(std::nullopt); }, 1},
        {"back to the list", [&] { state->backToActions(); }, 1},
        {"back to the Quick tab", [&] { state->backToQuickTab(); }, 1},
        {"a screen area is the context", [&] { state->useScreenArea(CaptureSnapshot{.screenArea = true}); }, 1},
        {"a fresh capture", [&] { state->useCapture(CaptureSnapshot{.selectedText = std::string("x")}); }, 0},
        {"a handed-over text", [&] { state->takeSelectedText("y"); }, 0},
        {"a highlight", [&] { state->highlight(2); }, 0},
        {"a typed query", [&] { state->setQuery("q"); }, 0},
        {"a list message", [&] { state->showListError("Couldn't open it."); }, 0},
        {"a retry model", [&] { state->chooseRetryModel("m"); }, 0},
        {"the pin released", [&] { state->unpin(); }, 0},
    };
    for (const Case& c : cases) {
        const int before = state->sessionTick();
        c.operation();
        EXPECT_EQ(state->sessionTick() - before, c.ticks) << c.name;
    }
}

TEST_F(AppStateTest, AScreenAreaBecomesTheContextAndTheListStartsAtItsTop) {
    make();
    state->setQuery("fix");
    state->highlight(2);
    CaptureSnapshot area;
    area.image = ImagePayload{{1, 2, 3}, "image/png"};
    area.screenArea = true;
    state->useScreenArea(area);
    EXPECT_EQ(state->snapshot(), area);
    EXPECT_EQ(state->selectedIndex(), 0);
    EXPECT_EQ(state->query(), "fix") << "what was typed stays";
}

TEST_F(AppStateTest, AHandedOverTextReplacesOnlyTheSelection) {
    make();
    const CaptureSnapshot captured{.sourceApp = RunningApplication{42, "gedit", 7},
                                   .selectedText = std::string("old words"),
                                   .image = ImagePayload{{1}, "image/png"}};
    state->useCapture(captured);
    state->takeSelectedText("new words");
    CaptureSnapshot expected = captured;
    expected.selectedText = "new words";
    EXPECT_EQ(state->snapshot(), expected);
}

TEST_F(AppStateTest, BackToTheQuickTabEvenWhenTheStripHidesIt) {
    AppConfig config = AppConfig::defaults();
    config.hiddenUtilityTabs = {"quick"};
    ConfigStore(*defaults, wallNowOn(clock)).save(config);
    make();
    state->openTool("bexil-chat");
    state->setMode(Mode::result);
    state->togglePin();
    state->backToQuickTab();
    EXPECT_EQ(state->mode(), Mode::actions);
    EXPECT_EQ(state->selectedTab(), "quick");
    EXPECT_FALSE(state->pinned());
    state->backToActions();
    EXPECT_EQ(state->selectedTab(), "bexil-apps") << "the plain way back takes the first visible tab";
}

TEST_F(AppStateTest, AListMessageStaysUntilTheQueryChanges) {
    make();
    state->showListError("Couldn\u2019t open Text Editor.");
    EXPECT_EQ(state->launcherError(), "Couldn\u2019t open Text Editor.");
    state->setQuery("t");
    state->queryChanged();
    EXPECT_EQ(state->launcherError(), std::nullopt);
}

}  // namespace
}  // namespace orvan

namespace orvan {
namespace {

struct FakeAccountActions final : LauncherAccountActions {
    bool loaded = true;
    std::vector<Action> mac;
    std::optional<std::string> model(const std::string&) const override { return std::nullopt; }
    std::optional<std::string> basedOnID(const std::string&) const override { return std::nullopt; }
    std::string usageKey(const std::string& id) const override { return id; }
    Task<bool> reload() override { return answer(loaded); }
    std::vector<Action> launcherActions() const override { return mac; }
    static Task<bool> answer(bool value) { co_return value; }
};

class ActionLibraryTest : public testing::LauncherPanelTest {
protected:
    void refresh(bool force = true) {
        spawn(loop, state->refreshActionLibrary(force));
        loop.runUntilIdle();
    }
    static std::string library(const std::string& platforms) {
        return R"({"actions":[{"id":"fix","title":"Fix","platforms":)" + platforms + "}]}";
    }
    FakeAccountActions store;
};

TEST_F(ActionLibraryTest, TheSharedLibraryKeepsItsMacActionsWithTheLocalOverrides) {
    AppConfig config = AppConfig::defaults();
    config.actionOverrides["fix"].isEnabled = false;
    ConfigStore(*defaults, wallNowOn(clock)).save(config);
    make({}, false);
    libraryTransport->reply(200, library(R"(["ios","macos"])"));
    refresh();
    ASSERT_EQ(state->library().size(), 1u);
    EXPECT_EQ(state->library().front().id, "fix");
    EXPECT_FALSE(state->library().front().isEnabled);
    EXPECT_FALSE(state->libraryError());
    const std::string url = libraryTransport->requests().front().url;
    EXPECT_NE(url.find("api/v1/action-library?platform=macos&_ts="), std::string::npos);
}

TEST_F(ActionLibraryTest, AFailedOrEmptyRefreshKeepsTheLastList) {
    make({}, false);
    const auto before = state->library();
    libraryTransport->reply(200, library(R"(["macOS","mac"])"));
    refresh();
    EXPECT_EQ(state->libraryError(), "Server returned no actions for this computer.");
    EXPECT_EQ(state->library(), before);
    libraryTransport->reply(200, "{not json");
    refresh();
    EXPECT_TRUE(state->libraryError());
    EXPECT_EQ(state->library(), before);
    AppConfig config = state->config();
    config.autoSyncLibrary = false;
    stage().config(config);
    refresh(false);  // unforced with sync off: nothing is asked
    EXPECT_EQ(libraryTransport->requests().size(), 2u);
}

TEST_F(ActionLibraryTest, TheAccountsMacActionsWinWhenThereAreAny) {
    accountActions = &store;
    Action mine;
    mine.id = "mine";
    mine.title = "Mine";
    store.mac = {mine};
    make();
    refresh();
    ASSERT_EQ(state->library().size(), 1u);
    EXPECT_EQ(state->library().front().id, "mine");
    EXPECT_TRUE(libraryTransport->requests().empty());
    store.loaded = false;  // not loaded: the shared library instead
    libraryTransport->reply(200, library(R"(["macos"])"));
    refresh();
    EXPECT_EQ(state->library().front().id, "fix");
}

TEST_F(ActionLibraryTest, ClearingAnOverrideKeepsItsOtherFields) {
    make();
    AppConfig config = state->config();
    config.actionOverrides["a"].assignedTabID = "code";
    stage().config(config);
    state->updateActionOverride("a");  // nothing to clear: not saved
    EXPECT_FALSE(defaults->contains(ConfigStore::kKey));
    config.actionOverrides["a"].isEnabled = false;
    stage().config(config);
    state->updateActionOverride("a");
    EXPECT_EQ(state->config().actionOverrides.at("a").assignedTabID, "code");
    EXPECT_FALSE(state->config().actionOverrides.at("a").isEnabled);
    EXPECT_EQ(ConfigStore(*defaults, wallNowOn(clock)).load(), state->config());
}

}  // namespace
}  // namespace orvan

namespace orvan {
namespace {

class LauncherModelsTest : public testing::LauncherPanelTest {
protected:
    static Task<std::vector<LLMModel>> list(std::vector<LLMModel> models) { co_return models; }
    void load() {
        spawn(loop, state->loadModels());
        loop.runUntilIdle();
    }
};

TEST_F(LauncherModelsTest, ALoadChoosesModelsOnlyWhereNoneIsConfigured) {
    AppState::RunGateway gateway;
    gateway.signedIn = [] { return true; };
    gateway.listModels = [](bool) {
        return list({pickerModel("hidden-one", {}, false), pickerModel("plain"), pickerModel("seeing", {"vision"})});
    };
    make(std::move(gateway));
    AppConfig config = state->config();
    config.selectedVisionModelID = "kept";
    stage().config(config);
    load();
    EXPECT_EQ(state->config().selectedModelID, "plain");
    EXPECT_EQ(state->config().providerModelSelections.at("tallwick"), "plain");
    EXPECT_EQ(state->config().selectedVisionModelID, "kept");
    EXPECT_EQ(ConfigStore(*defaults, wallNowOn(clock)).load().selectedModelID, "plain");
    EXPECT_EQ(state->chatModels().size(), 2u);
    EXPECT_TRUE(state->modelsLoading().empty());
}

TEST_F(LauncherModelsTest, AFailedLoadKeepsTheListAndAPlatformWithoutSessionSignsTheLauncherOut) {
    bool platformSignedIn = true;
    AppState::RunGateway gateway;
    gateway.signedIn = [&] { return platformSignedIn; };
    gateway.listModels = [](bool) -> Task<std::vector<LLMModel>> { throw PlatformError("gateway_busy"); };
    make(std::move(gateway));
    stage().fetchedModels(std::map<std::string, std::vector<LLMModel>>{{"tallwick", {pickerModel("old")}}});
    load();
    EXPECT_TRUE(state->modelsError().contains("tallwick"));
    EXPECT_EQ(state->fetchedModels().at("tallwick").front().id, "old");
    EXPECT_TRUE(state->signedIn());
    platformSignedIn = false;
    load();
    EXPECT_FALSE(state->signedIn());
    EXPECT_EQ(state->mode(), AppState::Mode::nokey);
}

}  // namespace
}  // namespace orvan
