// snap_recordings_recordingssnapshots <folder> [name...]: renders the recording screens (the home list empty,
// with rows and filters and with the storage banner; the recorder recording, paused and with its banners; the
// section with a dialog's scrim) dark and light into <folder>/<name>-<appearance>.png.

#include <QApplication>
#include <QCoreApplication>
#include <QTest>

#include <filesystem>
#include <vector>

#include "base/Files.h"
#include "base/async/BlockingGuard.h"
#include "base/async/RunLoop.h"
#include "core/jobs/CopyTable.h"
#include "os/audio/SimulatedAudioServer.h"
#include "os/defaults/UserDefaults.h"
#include "os/monitors/SystemConditions.h"
#include "recordings/capture/testdata/MicrophonePreviewStage.h"
#include "recordings/controller/RecordingsModel.h"
#include "recordings/controller/testdata/RecordingsModelStage.h"
#include "recordings/screens/NewRecordingSheet.h"
#include "recordings/screens/RecorderView.h"
#include "recordings/screens/RecordingsHomeView.h"
#include "recordings/screens/RecordingsSection.h"
#include "recordings/screens/RecordingsSettings.h"
#include "recordings/screens/StorageReading.h"
#include "recordings/screens/TranscriptList.h"
#include "tests/support/recordings/OfflineController.h"
#include "ui/design/PaletteQt.h"
#include "ui/qt/SnapshotRunner.h"

namespace orvan {
namespace {

// Shows the view, lets pending events settle its layout, and paints its children over a filled
// image. The size is read after the events ran, so callers set their size and state first. The
// view is hidden afterwards, not destroyed.
QImage shoot(QWidget& view, Appearance appearance) {
    ui::setAppearance(&view, appearance);
    view.show();
    (void)QTest::qWaitForWindowExposed(&view);
    QCoreApplication::processEvents();
    // Over the window's background, as a main window shows the section.
    const qreal ratio = view.devicePixelRatioF();
    // Device pixels: at ratio 2 a 1180 x 640 view needs 2360 x 1280. Setting the ratio on the
    // image keeps the painting in logical points.
    QImage image(view.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(ui::color(OrvanColor::background, appearance));
    view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    view.hide();
    return image;
}

// A controller whose published state the pictures set.
struct Screens {
    // The order of the members matters, as they are built from top to bottom and destroyed in
    // reverse: loop is given clock, storage is given space and clock, and model is built on loop,
    // folder and defaults. Pictures declare their Screens before the view, so the view goes first.
    AllowBlocking allowBlocking;
    TemporaryDirectory folder;
    ManualClock clock;
    RunLoop loop{clock};
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory();
    SimulatedFreeSpace space;
    StorageReading storage{space, clock, "/"};
    std::shared_ptr<RecordingsModel> model;
    RecordingsScreens screens;
    MainNavigation navigation;
    Identity identity{"user-1", "workspace-1"};

    Screens() {
        // Set before the controller is built and before any manifest is made. Ages are counted
        // back from this clock, so the dates in the pictures don't change with the day they are
        // rendered.
        clock.setWall(WallTime(std::chrono::seconds(1'773'500'000)));  // a Saturday in March 2026
        // Static, so it is loaded once for all pictures and the pointers handed out below outlive
        // each Screens. If the load fails, the controller and the screens get null.
        static const std::optional<CopyTable> copy = CopyTable::load("resources/copy/copy.json", "macos");
        model = testing::offlineController(loop, folder.path() / "Recordings", *defaults, copy ? &*copy : nullptr);
        stage().now(clock.wallNow());
        // One controller stands behind the four roles the screens ask for, so a value set through
        // stage() reaches them all.
        screens.shown = model;
        screens.capture = model;
        screens.operations = model;
        screens.facts = model;
        screens.copy = [] { return copy ? &*copy : nullptr; };
        screens.main = &loop;
        screens.storage = &storage;
        screens.defaultInputName = [] { return std::optional<std::string>("Built-in Microphone"); };
        // Plenty of space by default; home() lowers it to 4'000'000'000 for the storage banner.
        space.value = 80'000'000'000;
    }
    // Runs before the members are destroyed, so the work that winding down leaves on the loop can
    // still finish with the folder, defaults and loop in place.
    ~Screens() {
        model->windDown();
        loop.runUntilIdle();
    }
    // Sets the controller's published values directly: a capture, a lane's status, an offer, a notice.
    testing::RecordingsModelStage stage() { return testing::RecordingsModelStage(*model); }

    // Cuts the audio into ranges of one minute, 960000 samples each. 430 seconds are 6880000
    // samples: seven full ranges and an eighth of 10 seconds. A length of zero gives no ranges.
    // The age may be a fraction of an hour and is cut to whole seconds.
    RecordingManifest manifest(std::string title, CaptureState capture, double hoursAgo, double seconds) {
        RecordingManifest m;
        m.id = UUID::random();
        m.identity = identity;
        m.title = std::move(title);
        m.capture = capture;
        m.createdAt = clock.wallNow() - std::chrono::seconds(static_cast<std::int64_t>(hoursAgo * 3600));
        for (std::int64_t at = 0; at < static_cast<std::int64_t>(seconds * 16000); at += 16000 * 60) {
            AudioRange range;
            range.id = UUID::random();
            range.startSample = at;
            // The last range ends with the audio instead of at the full minute, so its end equals
            // totalSamples.
            range.endSample = std::min<std::int64_t>(at + 16000 * 60, static_cast<std::int64_t>(seconds * 16000));
            m.ranges.push_back(range);
            // The size is read after the push, so ranges count from 1 and each third one stays out
            // of the durable set. Of eight ranges, the third and sixth are still waiting, which
            // gives the screens a partly delivered recording to show.
            if (m.ranges.size() % 3 != 0) m.durableRangeIDs.insert(range.id);
        }
        m.totalSamples = static_cast<std::int64_t>(seconds * 16000);
        return m;
    }

    void fill() {
        RecordingManifest offline = manifest("Offline notes", CaptureState::stopped, 30, 840);
        offline.recordedOffline = true;
        RecordingManifest imported = manifest("Customer call", CaptureState::stopped, 60, 2700);
        imported.importedSourceName = "call.m4a";
        // Replaces the published list, newest first: 2, 26, 60, 216 and 480 hours old.
        stage().recordings({manifest("Weekly product sync", CaptureState::stopped, 2, 2710),
                               manifest("Design review", CaptureState::stopped, 26, 1830), imported,
                               manifest("Q3 planning", CaptureState::stopped, 24 * 9, 3725),
                               manifest("1:1 with Sam", CaptureState::stopped, 24 * 20, 900)});
        loop.runUntilIdle();
    }
};

// The room a main window of the given size leaves its section: the window less the sidebar with its divider
// (241 points) and the title bar (40 points).
QSize sectionIn(QSize window) { return {window.width() - 241, window.height() - 40}; }
// Sizes of the whole window. They go through sectionIn before a view gets them: 800 x 600 leaves
// 559 x 560, and 1600 x 1000 leaves 1359 x 960.
const QSize kSmallWindow(800, 600);
const QSize kLargeWindow(1600, 1000);

// The home list: 0 empty, 1 with rows, 2 filtered to nothing by a search, 3 with the storage banner.
QImage home(int state, Appearance appearance, QSize size = {1180, 640}) {
    Screens s;
    if (state > 0) s.fill();
    // Lowered before the view is built, so its first reading of the storage already finds little
    // space.
    if (state == 3) s.space.value = 4'000'000'000;
    RecordingsHomeView view(s.screens, s.navigation);
    view.resize(size);
    if (state == 2) {
        view.setFilter(HomeFilter::attention);
        // None of the titles from fill() contains "zz", so the list comes out empty although
        // recordings exist.
        view.setSearch("zz");
    }
    QImage image = shoot(view, appearance);
    // Carries out pending deleteLater requests, which processEvents leaves alone outside an event
    // loop, while s and the view are still alive.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return image;
}

// The recorder: 0 recording, 1 paused, 2 offline lane, 3 out of credit, 4 recorded offline, 5 a lane losing audio
// with its recovery actions after an input switch, 6 just after this computer slept.
QImage recorder(int state, Appearance appearance, QSize size = {1180, 720}) {
    Screens s;
    s.fill();
    // The states below change this one manifest or publish values under its id. Changes to the
    // manifest itself must come before it is inserted into the list and passed to the view.
    RecordingManifest live = s.manifest("Standup with the platform team", CaptureState::recording, 0, 430);
    live.liveCapture = true;
    if (state == 1) live.capture = CaptureState::paused;
    if (state == 2) s.stage().laneStatuses({{live.id, LiveLane::Status{.state = "offline"}}});
    if (state == 3) {
        RemoteCoverage::LiveCheckpointInfo hold;
        // One of the statuses for which the service holds a checkpoint back.
        hold.status = "pending_credit";
        s.stage().liveHolds({{live.id, hold}});
    }
    if (state == 4) {
        live.recordedOffline = true;
        // Undoes the true set above: a recording made offline has no live capture to report on.
        live.liveCapture = std::nullopt;
    }
    if (state == 5) {
        // The lane's finished view is published directly, with its state, pill and action ids, so
        // no real lane has to fail for this picture.
        MeetingView::Result lane;
        lane.state = "recording.lost";
        lane.pillID = "attention";
        lane.actions = {"continue_offline", "retry"};
        s.stage().laneViews({{live.id, lane}});
        s.stage().switched({{live.id, {"USB Headset", s.clock.wallNow() - std::chrono::minutes(3)}}});
    }
    if (state == 6) {
        // Asleep from 12 minutes ago until 20 seconds ago, a gap of 11 minutes 40 seconds.
        s.stage().sleptAt(s.clock.wallNow() - std::chrono::minutes(12));
        s.stage().wokeAt(s.clock.wallNow() - std::chrono::seconds(20));
    }
    // Works on a copy of the list fill() published, puts the live recording first and publishes
    // the whole again.
    auto list = s.model->recordings().get();
    list.insert(list.begin(), live);
    s.stage().recordings(list);
    // Must be the id of the manifest just inserted, which is also the one the view is given.
    s.stage().activeID(live.id);
    s.stage().activeSources({SourceKind::microphone, SourceKind::meetingAudio});
    RecorderView view(s.screens, s.navigation, live);
    // (i * 7) % 10 runs through 0, 7, 4, 1, 8, 5, 2, 9, 6, 3 and repeats, so the levels jump
    // between 0.15 and 0.87 and come out the same on each run. They are sent after the view
    // exists, so it can follow them one by one. 430 matches the manifest's length in seconds.
    for (int i = 0; i < 30; ++i) s.stage().telemetry(MacCapture::Telemetry{430, 0.15 + 0.08 * ((i * 7) % 10), {}});
    // A paused recording has no current reading, so the value is cleared after the samples have
    // gone through.
    if (state == 1) s.stage().telemetry(std::nullopt);
    view.resize(size);
    QImage image = shoot(view, appearance);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return image;
}

QImage section(Appearance appearance) {
    Screens s;
    s.fill();
    RecordingsSection view(s.screens, s.navigation);
    view.resize(1180, 640);
    // Opened once the section exists, so the section responds to the change as it would in use.
    s.navigation.setOverlay(MainNavigation::Overlay::importAudio());
    QImage image = shoot(view, appearance);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return image;
}

// The section as a main window of the given size shows it, with the new-recording sheet open over the list.
QImage sheetInSection(Appearance appearance, QSize size) {
    Screens s;
    s.fill();
    auto audio = std::make_shared<SimulatedAudioServer>();
    audio->addSource({.name = "usb", .description = "USB Headset Microphone", .rate = 48000, .channels = 1});
    // Audio and defaults are set before the section is built, since the sheet it opens needs them.
    s.screens.audio = audio;
    s.screens.defaults = s.defaults.get();
    RecordingsSection view(s.screens, s.navigation);
    view.resize(size);
    s.navigation.setOverlay(MainNavigation::Overlay::newRecording(false));
    // The sheet is looked up by its object name right after the overlay is set. If it isn't found,
    // the picture is still taken, without a microphone level.
    if (auto* sheet = view.findChild<NewRecordingSheet*>("newRecordingSheet")) {
        testing::MicrophonePreviewStage(sheet->model().preview()).sampleRate(48000).level(0.46);
    }
    QImage image = shoot(view, appearance);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return image;
}

// A transcript of four speakers, with a translation and the live draft line.
QImage passages(Appearance appearance) {
    Screens s;
    TranscriptWindow window;
    const std::pair<const char*, const char*> lines[] = {
        {"Ana", "Morning everyone. Let's start with the release: the build went out to the beta group last night."},
        {"Bo", "No crash reports so far. Two people asked about the new sharing panel."},
        {"Ana", "Good. Can you collect their notes by Friday?"},
        {"Chidi",
         "I'll also check whether the import dialog handles long file names now; it cut them at forty "
         "characters last week, which made the list hard to read."},
        {"Dana", "One more thing from support: a customer asked for transcripts in French."},
    };
    // Passages start 37.5 seconds apart: 4, 41.5, 79, 116.5 and 154.
    double at = 4;
    for (const auto& [speaker, text] : lines) {
        ServerSegment seg;
        seg.id = UUID::random();
        seg.speaker = speaker;
        seg.text = text;
        seg.startSeconds = at;
        at += 37.5;
        window.segments.push_back(seg);
    }
    // The last of the five passages; the index must follow if lines are removed above. The others
    // have no translation, so the picture shows passages with and without one.
    window.segments[4].translations =
        std::vector<ServerTranslation>{{"fr",
                                        "Encore une chose du support : un client a demand\u00e9 des transcriptions "
                                        "en fran\u00e7ais."}};
    // The second piece begins with its own space, so the two join as "We can turn on live
    // translation".
    window.live =
        ServerLiveDraft{.status = "live", .hypothesis = {{"We can turn on", 0, 1}, {" live translation", 1, 2}}};
    TranscriptList view(s.screens, {.showTranslation = true, .follow = true, .live = true});
    // The list is handed a pointer, so the window is filled beforehand and declared before the
    // view, which makes it outlive the view.
    view.setWindow(&window);
    view.resize(720, 560);
    QImage image = shoot(view, appearance);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return image;
}

// The new-recording sheet: 0 as it opens, 1 offline, 2 recorded elsewhere, 3 no connection, 4 couldn't reach,
// 5 a notice with its settings page, 6 without any input.
QImage sheet(int state, Appearance appearance) {
    Screens s;
    auto audio = std::make_shared<SimulatedAudioServer>();
    audio->addSource({.name = "usb", .description = "USB Headset Microphone", .rate = 48000, .channels = 1});
    if (state == 6) {
        // Takes out the source added above and the one named "microphone", so the sheet finds no
        // input to offer.
        audio->removeSource("microphone");
        audio->removeSource("usb");
    }
    s.screens.audio = audio;
    s.screens.defaults = s.defaults.get();
    // Stored before the sheet is built, so it opens with this source chosen: meeting audio for the
    // recording made elsewhere, the microphone for the rest.
    s.defaults->set(CaptureChoices::kSourceKey, std::string(state == 2 ? "meeting_audio" : "microphone"));
    NewRecordingSheet view(s.screens, s.navigation, state == 1);
    testing::MicrophonePreviewStage(view.model().preview()).sampleRate(48000).level(state == 6 ? 0 : 0.46);
    view.show();
    using Reason = RecordOfflineOffer::Reason;
    if (state == 2)
        s.stage().offerRecordOffline(RecordOfflineOffer{
            std::nullopt, Reason::elsewhere({UUID::random(), "Weekly product sync", std::nullopt, "macos"})});
    if (state == 3)
        s.stage().offerRecordOffline(
            RecordOfflineOffer{std::nullopt, Reason::of(RecordOfflineOffer::Kind::noConnection)});
    if (state == 4)
        s.stage().offerRecordOffline(
            RecordOfflineOffer{std::nullopt, Reason::of(RecordOfflineOffer::Kind::unreachable)});
    if (state == 5) s.stage().notice("Orvan couldn't open the microphone. Check that no other program holds it.");
    // Clears the 48000 set above, so without an input the preview has no rate, as well as a level
    // of 0.
    if (state == 6) testing::MicrophonePreviewStage(view.model().preview()).sampleRate(std::nullopt);
    // Offers and notices can change how much the sheet holds, so it is sized after they are
    // published.
    view.adjustSize();
    QImage image = shoot(view, appearance);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return image;
}

// Answers the settings pane's requests without a network. The path is compared as a whole, so one
// with a query string would get the default body, which grants can_manage and nothing more. It is
// taken by value because a coroutine's reference parameter may dangle once the caller has gone on.
Task<Bytes> sharingReply(std::string path) {
    std::string body = R"({"can_manage": true})";
    if (path == "api/v1/public-link-policy") body = R"({"allowed": true, "can_manage": true})";
    // Three links and a null next_before, so the list ends with this page.
    if (path == "api/v1/public-links")
        body = R"({"links": [{"id": "a"}, {"id": "b"}, {"id": "c"}], "next_before": null})";
    if (path == "api/v1/webhooks") body = R"({"can_manage": true, "webhooks": [{"id": "w"}]})";
    co_return Bytes(body.begin(), body.end());
}

// The Recordings settings pane: 0 for an admin with actions and waiting audio, 1 for a member with no actions.
QImage settingsPane(int state, Appearance appearance) {
    Screens s;
    if (state == 0) s.fill();
    auto audio = std::make_shared<SimulatedAudioServer>();
    RecordingsPaneServices services;
    services.shown = s.model;
    services.facts = s.model;
    services.operations = s.model;
    services.defaults = s.defaults.get();
    services.audio = audio;
    services.main = &s.loop;
    // For the member, get and meetingActions stay unset, so the pane is drawn without sharing
    // replies or actions.
    if (state == 0) {
        services.get = sharingReply;
        services.meetingActions = [] {
            return std::vector<RecordingsPaneAction>{
                {"a1", "Meeting minutes", "Orvan", "After each meeting \u00b7 Automatic", true},
                {"a2", "Follow-up email", "Personal", "Asks before it runs \u00b7 Claude Haiku", false}};
        };
    }
    RecordingsSettings view(services);
    view.setFixedWidth(640);
    view.show();
    // Lets the replies arrive before the pane is measured, as they can add rows to it.
    s.loop.runUntilIdle();
    view.adjustSize();
    // adjustSize limits a top-level widget to two thirds of the screen, which would cut a long
    // pane. Resizing to the hinted height shows it whole.
    view.resize(640, view.sizeHint().height());
    QImage image = shoot(view, appearance);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return image;
}

}  // namespace
}  // namespace orvan

int main(int argc, char** argv) {
    using namespace orvan;
    return ui::runSnapshots(argc, argv, "snap_recordings_recordingssnapshots", [] {
        std::vector<ui::SnapshotView> views;
        const char* homes[] = {"RecordingsHomeEmpty", "RecordingsHome", "RecordingsHomeNoMatch",
                               "RecordingsHomeLowDisk"};
        // The position of a name is the state handed to the function, here and in the two loops
        // below, so a new state needs its name at the same place. i is captured by value because
        // the pictures are drawn after the loop has ended.
        for (int i = 0; i < 4; ++i) views.push_back({homes[i], [i](Appearance a) { return home(i, a); }});
        const char* recorders[] = {"Recorder",         "RecorderPaused",      "RecorderOfflineLane",
                                   "RecorderNoCredit", "RecorderOfflineMode", "RecorderLaneActions",
                                   "RecorderSlept"};
        for (int i = 0; i < 7; ++i) views.push_back({recorders[i], [i](Appearance a) { return recorder(i, a); }});
        views.push_back({"RecordingsSection", section});
        views.push_back({"TranscriptPassages", passages});
        const char* sheets[] = {"NewRecordingSheet",
                                "NewRecordingSheetOffline",
                                "NewRecordingSheetElsewhere",
                                "NewRecordingSheetNoConnection",
                                "NewRecordingSheetUnreachable",
                                "NewRecordingSheetNotice",
                                "NewRecordingSheetNoInput"};
        for (int i = 0; i < 7; ++i) views.push_back({sheets[i], [i](Appearance a) { return sheet(i, a); }});
        // As the section shows in a small (800 x 600) and a large (1600 x 1000) main window.
        const std::pair<const char*, QSize> windows[] = {{"SmallWindow", kSmallWindow}, {"LargeWindow", kLargeWindow}};
        // Adds three pictures for each window size, named like "RecordingsHomeSmallWindow". room
        // is captured by value, as it lasts for one round of the loop.
        for (const auto& [suffix, window] : windows) {
            const QSize room = sectionIn(window);
            const QString name = QString::fromLatin1(suffix);
            views.push_back({"RecordingsHome" + name, [room](Appearance a) { return home(1, a, room); }});
            views.push_back({"Recorder" + name, [room](Appearance a) { return recorder(0, a, room); }});
            views.push_back({"NewRecordingSheet" + name, [room](Appearance a) { return sheetInSection(a, room); }});
        }
        views.push_back({"RecordingsSettingsPane", [](Appearance a) { return settingsPane(0, a); }});
        views.push_back({"RecordingsSettingsPaneMember", [](Appearance a) { return settingsPane(1, a); }});
        return views;
    });
}
