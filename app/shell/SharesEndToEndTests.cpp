// Files shared into the launcher's chat as the share hand-off brings them (a folder per share in the app group's
// container, then its new-chat link handed over by a later start), through the app's wiring: the launcher panel,
// its chat and the person's Escape. Each showing from hidden starts a new chat; a share that comes while the
// launcher shows the unsent chat of earlier shares joins it; one that does not fit waits, with its folder, and opens
// its own chat once the launcher has hidden.

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "account/session/OrvanAccount.h"
#include "account/views/AccountViewSource.h"
#include "app/chat/LauncherChatTabModule.h"
#include "app/launcher/LauncherModule.h"
#include "app/links/AppLinks.h"
#include "app/links/LinksModule.h"
#include "app/links/SharedItemsFolder.h"
#include "app/shell/OrvanApp.h"
#include "base/UUID.h"
#include "base/async/BlockingGuard.h"
#include "base/async/RuntimeIdle.h"
#include "chat/window/ChatModel.h"
#include "launcher/panel/AppState.h"
#include "launcher/panel/CommandPanel.h"
#include "launcher/panel/PanelController.h"
#include "tests/support/app/OrvanAppWorld.h"
#include "ui/qt/AppKeyMonitor.h"
#include "ui/qt/SingleInstance.h"

namespace orvan {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

struct SharesEndToEndTest : testing::OrvanAppFixture {
    std::map<std::string, fs::path> folderOf;  // each shared file's share folder

    void launchSignedIn() {
        saveDeviceToken("token-a");
        launch();
        ASSERT_EQ(app->account().account()->phase(), AccountPhase::signedIn);
    }

    // As the hand-off does: the files copied into a new share folder, one a slot, then its link handed over by a
    // later start of the app.
    void share(const Names& files) {
        const AllowBlocking copying;  // the hand-off's own process writes these
        const std::string id = UUID::random().lowercase();
        const fs::path folder = paths.appGroupContainer("group.test") / "Share" / id;
        for (std::size_t slot = 0; slot < files.size(); ++slot) {
            fs::create_directories(folder / std::to_string(slot + 1));
            std::ofstream(folder / std::to_string(slot + 1) / files[slot]) << "the text of " << files[slot];
            folderOf[files[slot]] = folder;
        }
        app->receive(ui::Handover{.links = {"orvan://chat/new?share=" + id + "&from=share"}, .activation = {}});
    }

    // Until the work off the loop (listing the share, reading its files) has come back.
    void drain() {
        for (int round = 0; round < 50; ++round) {
            waitForIdleRuntime(std::chrono::seconds(5));
            QApplication::processEvents();
            if (loop.runUntilIdle() == 0) return;
        }
    }

    // The person's Escape in the launcher panel (the panel's key router, as its key monitor hands it the key), and
    // then, unless `thenWait` is false, nothing for as long as waiting shares wait before they open.
    void escape(bool thenWait = true) {
        const auto& panel = app->launcher().controller().panel();
        ASSERT_NE(panel, nullptr);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        const std::optional<Shortcut> key = ui::shortcutOf(press);
        ASSERT_TRUE(key.has_value());
        EXPECT_TRUE(dynamic_cast<CommandPanel&>(*panel).route(*key));
        if (!thenWait) return;
        loop.advance(LinksModule::waitingSharesDelay);
        drain();
    }

    // The launcher's key: the panel comes up over the app in front, on its first tab.
    void launcherKey() {
        app->launcher().controller().toggle();
        drain();
    }

    // Three files in a chat and a fourth that waits for the next one.
    void fillAChatAndWaitWithOne() {
        share({"a.txt", "b.txt", "c.txt"});
        drain();
        share({"d.txt"});
        drain();
        ASSERT_EQ(chatFiles(), (Names{"a.txt", "b.txt", "c.txt"}));
        ASSERT_EQ(chat().error(), AppLinks::sharesNotice(1, 0));
    }

    bool panelShown() const {
        const auto& panel = app->launcher().controller().panel();
        return panel != nullptr && panel->isVisible();
    }

    ChatModel& chat() { return app->launcherChat().chatModel(); }
    Names chatFiles() {
        Names names;
        for (const ChatAttachment& file : chat().files()) names.push_back(file.name);
        return names;
    }
};

// The sequences a person makes, each a table of steps with what the launcher's chat then holds.
TEST_F(SharesEndToEndTest, EachShowingStartsANewChatAndSharesThatComeMeanwhileJoinItOrWait) {
    struct Step {
        enum class Kind { share, shareAtOnce, escape, wait } kind;
        Names files;  // shared (share), or what the chat then holds (escape, wait)
        Names holds;  // what the chat then holds (share)
        std::optional<std::size_t> waiting = std::nullopt;  // the files the chat says wait
        Names kept = {};                                    // files whose share folders must still be there
    };
    using K = Step::Kind;
    const auto shared = [](Names files, Names holds, std::optional<std::size_t> waiting = std::nullopt,
                           Names kept = {}) {
        return Step{K::share, std::move(files), std::move(holds), waiting, kept};
    };
    const auto escapeTo = [](Names holds) { return Step{K::escape, {}, std::move(holds)}; };
    const auto wait = [](int ms) { return Step{K::wait, {std::to_string(ms)}, {}}; };
    struct Case {
        std::string name;
        std::vector<Step> steps;
    };
    std::vector<Case> cases = {
        {"share, Escape, share", {shared({"a.txt"}, {"a.txt"}), escapeTo({}), shared({"b.txt"}, {"b.txt"})}},
        {"two at once", {{K::shareAtOnce, {"a.txt"}, {}}, shared({"b.txt"}, {"a.txt", "b.txt"})}},
        {"0.3 s apart", {shared({"a.txt"}, {"a.txt"}), wait(300), shared({"b.txt"}, {"a.txt", "b.txt"})}},
        {"five 0.2 s apart",
         {shared({"a.txt"}, {"a.txt"}), wait(200), shared({"b.txt"}, {"a.txt", "b.txt"}), wait(200),
          shared({"c.txt"}, {"a.txt", "b.txt", "c.txt"}), wait(200),
          shared({"d.txt"}, {"a.txt", "b.txt", "c.txt"}, 1, {"d.txt"}), wait(200),
          shared({"e.txt"}, {"a.txt", "b.txt", "c.txt"}, 2, {"d.txt", "e.txt"}), escapeTo({"d.txt", "e.txt"}),
          escapeTo({})}},
        {"into a chat holding three files",
         {shared({"a.txt", "b.txt", "c.txt"}, {"a.txt", "b.txt", "c.txt"}),
          shared({"d.txt"}, {"a.txt", "b.txt", "c.txt"}, 1, {"d.txt"}), escapeTo({"d.txt"})}},
    };
    Case eleven{"11 shares with Escape between", {}};
    for (int i = 1; i <= 11; ++i) {
        const std::string name = "file" + std::to_string(i) + ".txt";
        eleven.steps.push_back(shared({name}, {name}));
        eleven.steps.push_back(escapeTo({}));
    }
    cases.push_back(std::move(eleven));

    launchSignedIn();
    for (const Case& sequence : cases) {
        SCOPED_TRACE(sequence.name);
        folderOf.clear();
        for (std::size_t i = 0; i < sequence.steps.size(); ++i) {
            SCOPED_TRACE("step " + std::to_string(i + 1));
            const Step& step = sequence.steps[i];
            switch (step.kind) {
                case K::shareAtOnce: share(step.files); continue;  // the next comes before anything is done
                case K::share:
                    share(step.files);
                    drain();
                    break;
                case K::escape: escape(); break;
                case K::wait:
                    loop.advance(std::chrono::milliseconds(std::stoi(step.files.front())));
                    drain();
                    break;
            }
            if (step.kind == K::wait) continue;
            // The launcher shows the chat its shares came to; hidden by Escape it stays hidden unless shares wait.
            EXPECT_EQ(panelShown(), step.kind != K::escape || !step.holds.empty());
            if (panelShown()) EXPECT_EQ(chatFiles(), step.holds);
            if (step.waiting) {
                EXPECT_EQ(chat().error(), AppLinks::sharesNotice(*step.waiting, 0));
            } else if (!step.holds.empty()) {
                EXPECT_FALSE(chat().error()) << *chat().error();
            }
            for (const auto& [file, folder] : folderOf) {
                const bool kept = std::find(step.kept.begin(), step.kept.end(), file) != step.kept.end();
                // A share's folder goes once its files are in a chat, never before.
                EXPECT_EQ(fs::exists(folder), kept) << file;
            }
        }
        if (panelShown()) escape();
        ASSERT_FALSE(panelShown());
    }
}

// A showing the person opens while a share waits is theirs: the share opens its chat once that showing ends, not
// in it, also when the launcher's key comes 0.05 s after Escape, before the share's moment to open.
TEST_F(SharesEndToEndTest, AShowingThePersonOpensMeanwhileStaysTheirsAndTheShareWaitsForItsEnd) {
    launchSignedIn();
    fillAChatAndWaitWithOne();
    escape(false);
    loop.advance(std::chrono::milliseconds(50));
    launcherKey();
    ASSERT_TRUE(panelShown());
    loop.advance(LinksModule::waitingSharesDelay * 2);
    drain();
    EXPECT_TRUE(panelShown());
    EXPECT_NE(app->launcher().state().mode(), AppState::Mode::chat);
    EXPECT_TRUE(fs::exists(folderOf["d.txt"]));

    escape();
    ASSERT_TRUE(panelShown());
    EXPECT_EQ(app->launcher().state().mode(), AppState::Mode::chat);
    EXPECT_EQ(chatFiles(), (Names{"d.txt"}));
    EXPECT_FALSE(fs::exists(folderOf["d.txt"]));
}

// Signed out, a share that waits is filled into no chat and keeps its folder, through the daily clean-up too; it
// opens its chat after the next sign-in, as a share that came while signed out does.
TEST_F(SharesEndToEndTest, AShareThatWaitsKeepsItsFolderThroughASignOutAndOpensItsChatAtTheNextSignIn) {
    launchSignedIn();
    fillAChatAndWaitWithOne();
    escape(false);
    launcherKey();
    // The launcher's own sign-in state goes and comes back while the account stays signed in (as a refused request
    // of a run makes it): the share still waits for the end of the person's showing.
    app->launcher().state().setSignedIn(false);
    drain();
    app->launcher().state().setSignedIn(true);
    drain();
    EXPECT_NE(app->launcher().state().mode(), AppState::Mode::chat);
    EXPECT_TRUE(fs::exists(folderOf["d.txt"]));

    auto out = spawn(loop, app->account().account()->signOut());
    loop.driveWhile([&out] { return !out.isDone(); });
    drain();
    ASSERT_FALSE(app->launcher().state().signedIn());
    // The person dismisses the launcher's sign-in card, and comes back to it.
    app->launcher().controller().show();
    drain();
    escape();
    launcherKey();
    escape();
    EXPECT_FALSE(panelShown());
    EXPECT_EQ(std::ranges::count(chatFiles(), "d.txt"), 0);
    ASSERT_TRUE(fs::exists(folderOf["d.txt"]));
    // A day later, another share comes: the clean-up of old shares leaves the one that waits alone.
    clock.setWall(std::chrono::system_clock::now() + SharedItemsFolder::maximumAge + std::chrono::hours(1));
    share({"e.txt"});
    drain();
    EXPECT_TRUE(fs::exists(folderOf["d.txt"]));

    backend.sessions["token-new"] = {200, testing::sessionReply("acme", "u1")};
    app->account().views().beginSignIn(false);
    loop.driveWhile([this] { return opened.empty() && app->account().account()->phase() == AccountPhase::signingIn; });
    ASSERT_FALSE(opened.empty());
    app->receive(ui::Handover{.links = {backend.callback()}, .activation = {}});
    loop.driveWhile([this] { return app->account().account()->phase() == AccountPhase::signingIn; });
    settle();
    drain();
    ASSERT_EQ(app->account().account()->phase(), AccountPhase::signedIn);
    ASSERT_TRUE(panelShown());
    EXPECT_EQ(chatFiles(), (Names{"d.txt", "e.txt"}));
    EXPECT_FALSE(fs::exists(folderOf["d.txt"]));
    EXPECT_FALSE(fs::exists(folderOf["e.txt"]));
}

}  // namespace
}  // namespace orvan
