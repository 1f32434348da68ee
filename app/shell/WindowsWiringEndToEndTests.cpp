// What a main window reaches of the recordings and the launcher through the app's own wiring against the local
// backend fixture: the sidebar's live row and recording buttons while a capture runs, the row menu of a
// recording on the account (the same in the sidebar and on the recordings home list) and its "Chat about
// this", the recording page's "Chat about this" and its notice, the recorder's "Sign in again", the sign-in
// gate's reading of the launcher state and the deleted recording's strip in the person's locale.

#include <gtest/gtest.h>
#include <httplib.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QWidget>

#include <chrono>
#include <thread>

#include <nlohmann/json.hpp>

#include "account/views/SignInGateModel.h"
#include "app/chat/ChatsModule.h"
#include "app/library/LibraryModule.h"
#include "app/recordings/RecordingsModule.h"
#include "app/windows/AppWindows.h"
#include "base/Time.h"
#include "chat/window/ChatModel.h"
#include "core/jobs/ItemActivity.h"
#include "launcher/panel/AppState.h"
#include "launcher/panel/testdata/AppStateStage.h"
#include "recordings/controller/LocalPlayer.h"
#include "recordings/controller/RecordingsModel.h"
#include "tests/support/LocalBackendRecordings.h"
#include "tests/support/ScopedICULocale.h"
#include "tests/support/app/LocalBackendAppFixture.h"
#include "tests/support/app/MicrophoneTone.h"
#include "ui/design/TextView.h"
#include "windows/library/LibraryModel.h"
#include "windows/scene/MainNavigation.h"
#include "windows/scene/WindowRegistry.h"
#include "windows/scene/WindowScene.h"
#include "windows/views/SidebarItemRow.h"
#include "windows/views/SidebarLibraryList.h"
#include "windows/views/ViewParts.h"

namespace orvan {
namespace {

using nlohmann::json;

// The platform's answer to "/v1/me/access" for one payer account: "personal" (paying alone) or "organization".
void answerAccess(testing::LoopbackResponse& response, const std::string& kind, const std::string& plan) {
    const json account = {{"account_id", "6f1c2a4e-8d3b-4c5a-9e7f-0a1b2c3d4e5f"},
                          {"kind", kind},
                          {"name", kind == "organization" ? "Acme" : "Ada"},
                          {"role", kind == "organization" ? "member" : "owner"},
                          {"plan", {{"status", "active"}, {"covered_until", "2099-01-01T00:00:00Z"}}},
                          {"can_view", true},
                          {"can_spend", true}};
    response.status = 200;
    response.setHeader("Content-Type", "application/json");
    response.body = json{{"schema_version", 2},
                         {"app_id", "orvan"},
                         {"user_id", "user-local"},
                         {"valid_until", formatRFC3339(std::chrono::system_clock::now() + std::chrono::hours(1))},
                         {"plan", plan},
                         {"account_id", account["account_id"]},
                         {"accounts", json::array({account})}}
                        .dump();
}

struct WindowsWiringEndToEndTest : testing::LocalBackendAppFixture {
    WindowsWiringEndToEndTest() : LocalBackendAppFixture(json{{"name", "window wiring"}}) {}

    const UUID weekly = *UUID::parse(testing::LocalBackendRecordings::kWeeklySyncID);

    std::shared_ptr<WindowScene> scene() { return app->windows().registry().openScenes().front(); }

    // A widget of the main window by its object name, when it shows there (`T` tells the sidebar's rows from
    // the home list's, which share their names' form).
    template <class T = QWidget>
    T* shown(const QString& name) {
        WindowRegistry& registry = app->windows().registry();
        if (registry.roster().entries().empty()) return nullptr;
        QWidget* window = registry.window(registry.roster().entries().front().id);
        if (window == nullptr) return nullptr;
        for (QWidget* widget : window->findChildren<QWidget*>(name))
            if (widget->isVisibleTo(window))
                if (auto* found = dynamic_cast<T*>(widget)) return found;
        return nullptr;
    }

    // Signed in with the recordings' access confirmed and the account's recording in the server library.
    void signInWithRecordings() {
        launchWithRecordings();
        ASSERT_TRUE(signInThroughBrowser());
        ShortcutsRecordings& scripts = app->recordings().scripts();
        ASSERT_TRUE(driveFor([&] { return !scripts.token() || !scripts.userID() || scripts.recordings().empty(); }));
    }

    void openPage(const UUID& id) {
        scene()->navigation().open(MainNavigation::Page::recordingPage(id, MainNavigation::RecordingTab::transcript));
    }

    // The chat session the local backend made for the recording's "Chat about this".
    std::string chatSessionOf(const UUID& recording) {
        const json chats = local.recordingsRecord()["controller"]["chats"];
        const auto found = chats.find(recording.lowercase());
        return found == chats.end() ? std::string() : found->value("session_id", "");
    }

    // Whether the window's chat shows the session, loaded under its title from the chat list.
    bool chatShows(const std::string& session, const std::string& title) {
        ChatModel& chat = app->chats().model(*scene());
        return scene()->navigation().section() == MainNavigation::Section::chat && !session.empty() &&
               chat.thread().sessionID == session && chat.thread().title == title && !chat.error() && !chat.loading();
    }

    // What the window's chat shows, for a failure's message.
    std::string chatState() {
        ChatModel& chat = app->chats().model(*scene());
        return "\"" + chat.thread().title + "\" " + chat.thread().sessionID.value_or("no session") + " " +
               chat.error().value_or("no error") + (chat.loading() ? " loading" : "");
    }

    static std::vector<std::string> titles(const std::vector<MenuEntry>& entries) {
        std::vector<std::string> out;
        for (const MenuEntry& entry : entries)
            if (entry.kind != MenuEntry::Kind::divider) out.push_back(entry.title);
        return out;
    }
};

// Meeting audio is what the desktop plays: while it is recorded the app plays nothing, and a recording's Play
// says why; the capture's end lets it play again.
TEST_F(WindowsWiringEndToEndTest, WhileMeetingAudioIsRecordedTheAppPlaysNothing) {
    signInWithRecordings();
    RecordingsModel& controller = app->recordings().controller();
    LocalPlayer& player = app->recordings().player();
    EXPECT_EQ(player.held(), std::nullopt);

    auto started = spawn(loop, controller.startRecording("Call", {SourceKind::microphone, SourceKind::meetingAudio},
                                                         true, false, std::nullopt, std::nullopt));
    ASSERT_TRUE(driveFor([&] { return !started.isDone(); }));
    ASSERT_TRUE(controller.activeID().get().has_value()) << controller.notice().get().value_or("no notice");
    EXPECT_EQ(player.held(), std::string(LocalPlayer::kHeldForMeetingAudio));

    auto finished = spawn(loop, controller.finishRecording());
    ASSERT_TRUE(driveFor([&] { return !finished.isDone(); }));
    EXPECT_EQ(player.held(), std::nullopt);
}

// While a capture runs, the sidebar shows it as its first row with its title and clock, offers the way back to
// the recorder and no second new recording; when it ends, all of that goes.
TEST_F(WindowsWiringEndToEndTest, TheSidebarShowsTheRunningCaptureAndHoldsBackANewRecording) {
    audio->addSource({.name = "mic", .description = "Microphone", .rate = 48000, .channels = 1});
    audio->setDefaultSource("mic");
    signInWithRecordings();
    RecordingsModel& controller = app->recordings().controller();
    auto* newRecording = shown<ClickableView>("newRecording");
    ASSERT_NE(newRecording, nullptr);
    EXPECT_TRUE(newRecording->isEnabled());
    EXPECT_EQ(shown("backToRecording"), nullptr);
    EXPECT_EQ(shown("liveRow"), nullptr);

    auto started = spawn(
        loop, controller.startRecording("Standup", {SourceKind::microphone}, true, false, std::nullopt, std::nullopt));
    ASSERT_TRUE(driveFor([&] { return !started.isDone(); }));
    ASSERT_TRUE(controller.activeID().get().has_value()) << controller.notice().get().value_or("no notice");
    ASSERT_TRUE(settleUntil([&] { return shown("liveRow") != nullptr; }, std::chrono::seconds(20)));
    QWidget* live = shown("liveRow");
    const auto texts = [&] {
        QStringList out;
        for (QWidget* child : live->findChildren<QWidget*>())
            if (auto* text = dynamic_cast<ui::TextView*>(child)) out << text->text();
        return out.join(" | ");
    };
    EXPECT_TRUE(texts().contains("Standup")) << texts().toStdString();
    auto* clock = dynamic_cast<ui::TextView*>(live->findChild<QWidget*>("elapsed"));
    ASSERT_NE(clock, nullptr);
    EXPECT_TRUE(clock->text().contains(":")) << texts().toStdString();
    EXPECT_EQ(live->accessibleName(), "Recording: Standup");
    // The first row of the list: above every library row.
    for (QWidget* widget : QApplication::allWidgets())
        if (dynamic_cast<SidebarItemRow*>(widget) != nullptr && widget->isVisible())
            EXPECT_LT(live->mapTo(live->window(), QPoint(0, 0)).y(), widget->mapTo(widget->window(), QPoint(0, 0)).y())
                << widget->objectName().toStdString();
    // "+" beside Recordings opens no second new-recording sheet; the red dot goes back to the recorder.
    EXPECT_FALSE(newRecording->isEnabled());
    newRecording->press();
    EXPECT_EQ(scene()->navigation().overlay(), std::nullopt);
    ASSERT_NE(shown<ClickableView>("backToRecording"), nullptr);
    shown<ClickableView>("backToRecording")->press();
    EXPECT_EQ(scene()->navigation().section(), MainNavigation::Section::recordings);
    EXPECT_EQ(scene()->navigation().page(), MainNavigation::Page::recorder());

    auto finished = spawn(loop, controller.finishRecording());
    ASSERT_TRUE(driveFor([&] { return !finished.isDone(); }));
    ASSERT_TRUE(settleUntil([&] { return shown("liveRow") == nullptr; }, std::chrono::seconds(20)))
        << controller.activeID().get().has_value();
    EXPECT_TRUE(newRecording->isEnabled());
    EXPECT_EQ(shown("backToRecording"), nullptr);
}

// While the window is minimised its sidebar follows none of the running capture's seconds: the library list is
// neither made again nor its live row changed; restored, the row's clock shows the capture's time at once.
TEST_F(WindowsWiringEndToEndTest, AMinimisedWindowsSidebarFollowsNoCaptureClockAndShowsItsTimeOnceRestored) {
    signInWithRecordings();
    RecordingsModel& controller = app->recordings().controller();
    testing::MicrophoneTone tone(*audio);
    auto started = spawn(
        loop, controller.startRecording("Standup", {SourceKind::microphone}, true, false, std::nullopt, std::nullopt));
    ASSERT_TRUE(driveFor([&] { return !started.isDone(); }));
    ASSERT_TRUE(controller.activeID().get().has_value()) << controller.notice().get().value_or("no notice");
    const auto seconds = [&] { return controller.telemetry().get() ? controller.telemetry().get()->seconds : -1.0; };
    ASSERT_TRUE(settleUntil([&] { return shown("liveRow") != nullptr && seconds() >= 1; }, std::chrono::seconds(20)));
    auto* list = shown<SidebarLibraryList>("libraryList");
    ASSERT_NE(list, nullptr);
    auto* clock = dynamic_cast<ui::TextView*>(shown("liveRow")->findChild<QWidget*>("elapsed"));
    ASSERT_NE(clock, nullptr);
    const auto capturesTime = [&] {
        return ItemActivity::elapsed(app->recordings().sidebar().activeCapture()->elapsedSeconds);
    };
    ASSERT_TRUE(settleUntil([&] { return clock->text().toStdString() == capturesTime(); }));

    QWidget* window = list->window();
    window->setWindowState(Qt::WindowMinimized);
    QApplication::processEvents();
    int made = 0;
    int rowsChanged = 0;
    auto watchingList = list->model().changes().observe([&] { ++made; });
    auto watchingRows = list->model().rows().observe([&] { ++rowsChanged; });
    const QString before = clock->text();
    const double from = seconds();
    ASSERT_TRUE(settleUntil([&] { return seconds() >= from + 2.5; }, std::chrono::seconds(30)));
    EXPECT_EQ(made, 0);
    EXPECT_EQ(rowsChanged, 0);
    EXPECT_EQ(clock->text(), before);

    window->setWindowState(Qt::WindowNoState);
    EXPECT_EQ(clock->text().toStdString(), capturesTime());
    EXPECT_NE(clock->text(), before);
    EXPECT_EQ(made, 0);
    EXPECT_EQ(rowsChanged, 1);

    auto finished = spawn(loop, controller.finishRecording());
    ASSERT_TRUE(driveFor([&] { return !finished.isDone(); }));
}

// The home list's row of a recording on the account offers the menu of its sidebar row, item for item; the
// sidebar row's "Chat about this" opens the chat the service made, listed under the recording's title.
TEST_F(WindowsWiringEndToEndTest, ARecordingOnTheAccountHasTheSidebarsMenuOnTheHomeListAndChatsAboutIt) {
    signInWithRecordings();
    auto* sidebarRow = static_cast<SidebarItemRow*>(nullptr);
    ASSERT_TRUE(settleUntil(
        [&] { return (sidebarRow = shown<SidebarItemRow>("row:" + QString::fromStdString(weekly.lowercase()))); },
        std::chrono::seconds(20)));
    const std::vector<std::string> sidebarTitles = titles(sidebarRow->menuEntries());
    ASSERT_NE(std::find(sidebarTitles.begin(), sidebarTitles.end(), "Chat about this"), sidebarTitles.end());

    scene()->navigation().open(MainNavigation::Page::home());
    QWidget* homeRow = nullptr;
    ASSERT_TRUE(settleUntil(
        [&] {
            homeRow = shown("row:" + QString::fromStdString(weekly.uppercase()));
            return homeRow != nullptr && dynamic_cast<SidebarItemRow*>(homeRow) == nullptr;
        },
        std::chrono::seconds(20)));
    QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(5, 5), homeRow->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(homeRow, &click);
    QMenu* menu = nullptr;
    for (QMenu* candidate : homeRow->findChildren<QMenu*>())
        if (candidate->isVisible()) menu = candidate;
    ASSERT_NE(menu, nullptr);
    std::vector<std::string> homeTitles;
    for (QAction* action : menu->actions())
        if (!action->isSeparator()) homeTitles.push_back(action->text().toStdString());
    EXPECT_EQ(homeTitles, sidebarTitles);
    menu->close();

    for (const MenuEntry& entry : sidebarRow->menuEntries())
        if (entry.title == "Chat about this") entry.action();
    ASSERT_TRUE(driveFor([&] { return chatSessionOf(weekly).empty(); }));
    EXPECT_TRUE(
        settleUntil([&] { return chatShows(chatSessionOf(weekly), "Weekly product sync"); }, std::chrono::seconds(20)))
        << chatState();
}

// The recording page's "Chat about this" opens the session the service names; where the service makes none,
// the page stays and says why in the controller's words.
TEST_F(WindowsWiringEndToEndTest, TheRecordingPageOpensTheChatAboutItOrSaysWhyNot) {
    httplib::Client fixture("127.0.0.1", local.port());
    const auto quiet = fixture.Post("/local/recordings?title=Quiet%20room&passages=0&key=" + local.key());
    ASSERT_TRUE(quiet && quiet->status / 100 == 2) << (quiet ? quiet->body : "no answer");
    const UUID quietID = *UUID::parse(json::parse(quiet->body)["id"].get<std::string>());
    signInWithRecordings();
    // Wide enough for the header's commands (a narrower window has them in the page's More menu).
    WindowRegistry& registry = app->windows().registry();
    registry.window(registry.roster().entries().front().id)->resize(1280, 800);
    const auto chatButton = [&]() -> QAbstractButton* {
        auto* page = shown("recordingPage");
        auto* button = page != nullptr ? page->findChild<QAbstractButton*>("chatAbout") : nullptr;
        return button != nullptr && button->isVisible() && button->isEnabled() ? button : nullptr;
    };

    openPage(quietID);
    ASSERT_TRUE(settleUntil([&] { return chatButton() != nullptr; }, std::chrono::seconds(20)));
    chatButton()->click();
    ASSERT_TRUE(driveFor([&] {
        auto* notice = shown<ui::TextView>("chatNotice");
        return notice == nullptr || notice->text().isEmpty();
    }));
    EXPECT_EQ(shown<ui::TextView>("chatNotice")->text().toStdString(),
              "Nothing is transcribed yet. Chat about this opens once the first words are in.");
    EXPECT_EQ(scene()->navigation().section(), MainNavigation::Section::recordings);

    openPage(weekly);
    ASSERT_TRUE(settleUntil(
        [&] {
            QWidget* page = shown("recordingPage");
            return page != nullptr && page->findChild<QAbstractButton*>("pageTitle")->text().startsWith("Weekly") &&
                   chatButton() != nullptr;
        },
        std::chrono::seconds(20)));
    chatButton()->click();
    ASSERT_TRUE(driveFor([&] { return chatSessionOf(weekly).empty(); }));
    EXPECT_TRUE(
        settleUntil([&] { return chatShows(chatSessionOf(weekly), "Weekly product sync"); }, std::chrono::seconds(20)))
        << chatState();
}

// The recorder's "Sign in again" goes through the launcher state's sign-in: the held account signs in again in the
// browser, and someone else signing in there is taken as another person, whose launcher starts afresh.
TEST_F(WindowsWiringEndToEndTest, TheRecordersSignInAgainTellsAnotherPersonFromTheOneSignedIn) {
    signInWithRecordings();
    AppState& state = app->launcher().state();
    testing::AppStateStage(state).result("the first person's answer");
    const std::optional<CachedSession> first = app->account().account()->session();
    ASSERT_TRUE(first);
    // The browser signs in someone else on this device.
    const testing::SessionFacts other{first->issuer, "person-other", first->deviceID, "grace@example.com",
                                      local.origin()};
    local.server().route("GET", "/api/v1/session",
                         [other](const testing::LoopbackRequest&, testing::LoopbackResponse& response) {
                             response.status = 200;
                             response.setHeader("Content-Type", "application/json");
                             response.body = testing::LocalBackend::sessionReply(other);
                         });

    // While the launcher's account is busy (its access check is out) the sign-in does not start.
    local.server().route("GET", "/v1/me/access",
                         [](const testing::LoopbackRequest&, testing::LoopbackResponse& response) {
                             std::this_thread::sleep_for(std::chrono::seconds(2));
                             answerAccess(response, "personal", "pro");
                         });
    const std::size_t pages = opened.size();
    state.refreshAccess(true);
    ASSERT_TRUE(driveFor([&] { return !state.accountBusy(); }));
    app->recordings().controller().performRecorderAction(weekly, "sign_in_again");
    EXPECT_TRUE(driveFor([&] { return state.accountBusy(); }));
    EXPECT_EQ(opened.size(), pages);
    EXPECT_NE(app->account().account()->phase(), AccountPhase::signingIn);

    app->recordings().controller().performRecorderAction(weekly, "sign_in_again");
    ASSERT_TRUE(driveFor([&] { return opened.size() == pages; }));
    EXPECT_EQ(app->account().account()->phase(), AccountPhase::signingIn);
    EXPECT_NE(opened.back().find("sign_in=again"), std::string::npos) << opened.back();
    ASSERT_TRUE(finishSignInInBrowser());
    ASSERT_TRUE(driveFor([&] {
        const std::optional<CachedSession>& now = app->account().account()->session();
        return !now || now->subject != "person-other";
    }));
    // The first person's launcher state is not the second's.
    EXPECT_TRUE(driveFor([&] { return state.result() == "the first person's answer"; })) << state.result();
    EXPECT_TRUE(state.signedIn());
}

// The sign-in gate reads the launcher state: its account check and whether the payer is a team.
TEST_F(WindowsWiringEndToEndTest, TheSignInGateReadsTheLaunchersPayerAndAccountCheck) {
    // The person pays through an organization.
    local.server().route("GET", "/v1/me/access",
                         [](const testing::LoopbackRequest&, testing::LoopbackResponse& response) {
                             answerAccess(response, "organization", "team");
                         });
    launch();
    SignInGateLauncher& gate = app->windows().signInLauncher();
    EXPECT_FALSE(gate.teamPayer());
    ASSERT_TRUE(signInThroughBrowser());
    AppState& state = app->launcher().state();
    EXPECT_TRUE(driveFor([&] { return !state.selectedPayer(); }));
    EXPECT_TRUE(gate.teamPayer());
    EXPECT_TRUE(gate.signedIn());
    EXPECT_EQ(gate.busy(), state.accountBusy());
}

// The gate's Sign in goes through the launcher state: while its account is busy (here a sign-out still
// finishing) it starts nothing; once the launcher is free it starts the browser sign-in.
TEST_F(WindowsWiringEndToEndTest, TheSignInGatesButtonSignsInThroughTheLauncherState) {
    launch();
    AppState& state = app->launcher().state();
    SignInGateModel& gate = app->windows().signInGate();
    state.signOut();
    ASSERT_TRUE(state.accountBusy());
    gate.perform(SignInGateContent::Action::signIn);
    EXPECT_NE(app->account().account()->phase(), AccountPhase::signingIn);
    ASSERT_TRUE(driveFor([&] { return state.accountBusy(); }));
    EXPECT_TRUE(opened.empty());

    gate.perform(SignInGateContent::Action::signIn);
    EXPECT_EQ(app->account().account()->phase(), AccountPhase::signingIn);
    EXPECT_TRUE(driveFor([&] { return opened.empty(); }));
    EXPECT_TRUE(finishSignInInBrowser());
}

// A deleted recording's strip writes its date in the person's locale.
TEST_F(WindowsWiringEndToEndTest, ADeletedRecordingsStripWritesItsDateInThePersonsLocale) {
    const testing::ScopedICULocale japanese("ja_JP");
    launch();
    ASSERT_TRUE(signInThroughBrowser());
    LibraryModel& library = app->library().model();
    const auto recording = [&]() -> std::optional<LibraryItem> {
        for (const LibraryItem& item : library.items())
            if (item.id == weekly.lowercase()) return item;
        return std::nullopt;
    };
    ASSERT_TRUE(driveFor([&] { return !recording(); }));
    auto removed = spawn(loop, library.remove(*recording()));
    ASSERT_TRUE(driveFor([&] { return !removed.isDone(); }));
    ASSERT_TRUE(removed.wait()) << library.problem().value_or("");
    auto reloaded = spawn(loop, library.reloadDeleted());
    ASSERT_TRUE(driveFor([&] { return !reloaded.isDone(); }));
    // Opened as from Recently deleted; the deletion's own event, arriving meanwhile, takes windows off it, so it
    // is opened again if it was.
    const MainNavigation::Page page =
        MainNavigation::Page::recordingPage(weekly, MainNavigation::RecordingTab::transcript);
    QLabel* text = nullptr;
    ASSERT_TRUE(settleUntil(
        [&] {
            if (scene()->navigation().page() != page) scene()->navigation().open(page);
            return (text = shown<QLabel>("deletedText")) != nullptr;
        },
        std::chrono::seconds(20)));
    // Japanese writes the day and the month with their signs: "12月27日".
    EXPECT_TRUE(text->text().contains(QString::fromUtf8("\u6708"))) << text->text().toStdString();
}

}  // namespace
}  // namespace orvan
