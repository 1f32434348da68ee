// The recording screens offscreen, over a controller whose published state the tests set.
#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "core/jobs/CopyTable.h"
#include "os/monitors/SystemConditions.h"
#include "recordings/library/ServerLibrary.h"
#include "recordings/screens/Waveform.h"
#include "recordings/screens/RecorderView.h"
#include "recordings/screens/RecordingRowView.h"
#include "recordings/screens/RecordingsHeader.h"
#include "recordings/screens/RecordingsHomeView.h"
#include "recordings/screens/RecordingsSection.h"
#include "recordings/screens/StorageReading.h"
#include "recordings/screens/testdata/ScreensTest.h"
#include "tests/support/ui/LaidOut.h"
#include "tests/support/ui/PaintLog.h"
#include "ui/design/LazyList.h"
#include "ui/design/OrvanCard.h"
#include "ui/design/TextView.h"

namespace orvan {
namespace {

class RecordingsScreensTest : public testing::ScreensTest {
protected:
    RecordingsScreensTest() {
        screens.shown = model;
        screens.capture = model;
        screens.operations = model;
        screens.facts = model;
        screens.main = &loop;
        screens.dropFile = [this](const std::string& path) { dropped.push_back(path); };
    }

    template <class T>
    T* find(QWidget& root, const QString& name) {
        return root.findChild<T*>(name);
    }

    RecordingsScreens screens;
    std::vector<std::string> dropped;
};

TEST_F(RecordingsScreensTest, HomeListsRowsAndFiltersInPlace) {
    const RecordingManifest a = manifest("Weekly sync", CaptureState::stopped, 30);
    RecordingManifest b = manifest("Design review", CaptureState::stopped, 20);
    stage().recordings({a, b});
    RecordingsHomeView home(screens, navigation);
    home.resize(1200, 700);
    home.show();
    QApplication::processEvents();
    const QString rowA = "row:" + QString::fromStdString(a.id.uppercase());
    auto* row = find<RecordingRowView>(home, rowA);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->content().subtitle, "You");
    EXPECT_TRUE(find<QWidget>(home, "homeSubtitle"));
    EXPECT_TRUE(find<ui::TextView>(home, "homeSubtitle")->text().endsWith("2 recordings \u00b7 0 m this week."));
    // The newest is previewed, a click previews another; the row widget is kept across the change.
    EXPECT_EQ(home.previewedID(), b.id);
    QTest::mouseClick(row, Qt::LeftButton);
    EXPECT_EQ(home.previewedID(), a.id);
    EXPECT_EQ(find<RecordingRowView>(home, rowA), row);
    EXPECT_TRUE(row->content().previewed);
    // A double click opens the recording's page.
    QTest::mouseDClick(row, Qt::LeftButton);
    EXPECT_EQ(navigation.page(), MainNavigation::Page::recordingPage(a.id, MainNavigation::RecordingTab::transcript));
    // Searching keeps the matching row's widget; no match shows the search's empty text and no scene.
    home.setSearch("WEEK");
    EXPECT_EQ(find<RecordingRowView>(home, rowA), row);
    EXPECT_FALSE(find<RecordingRowView>(home, "row:" + QString::fromStdString(b.id.uppercase())));
    home.setSearch("zz");
    ASSERT_TRUE(find<ui::TextView>(home, "emptyText"));
    EXPECT_EQ(find<ui::TextView>(home, "emptyText")->text(), "No recording matches \u201czz\u201d.");
    EXPECT_FALSE(find<QWidget>(home, "emptyScene"));
    home.setSearch("");
    // A status filter that empties the list shows the first-run text with the scene.
    QTest::mouseClick(find<QPushButton>(home, "filter:Translated"), Qt::LeftButton);
    EXPECT_EQ(home.filter(), HomeFilter::translated);
    EXPECT_TRUE(find<QWidget>(home, "emptyScene"));
    EXPECT_EQ(find<ui::TextView>(home, "emptyText")->text(),
              "No recordings yet. Record a meeting or import audio to start.");
}

// A recording made offline lives in the offline card while its audio waits: queued, sent and transcribed, the
// card made again over each change stands in the old one's place, whole, until the recording is a row of its own.
// The home asks the service for the next page once the list's end comes near the shown part (scrolled there),
// not while the rows far above it are made.
TEST_F(RecordingsScreensTest, HomeAsksTheNextPageWhenItsEndComesNear) {
    signIn();
    nlohmann::json rows = nlohmann::json::array();
    for (int i = 0; i < 50; ++i)  // a full page: the service has more
        rows.push_back({{"id", UUID::random().lowercase()},
                        {"title", "Call " + std::to_string(i)},
                        {"phase", "ready"},
                        {"created_at", "2026-01-02T10:00:00Z"}});
    service.replies["GET /api/v1/recordings"] = {200, rows.dump()};
    run(model->library().get()->refresh(std::nullopt, false));
    const auto nextPages = [this] {
        return std::count_if(service.urls.begin(), service.urls.end(), [](const std::string& url) {
            return url.find("/api/v1/recordings?") != std::string::npos && url.find("before=") != std::string::npos;
        });
    };
    RecordingsHomeView home(screens, navigation);
    home.resize(1200, 700);
    home.show();
    QApplication::processEvents();
    drain();
    EXPECT_EQ(nextPages(), 0);
    auto* area = find<QScrollArea>(home, "homeList");
    ASSERT_NE(area, nullptr);
    area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
    QApplication::processEvents();
    drain();
    EXPECT_EQ(nextPages(), 1);
}

TEST_F(RecordingsScreensTest, OfflineCardIsMadeAgainInItsPlaceAsItsRecordingChanges) {
    RecordingManifest offline = manifest("Site visit", CaptureState::stopped, 30);
    offline.recordedOffline = true;
    stage().recordings({offline, manifest("Design review", CaptureState::stopped, 20)});
    screens.offlineCard = [](const std::vector<RecordingManifest>& recordings, MainNavigation&, QWidget* parent) {
        auto* card = new QWidget(parent);
        auto* column = new QVBoxLayout(card);
        for (const RecordingManifest& m : recordings) {
            const bool queued = m.queuedForTranscription.value_or(false);
            auto* line = new ui::TextView(QString::fromStdString(m.title + (queued ? " \u00b7 queued" : "")),
                                          QFont(), OrvanColor::textPrimary, 1, card);
            line->setObjectName("offlineLine");
            column->addWidget(line);
        }
        return card;
    };
    RecordingsHomeView home(screens, navigation);
    home.resize(1200, 700);
    home.show();
    QApplication::processEvents();
    // What the person sees of the card's line: all of it, inside the list.
    const auto seen = [&home]() -> QString {
        for (ui::TextView* line : home.findChildren<ui::TextView*>("offlineLine")) {
            if (!line->isVisibleTo(&home) || line->height() == 0) continue;
            if (line->visibleRegion().boundingRect().height() < line->height()) continue;
            return line->text();
        }
        return {};
    };
    EXPECT_EQ(seen(), "Site visit");
    for (const bool queued : {true, false, true}) {
        offline.queuedForTranscription = queued;
        ++offline.revision;
        stage().recordings({offline, manifest("Design review", CaptureState::stopped, 20)});
        QApplication::processEvents();
        EXPECT_EQ(seen(), queued ? "Site visit \u00b7 queued" : "Site visit");
        int shown = 0;  // the old card went
        for (ui::TextView* line : home.findChildren<ui::TextView*>("offlineLine")) shown += line->isVisibleTo(&home);
        EXPECT_EQ(shown, 1);
    }
    // Confirmed on the service, it is a row of the week's group.
    offline.serverCompletionConfirmed = true;
    ++offline.revision;
    stage().recordings({offline});
    QApplication::processEvents();
    EXPECT_EQ(seen(), "");
    EXPECT_TRUE(find<RecordingRowView>(home, "row:" + QString::fromStdString(offline.id.uppercase())));
}

// The app reads its status-text table after its start: a home view made before then shows the banner's words
// once the table is there, at its next redraw.
TEST_F(RecordingsScreensTest, StorageBannerTakesTheTableReadAfterTheViewWasMade) {
    SimulatedFreeSpace space;
    space.value = 2'000'000'000;
    StorageReading storage(space, clock, "/tmp");
    screens.storage = &storage;
    const CopyTable table(std::string_view(R"({"keys":{"banner.low_disk":{"en":"Disk almost full \u00b7 n"}}})"),
                          "macos");
    const CopyTable* loaded = nullptr;
    screens.copy = [&] { return loaded; };
    RecordingsHomeView home(screens, navigation);
    home.show();
    auto* words = find<ui::TextView>(home, "storageBannerText");
    ASSERT_NE(words, nullptr);
    EXPECT_TRUE(find<QWidget>(home, "storageBanner")->isVisible());
    EXPECT_EQ(words->text(), "banner.low_disk");
    loaded = &table;
    model->statusTextsLoaded();
    EXPECT_EQ(words->text(), "Disk almost full");
}

TEST_F(RecordingsScreensTest, HeaderButtonsFollowCaptureAndImport) {
    RecordingManifest live = manifest("Standup", CaptureState::recording);
    stage().recordings({live});
    RecordingsHeader header(screens, navigation, true);
    header.show();
    auto* import = find<QPushButton>(header, "importAudio");
    auto* record = find<QPushButton>(header, "record");
    EXPECT_TRUE(import->isEnabled());
    EXPECT_FALSE(find<QWidget>(header, "recorderPill")->isVisible());
    stage().importing(RecordingsModel::ImportProgress{UUID::random(), "call.m4a", 0.2, false});
    EXPECT_FALSE(import->isEnabled());
    EXPECT_TRUE(record->isEnabled());
    stage().importing(std::nullopt);
    stage().activeID(live.id);
    EXPECT_FALSE(import->isEnabled());
    EXPECT_FALSE(record->isEnabled());
    EXPECT_FALSE(find<QWidget>(header, "recordOffline")->isEnabled());
    auto* pill = find<QPushButton>(header, "recorderPill");
    ASSERT_TRUE(pill->isVisible());
    QTest::mouseClick(pill, Qt::LeftButton);
    EXPECT_EQ(navigation.page(), MainNavigation::Page::recorder());

    RecordingsHeader onRecorder(screens, navigation, false);
    onRecorder.show();
    EXPECT_FALSE(find<QWidget>(onRecorder, "recorderPill")->isVisible());
}

TEST_F(RecordingsScreensTest, SectionPagesOverlayDropAndCaptureEnd) {
    RecordingManifest live = manifest("Standup", CaptureState::recording);
    stage().recordings({live});
    navigation.setSection(MainNavigation::Section::recordings);
    RecordingsSection section(screens, navigation);
    section.resize(1200, 700);
    section.show();
    EXPECT_EQ(section.page()->objectName(), "recordingsHome");
    // The recorder page with nothing recording shows the home list.
    navigation.setPage(MainNavigation::Page::recorder());
    EXPECT_EQ(section.page()->objectName(), "recordingsHome");
    stage().activeID(live.id);
    EXPECT_EQ(section.page()->objectName(), "recorder");
    RecordingManifest next = manifest("Next", CaptureState::recording);
    stage().recordings({live, next});
    stage().activeID(next.id);  // another id: the page stays the recorder
    EXPECT_EQ(navigation.page(), MainNavigation::Page::recorder());
    EXPECT_EQ(section.page()->objectName(), "recorder");
    stage().activeID(std::nullopt);
    EXPECT_EQ(navigation.page(), MainNavigation::Page::home());

    // A dialog this build lacks shows nothing and leaves the page enabled.
    navigation.setOverlay(MainNavigation::Overlay::share(live.id));
    EXPECT_FALSE(navigation.overlay());
    EXPECT_FALSE(find<QWidget>(section, "scrim"));
    // A dialog disables the page; a click on the scrim closes it.
    std::vector<MainNavigation::Overlay> made;
    screens.dialog = [&](const MainNavigation::Overlay& overlay, MainNavigation&, QWidget* parent) -> QWidget* {
        made.push_back(overlay);
        auto* dialog = new QWidget(parent);
        dialog->resize(300, 200);
        return dialog;
    };
    navigation.setOverlay(MainNavigation::Overlay::share(live.id));
    EXPECT_EQ(made, std::vector<MainNavigation::Overlay>{MainNavigation::Overlay::share(live.id)});
    ASSERT_TRUE(find<QWidget>(section, "dialog"));
    auto* scrim = find<QWidget>(section, "scrim");
    ASSERT_NE(scrim, nullptr);
    EXPECT_FALSE(section.page()->isEnabled());
    QTest::mouseClick(scrim, Qt::LeftButton);
    EXPECT_FALSE(navigation.overlay());
    EXPECT_TRUE(section.page()->isEnabled());

    // Drops: remote URLs are refused; of several local files the first goes to the import dialog.
    EXPECT_FALSE(section.takeDrop({"https://example.com/a.m4a"}));
    EXPECT_FALSE(section.takeDrop({}));
    EXPECT_TRUE(dropped.empty());
    EXPECT_TRUE(section.takeDrop({"file:///tmp/one.m4a", "file:///tmp/two.m4a"}));
    EXPECT_EQ(dropped, std::vector<std::string>{"/tmp/one.m4a"});
    EXPECT_EQ(navigation.overlay(), MainNavigation::Overlay::importAudio());
    EXPECT_TRUE(find<QWidget>(section, "dialog"));  // the import dialog replaced nothing: it is shown
}

// The section's keys work wherever the focus is in its window (here a text field beside it, as the sidebar's
// search is); a dialog takes the focus to its first field, and Tab goes round the dialog only.
TEST_F(RecordingsScreensTest, SectionKeysWorkFromAnywhereInTheWindowAndTabStaysInTheDialog) {
    RecordingManifest live = manifest("Standup", CaptureState::recording);
    stage().recordings({live});
    screens.dialog = [](const MainNavigation::Overlay&, MainNavigation&, QWidget* parent) -> QWidget* {
        auto* dialog = new QWidget(parent);
        auto* column = new QVBoxLayout(dialog);
        auto* field = new QLineEdit(dialog);
        field->setObjectName("dialogField");
        auto* button = new QPushButton("OK", dialog);
        button->setObjectName("dialogButton");
        column->addWidget(field);
        column->addWidget(button);
        return dialog;
    };
    navigation.setSection(MainNavigation::Section::recordings);
    QWidget window;
    auto* row = new QHBoxLayout(&window);
    auto* outside = new QLineEdit(&window);
    row->addWidget(outside);
    auto* section = new RecordingsSection(screens, navigation, &window);
    row->addWidget(section, 1);
    window.resize(1200, 700);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    const auto focusedName = [] {
        return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : "";
    };
    const Qt::KeyboardModifiers ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;

    struct Case {
        Qt::Key key;
        std::optional<MainNavigation::Overlay> opens;
    };
    // ("Record" is the window's own key, in every section.)
    for (const Case& c : {Case{Qt::Key_I, MainNavigation::Overlay::importAudio()}}) {
        outside->setFocus();
        QTest::keyClick(outside, c.key, ctrlShift);
        EXPECT_EQ(navigation.overlay(), c.opens);
        EXPECT_EQ(focusedName(), "dialogField");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(focusedName(), "dialogButton");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(focusedName(), "dialogField");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_EQ(focusedName(), "dialogButton");
        outside->setFocus();
        QTest::keyClick(outside, Qt::Key_Escape);
        EXPECT_FALSE(navigation.overlay());
    }

    // The recorder's keys too: Escape leaves it for the home list; under a dialog it closes the dialog only.
    stage().activeID(live.id);
    navigation.setPage(MainNavigation::Page::recorder());
    ASSERT_EQ(section->page()->objectName(), "recorder");
    QApplication::processEvents();  // a page put in place shows once the loop comes round
    navigation.setOverlay(MainNavigation::Overlay::importAudio());
    outside->setFocus();
    QTest::keyClick(outside, Qt::Key_Escape);
    EXPECT_FALSE(navigation.overlay());
    EXPECT_EQ(navigation.page(), MainNavigation::Page::recorder());
    QTest::keyClick(outside, Qt::Key_Escape);
    EXPECT_EQ(navigation.page(), MainNavigation::Page::home());
}

// The sizes a main window gives the section beside its sidebar and under its title bar: in an 800 x 600 window
// and in a 1600 x 1000 one.
const QSize kSmallRoom(559, 560);
const QSize kLargeRoom(1359, 960);

// In a small window the list keeps the width (the preview goes, the filter chips take a line of their own) and
// every row keeps a readable title with its tag clear of its date; a large one has the preview beside the list
// and the chips beside the search.
TEST_F(RecordingsScreensTest, HomeReadsInASmallAndALargeWindow) {
    RecordingManifest waiting = manifest("Quarterly planning with the design team", CaptureState::stopped, 30);
    AudioRange range;
    range.id = UUID::random();
    range.endSample = 16000 * 60;
    waiting.ranges = {range};
    waiting.totalSamples = range.endSample;
    stage().recordings({waiting, manifest("Design review", CaptureState::stopped, 20)});
    screens.preview = [](const MeetingLibraryEntry&, MainNavigation&, QWidget* parent) { return new QWidget(parent); };
    // The third room is narrower than the search with the chips (as the People chip of a team account makes
    // the bar in a small window).
    for (const QSize room : {kSmallRoom, kLargeRoom, QSize(420, 560)}) {
        SCOPED_TRACE(room.width());
        const bool large = room == kLargeRoom;
        RecordingsHomeView home(screens, navigation);
        home.resize(room);
        home.show();
        QApplication::processEvents();
        EXPECT_EQ(home.previewShown(), large);
        EXPECT_EQ(find<QWidget>(home, "preview")->isVisibleTo(&home), large);
        if (large) {
            // The preview fills its pane: half of it, beside a stretch, showed a scroll bar over what fitted.
            QWidget* pane = find<QWidget>(home, "preview");
            const QList<QWidget*> shown = pane->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
            ASSERT_EQ(shown.size(), 1);
            EXPECT_EQ(shown[0]->height(), pane->height());
        }
        std::vector<QWidget*> bar{find<QLineEdit>(home, "search")->parentWidget()};
        for (const char* chip : {"filter:All", "filter:Needs attention", "filter:Shared", "filter:Translated"})
            bar.push_back(find<QWidget>(home, chip));
        EXPECT_EQ(testing::layoutFaults(home, bar), QStringList());
        const QRect search(bar[0]->mapTo(&home, QPoint()), bar[0]->size());
        EXPECT_EQ(search.contains(search.center().x(), bar[1]->mapTo(&home, QPoint(0, bar[1]->height() / 2)).y()),
                  room.width() > 420);  // the chips beside the search, on its line, where they fit
        auto* row = find<RecordingRowView>(home, "row:" + QString::fromStdString(waiting.id.uppercase()));
        ASSERT_NE(row, nullptr);
        EXPECT_GE(find<QWidget>(*row, "rowTitle")->width(), 100);
        EXPECT_EQ(testing::layoutFaults(*row, {find<QWidget>(*row, "rowTitle"), find<QWidget>(*row, "stateTag"),
                                               find<QWidget>(*row, "rowDate")}),
                  QStringList());
        // Without the preview beside it, a click on a row opens its page.
        QTest::mouseClick(row, Qt::LeftButton);
        EXPECT_EQ(navigation.page().kind == MainNavigation::Page::Kind::recording, !large);
        navigation.setPage(MainNavigation::Page::home());
    }
}

// In a small window the recorder's left column gives way so that the live transcript keeps a readable width,
// its controls side by side within it; in a large one the column has its full width.
TEST_F(RecordingsScreensTest, RecorderReadsInASmallAndALargeWindow) {
    RecordingManifest live = manifest("Standup with the platform team", CaptureState::recording);
    live.liveCapture = true;
    stage().recordings({live});
    stage().activeID(live.id);
    stage().activeSources({SourceKind::microphone, SourceKind::meetingAudio});  // a row each, and the upload's
    for (const QSize room : {kSmallRoom, kLargeRoom}) {
        SCOPED_TRACE(room.width());
        RecorderView recorder(screens, navigation, live);
        recorder.resize(room);
        recorder.show();
        QApplication::processEvents();
        auto* column = find<QWidget>(recorder, "recorderColumn");
        EXPECT_EQ(column->width(), room == kLargeRoom ? RecorderView::kLeftWidth : RecorderView::kLeftMinWidth);
        EXPECT_GE(find<QWidget>(recorder, "liveTranscript")->width(), 250);
        EXPECT_EQ(testing::layoutFaults(*column, {find<QWidget>(recorder, "pause"), find<QWidget>(recorder, "finish"),
                                                  find<QWidget>(recorder, "more")}),
                  QStringList());
        EXPECT_EQ(testing::layoutFaults(recorder, {find<QWidget>(recorder, "recordingsHeader"), column,
                                                   find<QWidget>(recorder, "liveTranscript")}),
                  QStringList());
        // Every source row's title reads whole, and the line under Finish is there without scrolling.
        int rows = 0;
        for (QWidget* widget : recorder.findChildren<QWidget*>(QRegularExpression("^source:"))) {
            auto* row = dynamic_cast<ui::OrvanCardRow*>(widget);
            if (row == nullptr) continue;
            ++rows;
            EXPECT_EQ(row->titleView()->visibleLines().join(" "), row->titleView()->text())
                << row->objectName().toStdString();
        }
        EXPECT_GE(rows, 2);
        auto* explanation = find<ui::TextView>(recorder, "explanation");
        ASSERT_FALSE(explanation->text().isEmpty());
        const QWidget* viewport = static_cast<QScrollArea*>(column)->viewport();
        const QRect seen(explanation->mapTo(viewport, QPoint()), explanation->size());
        EXPECT_TRUE(viewport->rect().contains(seen)) << seen.bottom() << " below " << viewport->height();
        EXPECT_GE(explanation->height(), explanation->heightForWidth(explanation->width()));
    }
}

// The page shows the parts its model publishes, and its buttons reach the controller.
TEST_F(RecordingsScreensTest, RecorderShowsItsModelsPartsAndItsButtonsReachTheController) {
    RecordingManifest live = manifest("Standup", CaptureState::recording);
    live.liveCapture = true;
    stage().recordings({live});
    stage().activeID(live.id);
    RecorderView recorder(screens, navigation, live);
    recorder.resize(1100, 700);
    recorder.show();
    auto* strip = find<Waveform>(recorder, "levels");
    stage().telemetry(MacCapture::Telemetry{3725, 0.6, {}});
    EXPECT_EQ(strip->levels(), recorder.levels());
    EXPECT_TRUE(strip->live());
    EXPECT_EQ(find<ui::TextView>(recorder, "recorderClock")->text(), "1:02:05");

    MeetingView::Result lane;
    lane.state = "recording.behind";
    lane.actions = {"stay_live"};
    stage().laneViews({{live.id, lane}});
    auto* stayLive = find<QPushButton>(recorder, "action:stay_live");
    ASSERT_NE(stayLive, nullptr);
    EXPECT_EQ(stayLive->text(), "Stay live");
    QTest::mouseClick(stayLive, Qt::LeftButton);
    EXPECT_TRUE(model->laneViews()->empty());

    stage().telemetry(std::nullopt);
    live.capture = CaptureState::paused;
    stage().recordings({live});
    EXPECT_EQ(find<QPushButton>(recorder, "pause")->text(), "Resume");
    EXPECT_FALSE(strip->live());
    EXPECT_FALSE(find<QWidget>(recorder, "recorderBanner"));
    stage().laneStatuses({{live.id, LiveLane::Status{.state = "offline"}}});
    ASSERT_TRUE(find<QWidget>(recorder, "recorderBanner"));
}

TEST_F(RecordingsScreensTest, RecorderTicksRepaintOnlyWhatChangedAndNothingWhileMinimised) {
    RecordingManifest live = manifest("Standup", CaptureState::recording);
    live.liveCapture = true;
    const auto addRange = [&live] {
        const std::int64_t start = live.ranges.empty() ? 0 : live.ranges.back().endSample;
        live.ranges.push_back(AudioRange{UUID::random(), start, start + 16000, std::string(64, 'a'), std::nullopt});
        if (live.ranges.size() > 1) live.durableRangeIDs.insert(live.ranges[live.ranges.size() - 2].id);
        ++live.revision;
    };
    addRange();
    stage().recordings({live});
    stage().activeID(live.id);
    RecorderView recorder(screens, navigation, live);
    recorder.resize(1100, 700);
    recorder.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&recorder));
    stage().telemetry(MacCapture::Telemetry{5, 0.2, {}});
    QApplication::processEvents();
    auto* strip = find<Waveform>(recorder, "levels");
    auto* clock = find<ui::TextView>(recorder, "recorderClock");
    auto* sources = find<QWidget>(recorder, "sourcesCard");
    const auto in = [&recorder](const QWidget* widget) {
        return QRect(widget->mapTo(&recorder, QPoint(0, 0)), widget->size());
    };
    // The only parts a tick may change: the level strip, the clock, the count of parts sent and the
    // recording tag's pulsing dot.
    const auto* upload = sources->findChildren<ui::TextView*>("subtitle").back();
    ASSERT_EQ(upload->text(), "0 of 1 part sent");
    const QRegion changing =
        QRegion(in(strip)) + in(clock) + in(upload) + in(find<QWidget>(recorder, "recorderStatus"));

    testing::PaintLog paints;
    stage().telemetry(MacCapture::Telemetry{6, 0.6, {}});
    addRange();
    stage().recordings({live});
    QApplication::processEvents();
    EXPECT_EQ(strip->levels().back(), 0.6);  // the level of this tick, not the one before
    EXPECT_EQ(clock->text(), "00:06");
    EXPECT_EQ(upload->text(), "1 of 2 parts sent");
    EXPECT_EQ(find<QWidget>(recorder, "sourcesCard"), sources);  // changed in place
    EXPECT_TRUE(paints.region(recorder).intersects(in(strip)));
    EXPECT_TRUE(paints.region(recorder).intersects(in(clock)));
    EXPECT_EQ(paints.region(recorder).subtracted(changing), QRegion());

    // Minimised: ticks go on reaching the page, which makes and draws none of them (its texts wait).
    recorder.setWindowState(Qt::WindowMinimized);
    QApplication::processEvents();
    paints.clear();
    stage().telemetry(MacCapture::Telemetry{7, 0.9, {}});
    addRange();
    stage().recordings({live});
    QApplication::processEvents();
    EXPECT_EQ(paints.paints(), 0u);
    EXPECT_EQ(recorder.levels().back(), 0.6);
    EXPECT_EQ(clock->text(), "00:06");

    // Shown again, it is drawn as it stands now.
    recorder.setWindowState(Qt::WindowNoState);
    QApplication::processEvents();
    EXPECT_TRUE(paints.region(recorder).contains(in(strip)));
    EXPECT_EQ(recorder.levels().back(), 0.9);
    EXPECT_EQ(strip->levels(), recorder.levels());
    EXPECT_EQ(clock->text(), "00:07");
    EXPECT_EQ(upload->text(), "2 of 3 parts sent");
}

TEST_F(RecordingsScreensTest, RecorderRenamesThroughTheController) {
    const RecordingManifest kept =
        saved(storeOf(identity), CaptureState::stopped, true, [](RecordingManifest& r) { r.title = "Standup"; });
    signIn();
    ASSERT_TRUE(listed(kept.id));
    RecorderView recorder(screens, navigation, *listed(kept.id));
    recorder.show();
    auto* field = find<QLineEdit>(recorder, "titleField");
    QTest::mouseClick(find<QPushButton>(recorder, "rename"), Qt::LeftButton);
    EXPECT_TRUE(field->isVisible());
    EXPECT_FALSE(find<QWidget>(recorder, "recorderTitle")->isVisible());
    EXPECT_EQ(field->text(), "Standup");
    field->setText("  Planning \n");
    QTest::keyClick(field, Qt::Key_Return);
    drain();
    EXPECT_FALSE(field->isVisible());
    EXPECT_EQ(listed(kept.id)->title, "Planning");
    EXPECT_EQ(find<ui::TextView>(recorder, "recorderTitle")->text(), "Planning");
}

}  // namespace
}  // namespace orvan
