#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include <unistd.h>

#include <chrono>
#include <thread>

#include "account/session/OrvanAccount.h"
#include "app/chat/ChatsModule.h"
#include "app/chat/LauncherChatTabModule.h"
#include "app/shell/OrvanApp.h"
#include "app/windows/AppWindows.h"
#include "app/windows/WindowsModule.h"
#include "chat/window/ChatModel.h"
#include "launcher/actions/ShortcutsActions.h"
#include "launcher/chat/CopyConfirmationView.h"
#include "launcher/chat/LauncherChatTabModel.h"
#include "launcher/clipboard/ClipboardHistoryModel.h"
#include "launcher/clipboard/LauncherClipboard.h"
#include "launcher/foundation/ActionCatalog.h"
#include "launcher/panel/AppState.h"
#include "launcher/panel/InsertRoad.h"
#include "launcher/panel/LauncherNeighbours.h"
#include "os/events/SyntheticKeyboard.h"
#include "os/pasteboard/SimulatedPasteboard.h"
#include "os/permissions/Permissions.h"
#include "os/x11/XcbPasteboard.h"
#include "tests/support/BlockingWorkOnLoop.h"
#include "tests/support/PrivateXServer.h"
#include "tests/support/app/OrvanAppWorld.h"
#include "tests/support/launcher/PanelFakes.h"
#include "tests/support/os/XClipboardOwner.h"
#include "windows/scene/WindowRegistry.h"

namespace orvan {
namespace {

const RunningApplication gedit{42, "gedit", 7};

// The app signed in over a simulated clipboard, keyboard and desktop (an editor in front), with permission to
// type into other apps, and its scripts' actions at hand.
struct LauncherClipboardEndToEndTest : testing::OrvanAppFixture {
    SimulatedPasteboard* board = nullptr;
    SimulatedKeyboard* keyboard = nullptr;
    testing::FakeLauncherDesktop* desktop = nullptr;
    ShortcutsActions* scripts = nullptr;
    testing::BlockingWorkOnLoop typing{loop};  // the keys are read and typed as the loop is driven
    std::shared_ptr<SimulatedPermissionsProbe> permissions = std::make_shared<SimulatedPermissionsProbe>();
    // Set before the launch: the app's clipboard in place of the simulated one (`board` stays null then).
    std::function<std::unique_ptr<Pasteboard>(RunLoop&)> clipboard;

    void launchSignedIn() {
        saveDeviceToken("token-a");
        permissions->trusted = true;
        OrvanApp::Options env = options();
        env.desktop.permissions = permissions;
        env.desktop.pasteboard = [this](RunLoop& on) -> std::unique_ptr<Pasteboard> {
            if (clipboard) return clipboard(on);
            auto made = std::make_unique<SimulatedPasteboard>();
            board = made.get();
            return made;
        };
        env.desktop.launcher.desktop = [this]() -> std::unique_ptr<LauncherDesktop> {
            auto made = std::make_unique<testing::FakeLauncherDesktop>();
            made->front = gedit;
            desktop = made.get();
            return made;
        };
        env.desktop.launcher.keyboard = [this]() -> std::unique_ptr<SyntheticKeyboard> {
            auto made = std::make_unique<SimulatedKeyboard>();
            keyboard = made.get();
            return made;
        };
        env.desktop.launcher.typing = &typing;
        env.desktop.serveScripts = [this](ShortcutsActions& actions) {
            scripts = &actions;
            return std::shared_ptr<void>();
        };
        app = std::make_unique<OrvanApp>(env);
        app->launch();
        settle();
        ASSERT_EQ(app->account().account()->phase(), AccountPhase::signedIn);
        ASSERT_TRUE((board || clipboard) && keyboard && desktop && scripts);
    }
    AppState& state() { return app->launcher().state(); }
    void pass(double seconds) {
        loop.advance(std::chrono::duration_cast<Duration>(std::chrono::duration<double>(seconds)));
    }
    ClipboardHistoryModel& history() {
        auto* tab = dynamic_cast<LauncherClipboard*>(state().neighbours().clipboard);
        EXPECT_NE(tab, nullptr);
        return tab->history();
    }
    // The newest text of the history; empty when there is none.
    std::string newestClip() {
        const auto& records = history().records();
        return records.empty() ? std::string() : records.front().text.value_or("");
    }
    void copy(const std::string& text) {
        PasteboardItem item;
        item.data[std::string(Pasteboard::textType)] = Bytes(text.begin(), text.end());
        board->externalWrite({item});
        // The history reads it off the loop and stores it on its own strand.
        loop.driveWhile([&] { return newestClip() != text; });
    }
};

TEST_F(LauncherClipboardEndToEndTest, AHistoryItemIsPastedIntoTheAppTheLauncherWasOpenedOver) {
    launchSignedIn();
    copy("hello from the editor");
    copy("a later copy");

    app->launcher().showClipboardHistory();
    loop.runUntilIdle();
    ASSERT_EQ(state().mode(), AppState::Mode::clipboard);
    LauncherClipboardTab* tab = state().neighbours().clipboard;
    ASSERT_NE(tab, nullptr);
    tab->moveSelection(1);
    tab->useSelected(true);  // Return on the second row
    pass(1);

    ASSERT_FALSE(desktop->activated.empty());
    EXPECT_EQ(desktop->activated.back(), gedit);
    EXPECT_EQ(keyboard->pasteKeys(), std::vector<PasteKeys>{PasteKeys::controlV});
    // The item stays on the clipboard (marked as the history's own) and heads the history once its use is noted.
    EXPECT_EQ(board->string(), "hello from the editor");
    loop.driveWhile([&] { return newestClip() != "hello from the editor"; });
}

TEST_F(LauncherClipboardEndToEndTest, TheCopyAnInsertCouldNotPutBackStaysInTheHistory) {
    launchSignedIn();
    copy("an older copy");
    // The person copies and at once inserts an answer where it cannot be pasted (no app to paste into): the answer
    // is left on the clipboard for the person to paste, an ordinary copy, before the history read their copy.
    PasteboardItem own;
    own.data[std::string(Pasteboard::textType)] = toBytes("the person's own copy");
    board->externalWrite({own});
    app->launcher().insertRoad()->insert("87", CaptureSnapshot{});
    pass(1);
    EXPECT_EQ(board->string(), "87");
    for (int turn = 0; turn < 50 && history().records().size() < 3; ++turn) pass(0.1);
    std::vector<std::string> texts;
    for (const ClipboardRecord& record : history().records()) texts.push_back(record.text.value_or(""));
    // Their copy is not lost: the history keeps it.
    EXPECT_NE(std::find(texts.begin(), texts.end(), "the person's own copy"), texts.end())
        << ::testing::PrintToString(texts);
}

// The capsule that says an insert was not pasted, or null when none shows.
const CopyConfirmationView* shownConfirmation() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->objectName() != "copyConfirmationPanel" || !window->isVisible()) continue;
        if (auto* view = window->findChild<CopyConfirmationView*>()) return view;
    }
    return nullptr;
}

// The launcher's Insert where the editor never comes forward: nothing is pasted, so the answer waits on the
// clipboard, marked transient (no history records it), the person's own copy goes to the history, and the
// launcher says, where it was and without taking the focus, that the answer is there to paste with Ctrl+V.
TEST_F(LauncherClipboardEndToEndTest, AnInsertThatCouldNotPasteLeavesTheAnswerAndSaysHowToPasteIt) {
    launchSignedIn();
    copy("the person's own copy");
    app->launcher().show();
    loop.runUntilIdle();
    ASSERT_EQ(state().snapshot().sourceApp, gedit);
    desktop->focusOwn();  // the launcher in front; the editor will not come back
    desktop->activationBringsFront = false;
    testing::AppStateStage(state()).activeAction(ActionCatalog::actions().front()).result("The answer.").sending(false);
    state().deliverResult(ActionOutputMode::paste);
    pass(2);

    EXPECT_TRUE(keyboard->pasteKeys().empty());
    EXPECT_EQ(board->string(), "The answer.");
    ASSERT_EQ(board->contents().size(), 1u);
    EXPECT_TRUE(board->contents().front().data.contains(std::string(InsertRoad::transientType)));
    const CopyConfirmationView* said = shownConfirmation();
    ASSERT_NE(said, nullptr);
    EXPECT_EQ(said->words().toStdString(), "Not pasted. It's on the clipboard: switch to your app and press Ctrl+V.");
    EXPECT_TRUE(said->failed());
    // The history holds the person's copy, and not the answer.
    for (int turn = 0; turn < 20; ++turn) pass(0.1);
    ASSERT_FALSE(history().records().empty());
    EXPECT_EQ(newestClip(), "the person's own copy");
    pass(2);
    EXPECT_EQ(shownConfirmation(), nullptr);  // gone after a moment
}

// Inserts from the chats where the editor never comes forward: each leaves its own answer on the clipboard and says
// so where it was asked. The launcher's chat, which hid the launcher for it, says it where the launcher was, as
// the launcher's Insert does; a main window's chat in its own banner, and the other chat hears of neither.
TEST_F(LauncherClipboardEndToEndTest, AChatsInsertThatCouldNotPasteLeavesItsOwnAnswerAndSaysSoWhereItWasAsked) {
    launchSignedIn();
    const auto scenes = app->windows().registry().openScenes();
    ASSERT_FALSE(scenes.empty());
    ChatModel& window = app->chats().model(*scenes.front());
    ChatModel& launcher = app->launcherChat().chatModel();
    app->launcher().show();
    loop.runUntilIdle();
    desktop->focusOwn();
    desktop->activationBringsFront = false;

    launcher.insert("the launcher's answer", ChatTargetApp{"7", "gedit", false});
    pass(2);
    EXPECT_TRUE(keyboard->pasteKeys().empty());
    EXPECT_EQ(board->string(), "the launcher's answer");
    const CopyConfirmationView* said = shownConfirmation();
    ASSERT_NE(said, nullptr);
    EXPECT_EQ(said->words().toStdString(), "Not pasted. It's on the clipboard: switch to your app and press Ctrl+V.");
    EXPECT_TRUE(launcher.insertFailure().has_value());
    EXPECT_FALSE(window.insertFailure().has_value());
    pass(3);
    ASSERT_EQ(shownConfirmation(), nullptr);

    window.insert("the window's answer", ChatTargetApp{"7", "gedit", false});
    pass(2);
    EXPECT_EQ(board->string(), "the window's answer");
    EXPECT_TRUE(window.insertFailure().has_value());
    EXPECT_EQ(shownConfirmation(), nullptr);
}

// On a real X clipboard, a password that another program copies marked concealed never reaches the history
// (nor the cloud clipboard, which takes what the history stores): not when copied, not when an insert with no app
// to paste into hands the person's saved copy to the history, and not after a paste, which puts it back with its
// mark for every other reader.
TEST_F(LauncherClipboardEndToEndTest, AConcealedPasswordStaysOutOfTheHistoryAcrossInserts) {
    if (!testing::PrivateXServer::available()) GTEST_SKIP() << "Xvfb is not installed";
    testing::PrivateXServer x;
    testing::ToolkitWriter toolkit(x.display());
    XcbPasteboard* xboard = nullptr;
    clipboard = [&](RunLoop& on) {
        auto made = std::make_unique<XcbPasteboard>(on, toolkit, x.display());
        xboard = made.get();
        return made;
    };
    launchSignedIn();
    std::vector<std::string> stored;
    auto watch = history().observeStored([&](const ClipboardRecord& r) { stored.push_back(r.text.value_or("")); });
    const auto waitFor = [&](const std::function<bool()>& done) {
        for (int turn = 0; turn < 400 && !done(); ++turn) {
            pass(0.01);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return done();
    };
    const auto settleReads = [&] { waitFor([] { return false; }); };
    const std::string concealed = "org.nspasteboard.ConcealedType";
    const std::string password = "hunter2-bank-password";
    testing::ClipboardOwner ordinary(x.display(), {{"UTF8_STRING", "an ordinary copy"}});
    ASSERT_TRUE(waitFor([&] { return newestClip() == "an ordinary copy"; }));

    {
        testing::ClipboardOwner bank(x.display(), {{"UTF8_STRING", password}, {concealed, ""}});
        ASSERT_TRUE(waitFor([&] { return xboard->string() == password; }));
        settleReads();
        app->launcher().insertRoad()->insert("87", CaptureSnapshot{});
        settleReads();
        EXPECT_EQ(xboard->string(), "87");
    }
    {
        testing::ClipboardOwner bank(x.display(), {{"UTF8_STRING", password}, {concealed, ""}});
        ASSERT_TRUE(waitFor([&] { return xboard->string() == password; }));
        app->launcher().insertRoad()->insert("88", CaptureSnapshot{.sourceApp = gedit});
        ASSERT_TRUE(waitFor([&] { return !keyboard->pasteKeys().empty() && xboard->string() == password; }));
    }
    // What the clipboard offers other programs after the paste: the password, with its mark.
    SimulatedPasteboard nothing;
    XcbPasteboard other(loop, nothing, x.display(), static_cast<std::int32_t>(::getpid()) + 1);
    ASSERT_TRUE(waitFor([&] { return other.string() == password; }));
    const auto types = other.types();
    EXPECT_NE(std::find(types.begin(), types.end(), concealed), types.end()) << ::testing::PrintToString(types);
    settleReads();
    EXPECT_EQ(std::count(stored.begin(), stored.end(), password), 0) << ::testing::PrintToString(stored);
    for (const ClipboardRecord& record : history().records()) EXPECT_NE(record.text, password);
}

TEST_F(LauncherClipboardEndToEndTest, ChatAboutItOpensTheLauncherChatWithTheItemAttached) {
    launchSignedIn();
    copy("a paragraph to ask about");
    app->launcher().showClipboardHistory();
    loop.runUntilIdle();
    state().neighbours().clipboard->askChatAboutSelected();  // Ctrl+8
    loop.runUntilIdle();

    EXPECT_EQ(state().mode(), AppState::Mode::chat);
    auto* chat = dynamic_cast<LauncherChatTabModel*>(state().neighbours().chat);
    ASSERT_NE(chat, nullptr);
    const auto& files = chat->chat().files();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files.front().name, "Clipboard.txt");
}

TEST_F(LauncherClipboardEndToEndTest, ScriptsRunAQuickActionOnTheirTextAndReadTheNewestClip) {
    launchSignedIn();
    EXPECT_THROW(scripts->clipboardItem(), OrvanShortcutError);
    copy("copied words");
    EXPECT_EQ(scripts->clipboardItem(), "copied words");

    if (HasFailure()) return;  // no run would start
    // The run starts once the launcher has looked for an interrupted one (off the loop).
    const auto running = [&](const std::string& id) {
        return state().activeAction() && state().activeAction()->id == id;
    };
    scripts->runQuickAction("concise", std::string("a script's long winded words"));
    ASSERT_EQ(state().snapshot().selectedText, "a script's long winded words");
    loop.driveWhile([&] { return !running("concise"); });

    // Without a text of its own the clipboard's text is the input.
    scripts->runQuickAction("improve", std::nullopt);
    ASSERT_EQ(state().snapshot().selectedText, "copied words");
    loop.driveWhile([&] { return !running("improve"); });
    EXPECT_THROW(scripts->runQuickAction("no-such-action", std::nullopt), OrvanShortcutError);
}

}  // namespace
}  // namespace orvan
