// A recording's page and what leads to it, as a person reaches them through the app's own wiring against the local
// backend fixture: Escape goes back to the recordings home from wherever the focus is; a transcript finished while
// the page is open shows there; a title the service refuses is told where it was asked for and goes back to the
// service's; a recording only on the account takes a new title from its page or the sidebar everywhere; a
// recording in which nothing was heard gets no page, and the home says why; Return on the focused "Start
// recording" starts the recording, and a start refused for the sign-in offers it on the sheet.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include <nlohmann/json.hpp>

#include "app/library/LibraryModule.h"
#include "app/recordings/RecordingsModule.h"
#include "app/windows/AppWindows.h"
#include "base/UUID.h"
#include "recordings/controller/ControllerRequests.h"
#include "recordings/controller/RecordingsModel.h"
#include "recordings/controller/RecordingsTexts.h"
#include "recordings/screens/RecordingRowView.h"
#include "tests/support/LocalBackendRecordings.h"
#include "tests/support/SpokenAudio.h"
#include "tests/support/app/LocalBackendAppFixture.h"
#include "tests/support/os/SyntheticMedia.h"
#include "ui/design/TextView.h"
#include "windows/library/LibraryModel.h"
#include "windows/scene/MainNavigation.h"
#include "windows/scene/WindowRegistry.h"
#include "windows/scene/WindowScene.h"

namespace orvan {
namespace {

using nlohmann::json;

struct RecordingPageEndToEndTest : testing::LocalBackendAppFixture {
    explicit RecordingPageEndToEndTest(json script = {{"name", "recording page"}, {"grammar", testing::kFoxGrammar}})
        : LocalBackendAppFixture(std::move(script)) {}

    RecordingsModel& controller() { return app->recordings().controller(); }
    std::shared_ptr<WindowScene> scene() { return app->windows().registry().openScenes().front(); }
    MainNavigation& navigation() { return scene()->navigation(); }
    QWidget* window() {
        WindowRegistry& registry = app->windows().registry();
        return registry.window(registry.roster().entries().front().id)->window();
    }

    // A widget of the main window by its object name, when it shows there.
    template <class T = QWidget>
    T* shown(const QString& name) {
        for (QWidget* widget : window()->findChildren<QWidget*>(name))
            if (widget->isVisibleTo(window()))
                if (auto* found = dynamic_cast<T*>(widget)) return found;
        return nullptr;
    }

    void signIn() {
        launchWithRecordings();
        networkPath.report(true, false);
        ASSERT_TRUE(signInThroughBrowser());
        ASSERT_TRUE(driveFor([&] { return !controller().hasValidGrant() || controller().libraryEntries().empty(); }));
    }

    // The main window shown and active, as the person has it in front.
    void showWindow() {
        QWidget* w = window();
        w->show();
        w->activateWindow();
        QApplication::setActiveWindow(w);
        settle();
        QApplication::processEvents();
    }

    bool onHome() { return navigation().page() == MainNavigation::Page::home(); }

    // Signed in with a microphone, the new-recording sheet open over the home list: its "Start recording".
    QPushButton* signedInWithTheSheetOpen() {
        audio->addSource({.name = "mic", .description = "Microphone", .rate = 48000, .channels = 1});
        audio->setDefaultSource("mic");
        signIn();
        showWindow();
        navigation().open(MainNavigation::Page::home());
        navigation().setOverlay(MainNavigation::Overlay::newRecording(false));
        settleUntil([&] { return shown<QPushButton>("startRecording") != nullptr; }, std::chrono::seconds(20));
        return shown<QPushButton>("startRecording");
    }

    void openPage(const UUID& id) {
        navigation().open(MainNavigation::Page::recordingPage(id, MainNavigation::RecordingTab::transcript));
        settle();
        QApplication::processEvents();
    }

    // Imports the spoken sentence, with the network off: nothing of it reaches the service yet.
    UUID importSpeechOffline() {
        const auto spoken = testing::spokenSentence(testing::kFoxWords);
        EXPECT_TRUE(spoken) << "espeak-ng is needed (scripts/setup installs it)";
        std::vector<std::int16_t> speech = spoken.value_or(std::vector<std::int16_t>(16000, 0));
        speech.insert(speech.end(), 24000, 0);
        testing::SyntheticMedia media;
        media.video = false;
        media.sound = testing::SyntheticMedia::Sound::flac;
        media.sampleRate = 16000;
        media.channels = 1;
        media.samples = speech;
        const std::filesystem::path file = root.path() / "Standup.flac";
        testing::writeSyntheticMedia(file, media);
        networkPath.report(false, false);
        settle();
        auto import = spawn(loop, controller().importAudio(file, std::nullopt, std::nullopt));
        EXPECT_TRUE(driveFor([&] { return !import.isDone(); }));
        const RecordingsModel::ImportOutcome outcome = import.wait();
        EXPECT_TRUE(outcome.imported) << outcome.notice.value_or("");
        for (const RecordingManifest& m : controller().recordings().get())
            if (m.importedSourceName) return m.id;
        ADD_FAILURE() << "no imported recording";
        return UUID::random();
    }

    std::optional<UUID> serverIDOf(const UUID& id) {
        for (const RecordingManifest& m : controller().recordings().get())
            if (m.id == id) return m.serverRecordingID;
        return std::nullopt;
    }
    std::string localTitle(const UUID& id) {
        for (const RecordingManifest& m : controller().recordings().get())
            if (m.id == id) return m.title;
        return {};
    }
    std::string pageTitle() {
        auto* title = shown<QAbstractButton>("pageTitle");
        return title ? title->text().toStdString() : std::string();
    }
    // Types `typed` into the rename prompt that the page's title menu opens, and presses Return.
    void renameFromThePage(const QString& typed) {
        auto* title = shown<QPushButton>("pageTitle");
        ASSERT_NE(title, nullptr);
        ASSERT_NE(title->menu(), nullptr);
        Q_EMIT title->menu()->aboutToShow();
        ASSERT_FALSE(title->menu()->actions().isEmpty());
        title->menu()->actions().front()->trigger();  // "Rename…"
        QApplication::processEvents();
        auto* prompt = QApplication::activeModalWidget();
        ASSERT_NE(prompt, nullptr);
        auto* field = prompt->findChild<QLineEdit*>("renameField");
        ASSERT_NE(field, nullptr);
        field->setText(typed);
        QTest::keyClick(field, Qt::Key_Return);
        settle();
    }
    std::string lineText(const QString& name) {
        auto* line = shown<ui::TextView>(name);
        return line ? line->text().toStdString() : std::string();
    }
};

// A service that refuses the first new title it is sent, as one where the title changed meanwhile.
struct RefusedRename : RecordingPageEndToEndTest {
    RefusedRename()
        : RecordingPageEndToEndTest(
              {{"name", "refused rename"},
               {"faults",
                {{"PUT /api/v1/recordings/*/title",
                  json::array({{{"status", 409}, {"code", "library_changed"}, {"times", 1}}})}}}}) {}
};

// A recordings service that refuses the first recording it is asked to make for the sign-in, as one whose
// account ended before the account backend says so.
struct RefusedStart : RecordingPageEndToEndTest {
    RefusedStart()
        : RecordingPageEndToEndTest(
              {{"name", "refused start"},
               {"faults",
                {{"POST /api/v1/recordings", json::array({{{"status", 401}, {"code", "access_revoked"}, {"times", 1}}})}}}}) {}
};

// Escape on a recording's page goes back to the recordings home wherever the focus is: on any stop Tab reaches in
// the page, in the transcript, and in the window's search field.
TEST_F(RecordingPageEndToEndTest, EscapeGoesHomeFromAnyFocus) {
    signIn();
    const UUID weekly = *UUID::parse(testing::LocalBackendRecordings::kWeeklySyncID);
    showWindow();
    openPage(weekly);
    ASSERT_TRUE(driveFor([&] { return shown("transcriptSummary") == nullptr; }));
    QWidget* page = shown("recordingPage");
    ASSERT_NE(page, nullptr);

    // Every stop of the page, as Tab finds them from its title menu.
    std::vector<QString> stops;
    auto* title = shown<QWidget>("pageTitle");
    ASSERT_NE(title, nullptr);
    title->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    for (int i = 0; i < 80 && stops.size() < 12; ++i) {
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        if (page->isAncestorOf(focused)) {
            if (std::find(stops.begin(), stops.end(), focused->objectName()) != stops.end()) break;
            stops.push_back(focused->objectName());
        }
        QTest::keyClick(focused, Qt::Key_Tab);
        QApplication::processEvents();
    }
    ASSERT_GE(stops.size(), 3u);
    stops.push_back("search");  // the window's search field

    for (const QString& stop : stops) {
        SCOPED_TRACE(stop.toStdString());
        openPage(weekly);
        QWidget* target = nullptr;
        for (QWidget* widget : window()->findChildren<QWidget*>(stop))
            if (widget->isVisibleTo(window()) && widget->focusPolicy() != Qt::NoFocus) target = widget;
        ASSERT_NE(target, nullptr);
        target->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        ASSERT_FALSE(onHome());
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : target, Qt::Key_Escape);
        settle();
        EXPECT_TRUE(onHome());
    }
}

// A recording's page left open while the service transcribes it shows the passages once the transcript is done,
// and its "in progress" scene stops: it follows the same facts as the list.
TEST_F(RecordingPageEndToEndTest, APageLeftOpenShowsTheTranscriptOnceItIsDone) {
    signIn();
    const UUID id = importSpeechOffline();
    showWindow();
    openPage(id);
    ASSERT_NE(shown("emptyTranscript"), nullptr);
    // Back online: the recording reaches the service, its page learns the service's id and loads what the service
    // has of it, before the service has any of its audio to transcribe.
    networkPath.report(true, false);
    ASSERT_TRUE(driveFor([&] { return !serverIDOf(id); }));
    const std::optional<UUID> server = serverIDOf(id);
    ASSERT_TRUE(server);
    // The list says the recording is ready; the page shows its passages then.
    ASSERT_TRUE(driveFor([&] {
        for (const MeetingLibraryEntry& e : controller().libraryEntries())
            if (e.localID == id) return controller().entryState(e) != MeetingLibraryEntry::State::ready;
        return true;
    }));
    EXPECT_TRUE(driveFor([&] { return shown("transcriptSummary") == nullptr; }))
        << "the page still shows: " << lineText("emptyTranscript");
    EXPECT_EQ(shown("emptyTranscript"), nullptr);
    EXPECT_EQ(navigation().page(), MainNavigation::Page::recordingPage(id, MainNavigation::RecordingTab::transcript));
}

// The service refuses a new title: the page says so where the person renamed, and the title here goes back to the
// one the service holds, so that the page, the list and the sidebar name the recording alike.
TEST_F(RefusedRename, IsToldOnThePageAndTheTitleGoesBack) {
    signIn();
    const UUID id = importSpeechOffline();
    networkPath.report(true, false);
    ASSERT_TRUE(driveFor([&] { return !serverIDOf(id); }));
    const std::string before = localTitle(id);
    showWindow();
    openPage(id);
    ASSERT_TRUE(driveFor([&] { return !pageTitle().starts_with(before); }));

    renameFromThePage("Planning");

    EXPECT_TRUE(driveFor([&] { return lineText("chatNotice") != ControllerRequests::kRenameFailed; }));
    EXPECT_TRUE(driveFor([&] { return localTitle(id) != before; })) << localTitle(id);
    EXPECT_TRUE(pageTitle().starts_with(before)) << pageTitle();
    EXPECT_EQ(local.recordingsRecord()["recordings"][serverIDOf(id)->lowercase()]["title"], before);
}

// A recording only on the account is renamed from its page as the library renames it; renamed from its page or
// from the sidebar, the page, the window's title and the recordings home all show the new title.
TEST_F(RecordingPageEndToEndTest, ARecordingOnlyOnTheAccountTakesANewTitleEverywhere) {
    signIn();
    const UUID weekly = *UUID::parse(testing::LocalBackendRecordings::kWeeklySyncID);
    showWindow();
    openPage(weekly);
    ASSERT_TRUE(settleUntil([&] { return window()->windowTitle() == "Weekly product sync"; }, std::chrono::seconds(20)));
    const auto everywhere = [&](const std::string& title) {
        return settleUntil(
            [&] {
                return pageTitle().starts_with(title) && window()->windowTitle().toStdString() == title &&
                       app->recordings().titleOf(weekly) == title;
            },
            std::chrono::seconds(20));
    };
    const auto homeRowTitle = [&] {
        navigation().open(MainNavigation::Page::home());
        settle();
        QApplication::processEvents();
        auto* row = shown<RecordingRowView>("row:" + QString::fromStdString(weekly.uppercase()));
        return row ? row->content().entry.title : std::string("no row");
    };

    renameFromThePage("Planning");
    EXPECT_TRUE(everywhere("Planning")) << pageTitle() << " / " << window()->windowTitle().toStdString();
    EXPECT_NE(lineText("chatNotice"), ControllerRequests::kRenameFailed);
    EXPECT_EQ(local.recordingsRecord()["recordings"][weekly.lowercase()]["title"], "Planning");
    EXPECT_EQ(homeRowTitle(), "Planning");

    // The sidebar names it so too; its rename, of the library's item.
    LibraryModel& library = app->library().model();
    EXPECT_TRUE(settleUntil([&] { return library.recordingItem(weekly, "").title == "Planning"; },
                            std::chrono::seconds(20)));
    openPage(weekly);
    auto renamed = spawn(loop, library.rename(library.recordingItem(weekly, ""), "Board review"));
    ASSERT_TRUE(driveFor([&] { return !renamed.isDone(); }));
    EXPECT_TRUE(everywhere("Board review")) << pageTitle() << " / " << window()->windowTitle().toStdString() << " "
                                            << library.problem().value_or("no problem") << " "
                                            << local.recordingsRecord()["recordings"][weekly.lowercase()]["title"];
    EXPECT_EQ(homeRowTitle(), "Board review");
}

// Finishing a recording in which no sound reached the microphone: it is discarded, no page opens for it, and the
// recordings home, where the person lands, says why.
TEST_F(RecordingPageEndToEndTest, ARecordingInWhichNothingWasHeardGetsNoPageAndTheHomeSaysWhy) {
    audio->addSource({.name = "mic", .description = "Microphone", .rate = 48000, .channels = 1});
    audio->setDefaultSource("mic");
    signIn();
    showWindow();
    auto started = spawn(loop, controller().startRecording("Call", {SourceKind::microphone}, false, false,
                                                           std::nullopt, std::nullopt));
    ASSERT_TRUE(driveFor([&] { return !started.isDone(); }));
    const std::optional<UUID> id = controller().activeID().get();
    ASSERT_TRUE(id) << controller().notice().get().value_or("no notice");
    navigation().open(MainNavigation::Page::recorder());
    ASSERT_TRUE(settleUntil([&] { return shown<QPushButton>("finish") != nullptr; }, std::chrono::seconds(20)));
    auto* finish = shown<QPushButton>("finish");
    finish->click();
    ASSERT_TRUE(driveFor([&] { return controller().activeID().get().has_value(); }));
    EXPECT_TRUE(settleUntil([&] { return lineText("homeAccessNotice") == RecordingsNotice::nothingRecorded; },
                            std::chrono::seconds(30)))
        << "the home says: " << lineText("homeAccessNotice");
    EXPECT_TRUE(onHome());
    EXPECT_EQ(shown("recordingPage"), nullptr);
    EXPECT_TRUE(localTitle(*id).empty());  // no longer kept here
    // Seen: leaving the home lets it go.
    openPage(*UUID::parse(testing::LocalBackendRecordings::kWeeklySyncID));
    EXPECT_EQ(controller().notice().get(), std::nullopt);
}

// Return on the new-recording sheet's focused "Start recording" presses it, as Space does.
TEST_F(RecordingPageEndToEndTest, ReturnOnTheFocusedStartRecordingStartsIt) {
    QPushButton* start = signedInWithTheSheetOpen();
    ASSERT_NE(start, nullptr);
    ASSERT_TRUE(driveFor([&] { return !start->isEnabled(); }));
    start->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), start);
    QTest::keyClick(start, Qt::Key_Return);
    EXPECT_TRUE(driveFor([&] { return !controller().activeID().get(); }))
        << controller().notice().get().value_or("no notice");
    if (controller().activeID().get()) {
        auto finished = spawn(loop, controller().finishRecording());
        driveFor([&] { return !finished.isDone(); });
    }
}

// A start the service refuses for the sign-in leaves the sheet open and usable: the notice offers "Sign in
// again", which signs in through the browser, and Start keeps the focus for the next try.
TEST_F(RefusedStart, OffersTheSignInOnTheSheetAndGivesTheSheetBack) {
    QPushButton* start = signedInWithTheSheetOpen();
    ASSERT_NE(start, nullptr);
    start->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    QTest::keyClick(start, Qt::Key_Return);
    ASSERT_TRUE(settleUntil([&] { return shown<QPushButton>("signInAgain") != nullptr; }, std::chrono::seconds(20)))
        << controller().notice().get().value_or("no notice");
    EXPECT_TRUE(settleUntil([&] { return start->isEnabled(); }));  // once the refused start has ended
    EXPECT_FALSE(controller().activeID().get());
    EXPECT_EQ(navigation().overlay(), MainNavigation::Overlay::newRecording(false));
    EXPECT_EQ(QApplication::focusWidget(), start);
    const std::size_t pages = opened.size();
    shown<QPushButton>("signInAgain")->click();
    ASSERT_TRUE(driveFor([&] { return opened.size() == pages; }));
    EXPECT_NE(opened.back().find("sign_in=again"), std::string::npos) << opened.back();
    EXPECT_TRUE(finishSignInInBrowser());
}

// A recording only on the account opened from the sidebar: the window is named after it, the page takes the focus
// (Tab goes through its controls first), and a dialog opened from the page gives the focus back where it was.
TEST_F(RecordingPageEndToEndTest, AnOpenedPageNamesTheWindowTakesTheFocusAndGetsItBackAfterADialog) {
    signIn();
    const UUID weekly = *UUID::parse(testing::LocalBackendRecordings::kWeeklySyncID);
    showWindow();
    openPage(weekly);
    ASSERT_TRUE(settleUntil([&] { return window()->windowTitle() == "Weekly product sync"; }, std::chrono::seconds(20)))
        << window()->windowTitle().toStdString();
    ASSERT_TRUE(settleUntil([&] {
        QWidget* focused = QApplication::focusWidget();
        return focused != nullptr && focused->objectName() == "pageTitle";
    })) << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "no focus");

    QWidget* more = shown("more");
    ASSERT_NE(more, nullptr);
    more->setFocus(Qt::TabFocusReason);
    navigation().setOverlay(MainNavigation::Overlay::translate(weekly));
    ASSERT_TRUE(settleUntil([&] { return shown("dialog") != nullptr || QApplication::focusWidget() != more; }));
    navigation().setOverlay(std::nullopt);
    EXPECT_TRUE(settleUntil([&] { return QApplication::focusWidget() == more; }))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "no focus");
}

// In an 800 × 600 window the share panel fits the section beside the sidebar, its close button in reach.
TEST_F(RecordingPageEndToEndTest, TheSharePanelFitsTheSectionOfASmallWindow) {
    signIn();
    const UUID weekly = *UUID::parse(testing::LocalBackendRecordings::kWeeklySyncID);
    showWindow();
    window()->resize(800, 600);
    openPage(weekly);
    navigation().setOverlay(MainNavigation::Overlay::share(weekly));
    ASSERT_TRUE(settleUntil([&] { return shown("dialog") != nullptr; }, std::chrono::seconds(20)));
    QApplication::processEvents();
    QWidget* dialog = shown("dialog");
    const QRect room = dialog->parentWidget()->rect();
    EXPECT_TRUE(room.contains(dialog->geometry()))
        << dialog->geometry().width() << " wide in " << room.width();
    navigation().setOverlay(std::nullopt);
}

}  // namespace
}  // namespace orvan
