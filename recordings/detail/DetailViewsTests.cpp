// The recording page, its actions tab and the preview offscreen, over a controller whose published state the
// tests set (nobody signs in, so nothing is asked of the service).

#include <set>

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QVBoxLayout>

#include "base/Text.h"
#include "base/async/Sleep.h"
#include "core/jobs/CopyTable.h"
#include "os/audio/SimulatedAudioServer.h"
#include "recordings/controller/ControllerRequests.h"
#include "recordings/controller/LocalPlayer.h"
#include "recordings/controller/testdata/ControllerTestFixture.h"
#include "recordings/detail/DeliveryCard.h"
#include "recordings/detail/DeliveryCardModel.h"
#include "recordings/detail/DetailModels.h"
#include "recordings/detail/DetailTexts.h"
#include "recordings/detail/RecordingActionsModel.h"
#include "recordings/detail/testdata/RecordingActionsModelStage.h"
#include "recordings/detail/RecordingActionsView.h"
#include "recordings/detail/RecordingDetailView.h"
#include "recordings/detail/RecordingPageModel.h"
#include "recordings/detail/RecordingPreview.h"
#include "tests/support/recordings/FakeRecordingFaces.h"
#include "tests/support/ui/LaidOut.h"
#include "tests/support/ui/PaintLog.h"
#include "tests/support/ui/WidgetCount.h"
#include "ui/design/Indicators.h"
#include "ui/design/OrvanButton.h"
#include "ui/design/PaletteQt.h"
#include "ui/design/TextView.h"

namespace orvan {
namespace {

class DetailViewsTest : public testing::ControllerTest {
protected:
    DetailViewsTest() {
        deps.shown = model;
        deps.operations = model;
        deps.facts = model;
        deps.main = &loop;
        deps.deletedRecordings = [this] { return deleted; };
        deps.copyText = [this](const std::string& text) { copied.push_back(text); };
        deps.confirmDelete = [this](UUID id, const std::string& title, MainNavigation&) {
            deleting.push_back({id, title});
        };
        stage().now(clock.wallNow());
    }

    RecordingManifest manifest(std::string title) {
        RecordingManifest m;
        m.id = UUID::random();
        m.identity = identity;
        m.title = std::move(title);
        m.capture = CaptureState::stopped;
        m.createdAt = clock.wallNow();
        AudioRange range;
        range.id = UUID::random();
        range.endSample = 16000 * 30;
        m.ranges = {range};
        m.totalSamples = range.endSample;
        return m;
    }

    // One template, "Summary", with a result of `body`.
    static void giveASummary(RecordingActionsModel& actions, std::string body) {
        AssistantTemplate summary;
        summary.id = UUID::random();
        summary.name = "Summary";
        AssistantResult result;
        result.templateId = summary.id;
        result.body = std::move(body);
        testing::RecordingActionsModelStage(actions).templates({summary});
        testing::RecordingActionsModelStage(actions).results({result});
    }

    // How the page's header lays its parts out: what leaves the bar or overlaps, by name.
    static QStringList headerFaults(QWidget& page) {
        QWidget* bar = find<QWidget>(page, "back")->parentWidget();
        std::vector<QWidget*> parts;
        for (const char* name : {"back", "pageTitle", "pageSubtitle", "tabTranscript", "tabActions", "chatAbout",
                                 "chatAboutKey", "translate", "share", "more"})
            parts.push_back(find<QWidget>(page, name));
        return testing::layoutFaults(*bar, parts);
    }

    static QStringList menuTexts(QMenu& menu) {
        QStringList texts;
        for (QAction* a : menu.actions()) texts << a->text();
        return texts;
    }

    template <class T>
    static T* find(QWidget& root, const char* name) {
        return root.findChild<T*>(QString::fromUtf8(name));
    }

    RecordingDetailDeps deps;
    MainNavigation navigation;
    std::vector<UUID> deleted;
    std::vector<std::string> copied;
    std::vector<std::pair<UUID, std::string>> deleting;
};

TEST_F(DetailViewsTest, ARecordingMadeOfflineOffersOnlyWhatWorksWithoutTheAccount) {
    RecordingManifest m = manifest("Site visit");
    m.recordedOffline = true;
    stage().recordings({m});
    RecordingDetailView page(deps, m.id, MainNavigation::RecordingTab::transcript, navigation);
    page.resize(1100, 700);
    page.show();
    QApplication::processEvents();

    EXPECT_FALSE(find<QWidget>(page, "chatAbout")->isVisibleTo(&page));  // no server id: no commands
    EXPECT_TRUE(find<QWidget>(page, "emptyTranscript")->isVisibleTo(&page));
    EXPECT_FALSE(find<QWidget>(page, "deliveryCard"));
    QMenu more;
    page.fillMoreMenu(more);
    EXPECT_EQ(menuTexts(more), QStringList({"Retry upload", "Delete from this computer\u2026"}));
    more.actions().back()->trigger();
    EXPECT_EQ(navigation.overlay(), MainNavigation::Overlay::deleteFromThisMac(m.id));
    QMenu title;
    page.fillTitleMenu(title);
    EXPECT_EQ(menuTexts(title), QStringList({"Rename\u2026"}));  // no link without a server id
}

// The page's header was drawn again at every change of the controller, whichever recording it was of: the
// header, the cards and the delivery card's rows are told only of what changes them.
TEST_F(DetailViewsTest, AChangeOfAnotherRecordingLeavesThePageAsItIs) {
    const RecordingManifest shown = manifest("Standup");
    stage().recordings({shown});
    RecordingPageModel::Options options;
    options.shown = model;
    options.operations = model;
    options.facts = model;
    options.main = &loop;
    options.id = shown.id;
    RecordingPageModel page(std::move(options));
    ASSERT_TRUE(page.deliveryShown().get());
    int header = 0, stop = 0, attention = 0, rows = 0;
    const auto counting = [](int& told) { return [&told] { ++told; }; };
    std::vector<Observable::Subscription> watches;
    watches.push_back(page.header().observe(counting(header)));
    watches.push_back(page.stop().observe(counting(stop)));
    watches.push_back(page.attention().observe(counting(attention)));
    watches.push_back(page.delivery()->rows().observe(counting(rows)));
    const PageHeader before = page.header().get();
    ASSERT_EQ(before.title, std::string("Standup") + DetailTexts::titleMenuMark);

    // Another recording comes, changes and stops.
    RecordingManifest other = manifest("Design review");
    stage().recordings({shown, other});
    stage().editRecordings([&](std::vector<RecordingManifest>& list) { list[1].title = "Design review, part 2"; });
    stage().stops({{other.id, RecorderStop{"recorder.stop.mic_silent", {{"minutes", "5"}}}}});
    stage().activeID(other.id);
    EXPECT_EQ(header, 0);
    EXPECT_EQ(stop, 0);
    EXPECT_EQ(attention, 0);
    EXPECT_EQ(rows, 0);
    EXPECT_EQ(page.header().get(), before);

    // This recording's own changes are told.
    stage().editRecordings([](std::vector<RecordingManifest>& list) { list[0].title = "Weekly standup"; });
    EXPECT_EQ(header, 1);
    EXPECT_EQ(page.header().get().title, std::string("Weekly standup") + DetailTexts::titleMenuMark);
    stage().stops({{shown.id, RecorderStop{"recorder.stop.input_ended", {}}}});
    EXPECT_EQ(stop, 1);
    ASSERT_TRUE(page.stop().get());
    EXPECT_EQ(page.stop().get()->key, "recorder.stop.input_ended");
}

TEST_F(DetailViewsTest, APageShownBeforeTheSignInReadsTheServiceAgainOnceSignedIn) {
    const UUID serverID = UUID::random();
    const std::string tail = "GET /api/v1/recordings/" + serverID.lowercase();
    service.replies[tail] = {200, R"({"delivery": {"audio_sent": {"state": "done"}, "transcript": {"state": "done"},
                                       "actions": {"state": "available"}}})"};
    RecordingPageModel::Options options;
    options.shown = model;
    options.operations = model;
    options.facts = model;
    options.main = &loop;
    options.id = serverID;
    RecordingPageModel page(std::move(options));
    page.setShown(true);
    drain();
    EXPECT_EQ(service.count(tail), 0);  // nothing to ask with
    signIn();
    EXPECT_GE(service.count(tail), 1);
    const int asked = service.count(tail);
    stage().editRecordings([](std::vector<RecordingManifest>&) {});  // a change that is not a new access
    drain();
    EXPECT_EQ(service.count(tail), asked);
}

TEST_F(DetailViewsTest, TheStopCardOpensTheSoundSettingsOnlyWhereThereAreSome) {
    RecordingManifest m = manifest("Stand-up");
    stage().recordings({m});
    stage().stops({{m.id, RecorderStop{"recorder.stop.mic_silent", {{"minutes", "5"}}}}});
    int opened = 0;
    for (const bool page : {true, false}) {
        deps.openSoundSettings = page ? std::function<void()>([&opened] { ++opened; }) : nullptr;
        RecordingDetailView view(deps, m.id, MainNavigation::RecordingTab::transcript, navigation);
        view.resize(1100, 700);
        view.show();
        QApplication::processEvents();
        ASSERT_TRUE(find<QWidget>(view, "stopCard")->isVisibleTo(&view));
        auto* open = find<QPushButton>(view, "stopButton:Open Sound settings");
        EXPECT_EQ(open != nullptr, page);
        if (open != nullptr) open->click();
        find<QPushButton>(view, "stopButton:Record again")->click();
        EXPECT_EQ(navigation.overlay(), MainNavigation::Overlay::newRecording(false));
        navigation.setOverlay(std::nullopt);
    }
    EXPECT_EQ(opened, 1);
}

// Deleted on another device while it streamed: Retry upload sends this recording again, as its delivery card's
// does, rather than opening the list of what waits (which does not list one the service no longer has).
TEST_F(DetailViewsTest, TheStopCardOfARecordingDeletedElsewhereSendsItAgain) {
    RecordingManifest m = manifest("Stand-up");
    m.liveCapture = true;
    stage().recordings({m});
    stage().stops({{m.id, RecorderStop{"recorder.stop.deleted_elsewhere", {}}}});
    auto operations = std::make_shared<testing::FakeRecordingOperations>();
    deps.operations = operations;
    RecordingDetailView view(deps, m.id, MainNavigation::RecordingTab::transcript, navigation);
    view.resize(1100, 700);
    view.show();
    QApplication::processEvents();
    ASSERT_TRUE(find<QWidget>(view, "stopCard")->isVisibleTo(&view));
    auto* retry = find<QPushButton>(view, "stopButton:Retry upload");
    ASSERT_NE(retry, nullptr);
    retry->click();
    drain();
    EXPECT_EQ(operations->sent, (std::vector<std::optional<UUID>>{m.id}));
    EXPECT_EQ(navigation.overlay(), std::nullopt);
}

TEST_F(DetailViewsTest, ARecordingInRecentlyDeletedIsReadOnlyButCanStillGo) {
    const UUID serverID = UUID::random();
    deleted = {serverID};
    RecordingDetailView page(deps, serverID, MainNavigation::RecordingTab::transcript, navigation);
    page.resize(1100, 700);
    page.show();
    QApplication::processEvents();

    EXPECT_EQ(page.facts().title, "Recording");
    EXPECT_TRUE(find<QWidget>(page, "chatAbout")->isVisibleTo(&page));
    for (const char* name : {"chatAbout", "translate", "share", "pageTitle"})
        EXPECT_FALSE(find<QWidget>(page, name)->isEnabled()) << name;
    // Each command carries its symbol before its label.
    for (auto [name, symbol] : {std::pair{"chatAbout", "bubble.left"}, std::pair{"translate", "translate"},
                                std::pair{"share", "square.and.arrow.up"}})
        EXPECT_EQ(find<ui::OrvanButton>(page, name)->symbol(), symbol) << name;
    EXPECT_TRUE(find<QWidget>(page, "more")->isEnabled());
    QMenu more;
    page.fillMoreMenu(more);
    ASSERT_EQ(menuTexts(more), QStringList({"Delete\u2026"}));
    more.actions().front()->trigger();
    ASSERT_EQ(deleting.size(), 1u);
    EXPECT_EQ(deleting[0].first, serverID);

    // Out of Recently deleted: the link can be copied, on the transcript tab only.
    deleted.clear();
    page.model().refresh();
    EXPECT_TRUE(find<QWidget>(page, "share")->isEnabled());
    QMenu title;
    page.fillTitleMenu(title);
    ASSERT_EQ(title.actions().size(), 2);
    title.actions().back()->trigger();
    EXPECT_EQ(copied, std::vector<std::string>{"orvan://recording/" + serverID.lowercase()});
    RecordingDetailView actionsPage(deps, serverID, MainNavigation::RecordingTab::actions, navigation);
    QMenu actionsTitle;
    actionsPage.fillTitleMenu(actionsTitle);
    EXPECT_EQ(menuTexts(actionsTitle), QStringList({"Rename\u2026"}));
    EXPECT_FALSE(find<QWidget>(actionsPage, "share")->isVisibleTo(&actionsPage));
}

// In a small window (the section beside the sidebar of an 800 x 600 one) the header moves Chat about this,
// Translate and Share into More, where their key cap drew over them before; in the app's first window (1200
// wide) and a large one they stand in it.
TEST_F(DetailViewsTest, TheHeaderReadsInASmallAndALargeWindow) {
    const UUID serverID = UUID::random();
    for (const QSize room : {QSize(559, 560), QSize(959, 700), QSize(1359, 960)}) {
        SCOPED_TRACE(room.width());
        const bool large = room.width() > 900;
        RecordingDetailView page(deps, serverID, MainNavigation::RecordingTab::transcript, navigation);
        page.resize(room);
        page.show();
        QApplication::processEvents();
        EXPECT_EQ(page.compactHeader(), !large);
        EXPECT_EQ(find<QWidget>(page, "chatAbout")->isVisibleTo(&page), large);
        EXPECT_EQ(headerFaults(page), QStringList());
        QMenu more;
        page.fillMoreMenu(more);
        const QStringList commands{"Chat about this\tCtrl+Shift+C", "Translate\u2026", "Share\u2026"};
        EXPECT_EQ(menuTexts(more).mid(0, 3) == commands, !large) << menuTexts(more).join(" | ").toStdString();
        if (!large) {
            more.actions()[1]->trigger();
            EXPECT_EQ(navigation.overlay(), MainNavigation::Overlay::translate(serverID));
            navigation.setOverlay(std::nullopt);
        }
    }
}

// The date beside the title shows whole or not at all: in the app's first window the title took the room the
// date was given, so the date read "D…".
TEST_F(DetailViewsTest, TheHeadersDateShowsWholeOrGivesWay) {
    const CopyTable table(R"({"devices": {"macos": {}}, "keys": {"badge.ready": {"en": "Ready"}}})", "macos");
    deps.copy = &table;
    RecordingManifest m = manifest("Recording Dec 28, 2026, 12:04 PM");
    m.serverRecordingID = UUID::random();
    m.durableRangeIDs = {m.ranges[0].id};
    m.serverCompletionConfirmed = true;
    stage().recordings({m});
    for (const int width : {559, 700, 800, 900, 959, 1050, 1150, 1359}) {
        SCOPED_TRACE(width);
        RecordingDetailView page(deps, m.id, MainNavigation::RecordingTab::transcript, navigation);
        page.resize(width, 700);
        page.show();
        QApplication::processEvents();
        auto* date = find<ui::TextView>(page, "pageSubtitle");
        ASSERT_NE(date, nullptr);
        if (date->isVisibleTo(&page)) {
            EXPECT_FALSE(date->text().isEmpty());
            EXPECT_GE(date->width(), date->sizeHint().width()) << date->text().toStdString();
        }
        if (width >= 1359) EXPECT_TRUE(date->isVisibleTo(&page));
        EXPECT_EQ(headerFaults(page), QStringList());
    }
}

// The page's key caps read the keys by their Linux names, as the other hints do: "Chat about this" showed
// "\u2318\u21e7C".
TEST_F(DetailViewsTest, KeyCapsNameTheKeysTheLinuxWay) {
    const UUID serverID = UUID::random();
    RecordingDetailView page(deps, serverID, MainNavigation::RecordingTab::transcript, navigation);
    auto actions = RecordingActionsModel::create(loop);
    RecordingActionsView tab(actions, deps, serverID);
    giveASummary(*actions, "Ship it.");

    const auto* chatKey = dynamic_cast<const ui::Kbd*>(find<QWidget>(page, "chatAboutKey"));
    ASSERT_NE(chatKey, nullptr);
    EXPECT_EQ(chatKey->text(), "Ctrl+Shift+C");
    QStringList caps;
    for (QWidget* root : {static_cast<QWidget*>(&page), static_cast<QWidget*>(&tab)})
        for (const QWidget* w : root->findChildren<QWidget*>())
            if (const auto* cap = dynamic_cast<const ui::Kbd*>(w)) caps << cap->text();  // Kbd has no meta-object
    EXPECT_GE(caps.size(), 2);
    for (const QString& cap : caps)
        for (const char* mac : {"\u2318", "\u21e7", "\u2325", "\u2303"})
            EXPECT_FALSE(cap.contains(QString::fromUtf8(mac))) << cap.toStdString();
    actions->close();
}

// The page's "More" menu showed light in the dark app: it takes the page's colours.
TEST_F(DetailViewsTest, ThePagesMenusFollowItsAppearance) {
    for (const Appearance appearance : {Appearance::dark, Appearance::light}) {
        RecordingDetailView page(deps, UUID::random(), MainNavigation::RecordingTab::transcript, navigation);
        ui::setAppearance(&page, appearance);
        auto* more = page.findChild<QMenu*>("moreMenu");
        ASSERT_NE(more, nullptr);
        more->popup(QPoint(0, 0));
        QApplication::processEvents();
        EXPECT_EQ(more->palette().color(QPalette::Window).lightnessF() < 0.5, appearance == Appearance::dark);
        more->close();
    }
}

TEST_F(DetailViewsTest, TheActionsTabShowsItsTemplatesOrWhyThereAreNone) {
    auto actions = RecordingActionsModel::create(loop);
    RecordingActionsView tab(actions, deps, std::nullopt);
    tab.resize(1000, 600);
    tab.show();
    QApplication::processEvents();
    EXPECT_EQ(find<ui::TextView>(tab, "actionsCount")->text(), "0 actions");
    EXPECT_TRUE(find<QWidget>(tab, "actionsNotice")->isVisibleTo(&tab));
    EXPECT_TRUE(find<QWidget>(tab, "actionsEmpty")->isVisibleTo(&tab));

    AssistantTemplate minutes;
    minutes.id = UUID::random();
    minutes.name = "Meeting minutes";
    AssistantTemplate summary;
    summary.id = UUID::random();
    summary.name = "Summary";
    AssistantResult result;
    result.templateId = summary.id;
    result.body = "# Summary\n\nShip it.";
    testing::RecordingActionsModelStage(*actions).templates({minutes, summary});
    testing::RecordingActionsModelStage(*actions).results({result});
    tab.setServerID(UUID::random());
    QApplication::processEvents();
    EXPECT_EQ(find<ui::TextView>(tab, "actionsCount")->text(), "2 actions");
    EXPECT_FALSE(find<QWidget>(tab, "actionsNotice")->isVisibleTo(&tab));
    // The template with a result is shown first; its footer copies its text.
    EXPECT_EQ(find<ui::TextView>(tab, "actionTitle")->text(), "Summary");
    EXPECT_TRUE(find<QWidget>(tab, "resultFooter")->isVisibleTo(&tab));
    EXPECT_FALSE(find<QWidget>(tab, "actionHeaderRun")->isVisibleTo(&tab));
    find<QPushButton>(tab, "footerCopy")->click();
    EXPECT_EQ(copied, std::vector<std::string>{"# Summary\n\nShip it."});
    // The other one has no result: its Run is there, enabled with a server id and off while a run goes.
    auto* run = tab.findChild<QPushButton*>(QString::fromStdString("actionRun:" + minutes.id.lowercase()));
    ASSERT_NE(run, nullptr);
    EXPECT_TRUE(run->isVisibleTo(&tab));
    EXPECT_TRUE(run->isEnabled());
    EXPECT_FALSE(
        tab.findChild<QPushButton*>(QString::fromStdString("actionRun:" + summary.id.lowercase()))->isVisibleTo(&tab));
    // A run's start and its words update the rows in place: no row, and no widget, is made again.
    testing::WidgetCount made;
    testing::RecordingActionsModelStage(*actions).running(minutes.id);
    AssistantRun streamed;
    streamed.id = UUID::random();
    streamed.status = "running";
    streamed.partial = "Minutes so far";
    testing::RecordingActionsModelStage(*actions).run(streamed);
    QApplication::processEvents();
    EXPECT_EQ(made.created(), 0u);
    EXPECT_EQ(tab.findChild<QPushButton*>(QString::fromStdString("actionRun:" + minutes.id.lowercase())), run);
    EXPECT_FALSE(run->isEnabled());
    EXPECT_FALSE(find<QPushButton>(tab, "footerRunAgain")->isEnabled());
    // Choosing a row fills it in place and shows its template.
    auto* minutesRow = tab.findChild<QPushButton*>(QString::fromStdString("actionRow:" + minutes.id.lowercase()));
    minutesRow->click();
    EXPECT_EQ(tab.selected(), minutes.id);
    EXPECT_EQ(find<ui::TextView>(tab, "actionTitle")->text(), "Meeting minutes");
    EXPECT_EQ(tab.findChild<QPushButton*>(QString::fromStdString("actionRow:" + minutes.id.lowercase())), minutesRow);
    actions->close();
}

// The footer's insert key works wherever the focus is in the window, as its key cap promises, and so does its
// Ctrl+C, but a field with the focus keeps copying its own selection.
TEST_F(DetailViewsTest, TheResultsInsertKeyWorksAnywhereInTheWindow) {
    auto actions = RecordingActionsModel::create(loop);
    std::vector<std::string> inserted;
    deps.insertIntoFrontApp = [&](const std::string& text) {
        inserted.push_back(text);
        return true;
    };
    QWidget window;
    auto* field = new QLineEdit(&window);
    auto* tab = new RecordingActionsView(actions, deps, std::nullopt, &window);
    auto* elsewhere = new QPushButton(QStringLiteral("Elsewhere"), &window);
    auto* column = new QVBoxLayout(&window);
    column->addWidget(field);
    column->addWidget(elsewhere);
    column->addWidget(tab);
    window.resize(1000, 640);
    giveASummary(*actions, "# Summary\n\nShip it.");
    tab->setServerID(UUID::random());
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QApplication::processEvents();
    ASSERT_TRUE(find<QWidget>(*tab, "resultFooter")->isVisible());
    field->setFocus();
    QTest::keyClick(field, Qt::Key_C, Qt::ControlModifier);
    EXPECT_TRUE(copied.empty());
    elsewhere->setFocus();
    QTest::keyClick(elsewhere, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(copied, std::vector<std::string>{"# Summary\n\nShip it."});
    QTest::keyClick(field, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(inserted, std::vector<std::string>{"# Summary\n\nShip it."});
    actions->close();
}

// A card for a recording on the service said "Not sent yet" until its first read of the service's facts answered.
// It says the boxes are being checked until then, and a card made again for the recording (the preview follows
// the home list's selection) starts from what the last read found.
TEST_F(DetailViewsTest, TheDeliveryCardNeverClaimsARecordingOnTheServiceIsNotSentYet) {
    signIn();
    const UUID serverID = UUID::random();
    const std::pair<int, std::string> report = {
        200, nlohmann::json{{"delivery",
                             {{"audio_sent", {{"state", "done"}}},
                              {"transcript", {{"state", "done"}, {"passages", 4}}},
                              {"actions", {{"state", "available"}}}}}}
                 .dump()};
    service.replies["GET /api/v1/recordings/" + serverID.lowercase()] = report;
    MeetingLibraryEntry entry;
    entry.serverID = serverID;
    entry.title = "Weekly sync";
    auto memo = std::make_shared<DeliveryFactsMemo>();
    const auto details = [](const DeliveryCardModel& card) {
        std::vector<std::string> shown;
        for (const DeliveryRow& row : card.rows().get()) shown.push_back(stepDetail(row, nullptr).value_or(""));
        return shown;
    };
    const std::vector<std::string> checking(3, kDeliveryChecking);
    const std::vector<std::string> read = {"delivery.audio.done", "delivery.transcript.done",
                                           "delivery.actions.available"};

    DeliveryCardModel first(model, model, model, entry, loop, memo);
    EXPECT_EQ(details(first), checking);  // what the first drawing shows
    drain();
    EXPECT_EQ(details(first), read);
    ASSERT_TRUE(memo->byServerID.contains(serverID));

    DeliveryCardModel again(model, model, model, entry, loop, memo);
    EXPECT_EQ(details(again), read);
    drain();
    EXPECT_EQ(details(again), read);

    // A failed read (the backend is down) keeps what was read last and says it may be out of date; a card that never
    // read anything has only the local facts.
    service.replies["GET /api/v1/recordings/" + serverID.lowercase()] = {500, "{}"};
    DeliveryCardModel failed(model, model, model, entry, loop, memo);
    drain();
    std::vector<std::string> stale;
    for (const std::string& key : read) stale.push_back(key + " \u00b7 " + kDeliveryMaybeOutOfDate);
    EXPECT_EQ(details(failed), stale);
    EXPECT_TRUE(memo->byServerID.contains(serverID));
    first.refresh();
    EXPECT_EQ(details(first), read) << "a card whose own read found the report says it as it stands";
    DeliveryCardModel none(model, model, model, entry, loop);
    drain();
    EXPECT_EQ(details(none), (std::vector<std::string>{"delivery.audio.not_started", "delivery.transcript.not_started",
                                                       "delivery.actions.not_started"}));
    // Read again once the service answers: as it stands.
    service.replies["GET /api/v1/recordings/" + serverID.lowercase()] = report;
    DeliveryCardModel later(model, model, model, entry, loop, memo);
    drain();
    EXPECT_EQ(details(later), read);
}

// A Ready recording of the account read "Audio sent · Not sent yet", "Transcript · Not started" for minutes after a
// sign-in: the card asked before the sign-in, and never again. It asks again once the access is there, and a
// recording finished here whose report still says "live" is asked about again until the service says more.
TEST_F(DetailViewsTest, TheDeliveryCardReadsTheReportAgainAfterTheSignInAndAfterALiveRecordingEnds) {
    const UUID serverID = UUID::random();
    const std::string tail = "GET /api/v1/recordings/" + serverID.lowercase();
    const auto report = [&](const std::string& transcript) {
        service.replies[tail] = {200, nlohmann::json{{"delivery",
                                                      {{"audio_sent", {{"state", "done"}}},
                                                       {"transcript", {{"state", transcript}, {"passages", 4}}},
                                                       {"actions", {{"state", "available"}}}}}}
                                          .dump()};
    };
    const auto details = [](const DeliveryCardModel& card) {
        std::vector<std::string> shown;
        for (const DeliveryRow& row : card.rows().get()) shown.push_back(stepDetail(row, nullptr).value_or(""));
        return shown;
    };
    report("done");
    MeetingLibraryEntry entry;
    entry.serverID = serverID;
    entry.title = "Weekly sync";
    entry.state = MeetingLibraryEntry::State::ready;
    DeliveryCardModel card(model, model, model, entry, loop);
    drain();
    EXPECT_EQ(details(card), (std::vector<std::string>{"delivery.audio.not_started", "delivery.transcript.not_started",
                                                       "delivery.actions.not_started"}));
    signIn();
    EXPECT_EQ(details(card),
              (std::vector<std::string>{"delivery.audio.done", "delivery.transcript.done", "delivery.actions.available"}));

    // A live recording of this computer, finished, while the service's report still says live.
    RecordingManifest m = manifest("Standup");
    m.liveCapture = true;
    m.serverRecordingID = serverID;
    m.capture = CaptureState::stopped;
    stage().recordings({m});
    report("live");
    MeetingLibraryEntry finished = entry;
    finished.localID = m.id;
    finished.state = MeetingLibraryEntry::State::transcribing;
    card.setEntry(finished);
    drain();
    EXPECT_EQ(details(card)[2], "delivery.transcript.live");
    report("transcribing");
    const int asked = service.count(tail);
    clock.advance(DeliveryCardModel::kStaleReportWait);
    drain();
    EXPECT_EQ(service.count(tail), asked + 1);
    EXPECT_EQ(details(card)[2], "delivery.transcript.in_progress");
    clock.advance(DeliveryCardModel::kStaleReportWait * 4);
    drain();
    EXPECT_EQ(service.count(tail), asked + 1);  // the report no longer says live: asked no more
}

// ---- The page's model: its loads, its retry, its playback and its refusals ----

// The service's delivery read of a recording (its "?tail=1" GET), as the fake service counts it.
std::string deliveryRoute(const UUID& serverID) { return "GET /api/v1/recordings/" + serverID.lowercase(); }

// How often the recording's transcript was read from its start (what only a shown page asks for).
int transcriptReads(const testing::FakeControllerService& service, const UUID& serverID) {
    int reads = 0;
    for (const std::string& url : service.urls)
        if (text::asciiLowercased(url).find(serverID.lowercase() + "?offset=0") != std::string::npos) ++reads;
    return reads;
}

// A page loads the recording's transcript and delivery facts only while it is shown: a change that would load
// them again while it is hidden loads nothing, and showing it again loads them.
TEST_F(DetailViewsTest, AHiddenPageLoadsNothingUntilItIsShownAgain) {
    signIn();
    RecordingManifest m = manifest("Weekly sync");
    m.serverRecordingID = UUID::random();
    stage().recordings({m});
    RecordingPageModel page({.shown = model, .operations = model, .facts = model, .main = &loop, .id = m.id});
    drain();
    EXPECT_EQ(transcriptReads(service, *m.serverRecordingID), 0);
    page.setShown(true);
    drain();
    EXPECT_EQ(transcriptReads(service, *m.serverRecordingID), 1);
    page.setShown(false);
    m.processing = ProcessingState::needsAttention;  // the entry's state moves on: a shown page reads again
    ++m.revision;
    stage().recordings({m});
    drain();
    EXPECT_EQ(transcriptReads(service, *m.serverRecordingID), 1);
    page.setShown(true);
    drain();
    EXPECT_EQ(transcriptReads(service, *m.serverRecordingID), 2);
}

// "Retry transcription" is off while a retry runs, and a second press meanwhile asks nothing more; the retry's
// end turns it on again.
TEST_F(DetailViewsTest, RetryTranscriptionIsOffWhileARetryRuns) {
    signIn();
    const UUID serverID = UUID::random();
    bool hold = true;
    service.http->setBeforeAnswer([&](const HTTPRequest& request) -> Task<void> {
        if (hold && request.url.find(serverID.lowercase()) != std::string::npos)
            co_await sleepFor(clock, std::chrono::seconds(5));
    });
    RecordingPageModel page({.shown = model, .operations = model, .facts = model, .main = &loop, .id = serverID});
    ASSERT_TRUE(page.attention().get().retryEnabled);
    page.retryTranscription();
    loop.runUntilIdle();
    EXPECT_FALSE(page.attention().get().retryEnabled);
    page.retryTranscription();
    loop.runUntilIdle();
    const auto asked = [&] {
        int n = 0;
        for (const HTTPRequest& r : service.http->requests()) n += r.url.find(serverID.lowercase()) != std::string::npos;
        return n;
    };
    EXPECT_EQ(asked(), 1);
    hold = false;
    loop.advance(std::chrono::seconds(5));
    drain();
    EXPECT_TRUE(page.attention().get().retryEnabled);
    EXPECT_EQ(asked(), 1);
}

// Leaving the page stops the recording's playback and puts it back to its start.
TEST_F(DetailViewsTest, LeavingThePageStopsItsPlayback) {
    signIn();
    const RecordingManifest m = saved(model->store(), CaptureState::stopped, true);
    model->applyManifest(m);
    auto audio = std::make_shared<SimulatedAudioServer>();
    LocalPlayer player({model->capture(), audio, [](std::string) {}}, clock, loop);
    RecordingPageModel page(
        {.shown = model, .operations = model, .facts = model, .main = &loop, .id = m.id, .player = &player});
    page.setShown(true);
    page.togglePlayback();
    loop.driveWhile([&] { return audio->playing() == 0 && player.loaded(); });
    ASSERT_EQ(player.playing(), m.id);
    page.setShown(false);
    EXPECT_EQ(player.playing(), std::nullopt);
    EXPECT_EQ(player.loaded(), std::nullopt);
    EXPECT_EQ(player.position(), 0);
    EXPECT_EQ(audio->playing(), 0u);
}

// A rename the service refuses is told on the page where it was asked for, and the controller's notice goes (it
// was seen there); with the page gone, the notice stays for the screens that show it.
TEST_F(DetailViewsTest, ARefusalToldOnThePageClearsTheControllersNotice) {
    signIn();
    RecordingManifest m = saved(model->store(), CaptureState::stopped, true,
                                [](RecordingManifest& r) { r.serverRecordingID = UUID::random(); });
    model->applyManifest(m);
    service.replies["PUT /api/v1/recordings/" + m.serverRecordingID->uppercase() + "/title"] = {
        409, R"({"detail":{"code":"library_changed"}})"};
    for (const bool pageStays : {true, false}) {
        SCOPED_TRACE(pageStays);
        auto page = std::make_unique<RecordingPageModel>(RecordingPageModel::Options{
            .shown = model, .operations = model, .facts = model, .main = &loop, .id = m.id});
        auto rename = page->renamer(page->facts());
        rename(pageStays ? "Planning" : "Review");
        if (!pageStays) page.reset();
        drain();
        if (pageStays) {
            EXPECT_EQ(page->notice().get(), ControllerRequests::kRenameFailed);
            EXPECT_EQ(model->notice().get(), std::nullopt);
        } else {
            EXPECT_EQ(model->notice().get(), ControllerRequests::kRenameFailed);
        }
    }
}

// The delivery card follows its entry: an older recording's read that answers after the newer one's leaves the
// newer facts on the card.
TEST_F(DetailViewsTest, TheDeliveryCardKeepsTheNewerRecordingsFactsOverALateOlderRead) {
    signIn();
    const UUID older = UUID::random();
    const UUID newer = UUID::random();
    const auto facts = [](const char* transcript) {
        return nlohmann::json{{"delivery",
                               {{"audio_sent", {{"state", "done"}}},
                                {"transcript", {{"state", transcript}, {"passages", 4}}},
                                {"actions", {{"state", "available"}}}}}}
            .dump();
    };
    service.replies[deliveryRoute(older)] = {200, facts("running")};
    service.replies[deliveryRoute(newer)] = {200, facts("done")};
    service.http->setBeforeAnswer([&](const HTTPRequest& request) -> Task<void> {
        if (request.url.find(older.lowercase()) != std::string::npos) co_await sleepFor(clock, std::chrono::seconds(5));
    });
    const auto transcriptDetail = [](const DeliveryCardModel& card) {
        for (const DeliveryRow& row : card.rows().get())
            if (auto detail = stepDetail(row, nullptr); detail && detail->starts_with("delivery.transcript"))
                return *detail;
        return std::string("no transcript box");
    };
    MeetingLibraryEntry entry;
    entry.serverID = older;
    entry.title = "Older";
    DeliveryCardModel card(model, model, model, entry, loop);
    loop.runUntilIdle();
    entry.serverID = newer;
    entry.title = "Newer";
    card.setEntry(entry);
    drain();
    EXPECT_EQ(transcriptDetail(card), "delivery.transcript.done");
    loop.advance(std::chrono::seconds(5));
    drain();
    EXPECT_EQ(service.count(deliveryRoute(older)), 1);  // the older read did answer
    EXPECT_EQ(transcriptDetail(card), "delivery.transcript.done");
}

// At 800 x 600 the card's four step names were cut ("Saved o\u2026"): a narrow card stacks its boxes two to a row
// and a name that still does not fit wraps.
TEST_F(DetailViewsTest, TheDeliveryCardsStepNamesReadInANarrowAndAWideCard) {
    RecordingManifest m = manifest("Standup");
    stage().recordings({m});
    MeetingLibraryEntry entry;
    entry.localID = m.id;
    entry.title = m.title;
    for (const auto& [width, rowsOfBoxes] : {std::pair{535, 2}, std::pair{300, 4}, std::pair{1300, 1}}) {
        SCOPED_TRACE(width);
        DeliveryCardModel cardModel(model, model, model, entry, loop);
        DeliveryCard card(cardModel, false, nullptr);
        card.resize(width, card.heightForWidth(width) > 0 ? card.heightForWidth(width) : 400);
        card.show();
        QApplication::processEvents();
        card.resize(width, card.sizeHint().height());
        QApplication::processEvents();
        ASSERT_EQ(card.rows().size(), 4u);
        std::vector<QWidget*> boxes;
        std::set<int> tops;
        for (const DeliveryRow& row : card.rows()) {
            auto* box = card.findChild<QWidget*>(QString::fromStdString("step:" + row.label));
            ASSERT_NE(box, nullptr) << row.label;
            boxes.push_back(box);
            tops.insert(box->y());
            // The name as drawn is the whole name, on as many lines as it needs.
            const auto* name = box->findChildren<ui::TextView*>().front();
            EXPECT_EQ(name->visibleLines().join(" ").toStdString(), row.label);
        }
        EXPECT_EQ(tops.size(), std::size_t(rowsOfBoxes));
        EXPECT_EQ(testing::layoutFaults(card, boxes), QStringList());
    }
}

// After the service lost a recording and it was sent again, the preview's card said "Transcript \u00b7 Not started"
// beside the row's "Ready": it read the service's facts once, for the id the recording had when the preview was
// made. It follows the recording to its new id and reads the facts again as the row's state moves on.
TEST_F(DetailViewsTest, ThePreviewsDeliveryCardFollowsTheServicesFactsAsTheRowDoes) {
    signIn();
    RecordingManifest m = manifest("Standup");
    const UUID lost = UUID::random();
    const UUID again = UUID::random();
    const auto facts = [](const char* audio, const char* transcript) {
        return nlohmann::json{{"delivery",
                               {{"audio_sent", {{"state", audio}}},
                                {"transcript", {{"state", transcript}}},
                                {"actions", {{"state", "not_started"}}}}}}
            .dump();
    };
    service.replies["GET /api/v1/recordings/" + lost.lowercase()] = {404,
                                                                     R"({"detail":{"code":"recording_not_found"}})"};
    service.replies["GET /api/v1/recordings/" + again.lowercase()] = {200, facts("in_progress", "not_started")};
    m.serverRecordingID = lost;
    stage().recordings({m});
    drain();
    ASSERT_EQ(model->libraryEntries().size(), 1u);
    RecordingPreview preview(deps, model->libraryEntries().front(), navigation);
    preview.resize(400, 600);
    preview.show();
    const auto transcript = [&] {
        drain();
        QApplication::processEvents();
        const auto* card = dynamic_cast<const DeliveryCard*>(find<QWidget>(preview, "deliveryCard"));
        if (card == nullptr) return std::string("no card");
        for (const DeliveryRow& row : card->rows())
            if (row.label == "Transcript") return stepDetail(row, nullptr).value_or("");
        return std::string("no transcript row");
    };
    EXPECT_EQ(transcript(), "delivery.transcript.not_started");

    // Sent again, to the recording the service made in its place: its facts, not the lost one's.
    service.replies["GET /api/v1/recordings/" + lost.lowercase()] = {200, facts("done", "done")};
    m.serverRecordingID = again;
    stage().recordings({m});
    EXPECT_EQ(transcript(), "delivery.transcript.not_started");
    EXPECT_EQ(service.count("GET /api/v1/recordings/" + again.lowercase()), 1);

    // Delivered and transcribed: the row says Ready, and so does the card.
    service.replies["GET /api/v1/recordings/" + again.lowercase()] = {200, facts("done", "done")};
    m.durableRangeIDs = {m.ranges[0].id};
    m.serverCompletionConfirmed = true;
    stage().recordings({m});
    ASSERT_EQ(model->entryState(model->libraryEntries().front()), MeetingLibraryEntry::State::ready);
    EXPECT_EQ(transcript(), "delivery.transcript.done");
}

TEST_F(DetailViewsTest, ThePreviewSaysWhereTheAudioIsAndLeadsToThePage) {
    RecordingManifest m = manifest("Standup");
    stage().recordings({m});
    MeetingLibraryEntry entry;
    entry.localID = m.id;
    entry.title = "Standup";
    entry.date = clock.wallNow();
    RecordingPreview preview(deps, entry, navigation);
    preview.resize(400, 600);
    preview.show();
    QApplication::processEvents();
    EXPECT_EQ(find<ui::TextView>(preview, "previewStorage")->text(), "Saved on this device \u00b7 not uploaded yet");
    EXPECT_FALSE(find<QWidget>(preview, "previewChat"));  // only on this computer
    EXPECT_FALSE(find<QWidget>(preview, "previewLanguages")->isVisibleTo(&preview));
    find<QPushButton>(preview, "previewActions")->click();
    EXPECT_EQ(navigation.page(), MainNavigation::Page::recordingPage(m.id, MainNavigation::RecordingTab::actions));
}

// In the preview's narrow card a step's name and its detail wrap, and each box is as tall as what it says.
TEST_F(DetailViewsTest, ThePreviewsStepBoxesHoldTheirWrappedWords) {
    const char* source = std::getenv("ORVAN_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    const std::optional<CopyTable> table =
        CopyTable::load(std::string(source) + "/resources/copy/copy.json", "macos");
    ASSERT_TRUE(table);
    deps.copy = &*table;
    RecordingManifest m = manifest("Launch review");
    m.ranges[0].endSample = 16000 * 56 * 60;
    m.totalSamples = m.ranges[0].endSample;
    m.serverRecordingID = UUID::random();
    stage().recordings({m});
    MeetingLibraryEntry entry;
    entry.localID = m.id;
    entry.serverID = m.serverRecordingID;
    entry.title = m.title;
    entry.date = clock.wallNow();
    entry.savedSeconds = 56 * 60;
    RecordingPreview preview(deps, entry, navigation);
    preview.resize(400, 560);
    preview.show();
    QApplication::processEvents();
    QApplication::processEvents();
    const QList<QWidget*> boxes = preview.findChildren<QWidget*>(QRegularExpression("^step:"));
    ASSERT_EQ(boxes.size(), 4);
    for (QWidget* box : boxes) {
        SCOPED_TRACE(box->objectName().toStdString());
        for (QWidget* child : box->findChildren<QWidget*>()) {
            auto* view = dynamic_cast<ui::TextView*>(child);
            if (view == nullptr || !view->isVisibleTo(box)) continue;
            // Its words are all laid out, it has the height they take, and it lies within its box.
            EXPECT_EQ(view->visibleLines().join("").remove(' '), QString(view->text()).remove(' '));
            EXPECT_GE(view->height(), view->heightForWidth(view->width())) << view->text().toStdString();
            EXPECT_EQ(testing::layoutFaults(*box, {view}), QStringList());
        }
    }
}

// The page of a finished recording has nothing that moves: shown, it paints nothing more and sets no timer while
// nothing changes (its header's tag, date and tabs were built again at each quarter-second tick). A recording
// being captured still moves: its tag follows the captured length.
TEST_F(DetailViewsTest, AFinishedRecordingsPageSettlesAndWakesNothingWhileALiveOnesClockMoves) {
    using namespace std::chrono_literals;
    const CopyTable table(R"({"devices": {"macos": {}}, "keys": {"badge.ready": {"en": "Ready"},
                              "badge.recording": {"en": "Recording \u00b7 {elapsed}"}}})",
                          "macos");
    deps.copy = &table;
    signIn();
    RecordingManifest m = manifest("Planning");
    m.serverRecordingID = UUID::random();
    m.serverCompletionConfirmed = true;
    m.durableRangeIDs = {m.ranges[0].id};
    stage().recordings({m});
    drain();
    RecordingDetailView page(deps, m.id, MainNavigation::RecordingTab::transcript, navigation);
    page.resize(1100, 700);
    page.show();
    const auto settle = [&](Duration span) {
        for (Duration passed{}; passed < span; passed += 50ms) {
            clock.advance(50ms);
            drain();
            QApplication::processEvents();
        }
    };
    settle(1s);
    ASSERT_EQ(find<ui::OrvanTag>(page, "stateTag")->model().text, "Ready");

    testing::PaintLog paints;
    settle(10s);
    EXPECT_EQ(paints.paints(), 0u);
    EXPECT_FALSE(clock.nextDue().has_value()) << "next wake in " << clock.nextDue()->count() << " ns";

    // Renamed: the title shows it, the tag stays as it was.
    const ui::OrvanTag* tag = find<ui::OrvanTag>(page, "stateTag");
    m.title = "Planning, again";
    stage().recordings({m});
    settle(100ms);
    EXPECT_TRUE(find<QPushButton>(page, "pageTitle")->text().startsWith("Planning, again"));
    EXPECT_TRUE(paints.painted(find<QWidget>(page, "pageTitle")));
    EXPECT_EQ(find<ui::OrvanTag>(page, "stateTag"), tag);

    // Capturing: the tag follows the captured length, as the telemetry gives it.
    RecordingManifest live = manifest("Live");
    live.capture = CaptureState::recording;
    stage().recordings({m, live});
    stage().activeID(live.id);
    RecordingDetailView livePage(deps, live.id, MainNavigation::RecordingTab::transcript, navigation);
    livePage.resize(1100, 700);
    livePage.show();
    const auto liveTag = [&] { return find<ui::OrvanTag>(livePage, "stateTag")->model().text; };
    for (double seconds : {5.0, 6.0}) {
        MacCapture::Telemetry t;
        t.seconds = seconds;
        stage().telemetry(t);
        settle(100ms);
        EXPECT_NE(liveTag().find(seconds == 5.0 ? "0:05" : "0:06"), std::string::npos) << liveTag();
    }
    stage().activeID(std::nullopt);
}

}  // namespace
}  // namespace orvan
