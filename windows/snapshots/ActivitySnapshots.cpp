// Renders the Activity page and its stop confirmation over fake sources: empty, loading, after a failed load,
// a mixed list of this computer's and the server's work (and the same list filtered), and the sheet.

#include <QApplication>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

#include <vector>

#include <nlohmann/json.hpp>

#include "core/jobs/CopyTable.h"
#include "tests/support/windows/ActivityWorld.h"
#include "ui/design/PaletteQt.h"
#include "ui/keys/OrvanKeyMap.h"
#include "ui/qt/SnapshotRunner.h"
#include "windows/activity/ActivityView.h"
#include "windows/activity/StopConfirmation.h"

namespace orvan {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;
using Capture = ActivityRecording::Capture;

// Parsed while the globals are set up and dereferenced at once, so both literals must stay
// well-formed UUIDs.
const UUID kWindow = *UUID::parse("0f1e2d3c-4b5a-4968-8776-655443322110");
const UUID kRecording = *UUID::parse("5c1b7c3e-2f0a-4d7e-9a61-0b1c2d3e4f50");

// Fills the area under the view with the theme's background. The colour is looked up through this
// widget, so the appearance that shoot() sets on the window applies to it.
class Backdrop final : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), ui::color(OrvanColor::background, this)); }
};

struct Fixture : ActivityWorld {
    // The app's status texts (the programs run from the source root).
    std::optional<CopyTable> copy = CopyTable::load("resources/copy/copy.json", "macos");

    // The sources get a pointer into this object's own copy member, or null if the texts did not
    // load. The destructor clears it because members of a derived class are destroyed before its
    // base.
    Fixture() { sources.table = copy ? &*copy : nullptr; }
    ~Fixture() { sources.table = nullptr; }  // the texts go before the world

    // Fills in one of each kind of local work: a live recording, a stopped one with audio unsent,
    // a clip in the outbox, an import and a folder being read.
    void localWork() {
        ActivityRecording recording;
        recording.id = kRecording;
        recording.title = "Weekly product sync";
        recording.capture = Capture::recording;
        recording.liveCapture = true;
        ActivityRecording upload;  // stopped, with audio still to send
        upload.id = UUID::random();
        upload.title = "Design review";
        upload.parts = 5;
        upload.audioUnsent = true;
        upload.uploadProgress = 2;
        upload.deliveryJob = JobState::running();
        upload.createdAt = clock.wallNow();
        sources.work.recordings = {recording, upload};
        sources.work.outbox = {{.id = "clip-1", .copiedAt = clock.wallNow(), .byteCount = 1840}};
        // activeID must equal the id of the live recording above, which ties the two together. 754
        // seconds is 12 minutes 34 seconds.
        sources.work.recorder = {.activeID = kRecording, .meetingAudio = true, .elapsedSeconds = 754, .laneHeld = true};
        sources.work.importing =
            ActivityLocalWork::Import{.id = UUID::random(), .name = "Interview.m4a", .fraction = 0.43};
        // 1240 of 3100 files is 40 percent.
        sources.work.folders = {{.sourceID = "s1",
                                 .label = "~/Projects/orvan",
                                 .phase = ActivityLocalWork::Folder::Phase::reading,
                                 .files = 1240,
                                 .total = 3100}};
    }

    // Times are counted back from the fixture's clock, so j1 started 95 seconds ago whatever that
    // clock says. The four jobs cover running with progress, waiting for credit, not responding
    // and failed. Keep the doubled braces: {{"title", "Market scan"}} is an object, while a single
    // pair of braces would make an array of two strings.
    json serverJobs() const {
        const TimePoint now = clock.wallNow();
        return json::array({{{"id", "j1"},
                             {"kind", "research"},
                             {"state", "running"},
                             {"subject", {{"title", "Market scan"}}},
                             {"progress", {{"done", 3}, {"total", 7}, {"unit", "steps"}}},
                             {"started_at", FakeActivitySources::isoTime(now - 95s)},
                             {"last_progress_at", FakeActivitySources::isoTime(now - 12s)}},
                            {{"id", "j2"},
                             {"kind", "transcription"},
                             {"state", "waiting"},
                             {"waiting_for", "credit"},
                             {"subject", {{"kind", "recording"}, {"title", "Design review"}}},
                             {"created_at", FakeActivitySources::isoTime(now - 600s)}},
                            {{"id", "j3"},
                             {"kind", "translation"},
                             {"state", "running"},
                             {"not_responding", true},
                             {"subject", {{"title", "Customer call"}}},
                             {"started_at", FakeActivitySources::isoTime(now - 900s)},
                             {"last_progress_at", FakeActivitySources::isoTime(now - 300s)}},
                            {{"id", "j4"},
                             {"kind", "export"},
                             {"state", "needs_attention"},
                             {"subject", {{"title", "Quarterly report"}}},
                             {"error", {{"code", "EXPORT_FAILED"}}}}});
    }
};

// Shows a view over the fixture, lets it settle and returns its picture. The optional arrange step
// runs once the window is up, for changes that need a live view.
QImage shoot(Fixture& fixture, Appearance appearance, const std::function<void(ActivityView&)>& arrange = {}) {
    QImage image;
    {
        Backdrop window;
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        // The window owns the view once it is in the layout, so both are destroyed at the end of
        // the inner block while the fixture still lives.
        auto* view = new ActivityView({.model = fixture.model,
                                       .loop = fixture.loop,
                                       .clock = fixture.clock,
                                       .window = kWindow,
                                       .keys = &fixture.keys});
        column->addWidget(view);
        window.resize(980, 640);
        ui::setAppearance(&window, appearance);
        window.show();
        (void)QTest::qWaitForWindowExposed(&window);
        if (arrange) arrange(*view);
        // The fixture's loop and Qt's event queue can each leave work for the other, such as a
        // model change that asks for a repaint, so they are drained in turn before the grab.
        for (int pass = 0; pass < 3; ++pass) {
            fixture.loop.runUntilIdle();
            QCoreApplication::processEvents();
        }
        image = window.grab().toImage();
        window.hide();
    }
    // Runs what the closing window left on the loop. Objects given to deleteLater() need the
    // explicit call below, because processEvents() does not delete them when no event loop is
    // running.
    fixture.loop.runUntilIdle();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return image;
}

QImage empty(Appearance appearance) {
    Fixture fixture;
    return shoot(fixture, appearance);
}

// The first load of the server's list has not answered yet: this computer's work shows, the server card waits.
QImage loading(Appearance appearance) {
    Fixture fixture;
    fixture.localWork();
    // The reply carries this stream as its gate, and nothing is sent through it until the picture
    // has been taken.
    auto [gate, open] = AsyncStream<int>::make();
    fixture.sources.replies["api/v1/activity/jobs"].push_back(
        {json{{"items", fixture.serverJobs()}}, std::make_shared<AsyncStream<int>>(std::move(gate))});
    QImage image = shoot(fixture, appearance);
    // Opens the gate while the fixture is still alive, so the held reply is not left waiting when
    // its world is destroyed.
    open.yield(1);
    open.finish();
    return image;
}

// A load failed after an earlier one: the list stays as it was.
QImage failedLoad(Appearance appearance) {
    // The order matters: the first load gives the model its list, and only then is a reply without
    // a value set up for the same path.
    Fixture fixture;
    fixture.load(fixture.serverJobs());
    fixture.sources.reply("api/v1/activity/jobs", std::nullopt);
    return shoot(fixture, appearance);
}

QImage mixed(Appearance appearance) {
    Fixture fixture;
    fixture.localWork();
    fixture.load(fixture.serverJobs());
    // Selects job j1 by its row id, which is the job's id with "server:" in front.
    return shoot(fixture, appearance, [](ActivityView& view) { view.model().select("server:j1"); });
}

QImage filtered(Appearance appearance) {
    Fixture fixture;
    fixture.localWork();
    fixture.load(fixture.serverJobs());
    // Set on the model before the view exists, so the view is built with the filter already on.
    // The data is the same as in the mixed picture.
    fixture.model.setFilter(ActivityModel::Filter::waiting);
    return shoot(fixture, appearance);
}

// Draws three sheets side by side: a research job, a chat turn and a live transcription whose flag
// is false where the others have true. The stops are written out by hand, and no job list is
// loaded.
QImage confirmations(Appearance appearance) {
    Fixture fixture;
    std::vector<QImage> images;
    using Stop = ActivityModel::ServerStop;
    for (const Stop& stop : {Stop{Stop::Job{"j1"}, "research", "Market scan", true, "server:j1"},
                             Stop{Stop::Chat{"c1", "op"}, "chat_turn", "Plan the offsite", true, "chat"},
                             Stop{Stop::Job{"j2"}, "live_transcription", "Design review", false, "server:j2"}}) {
        // A new sheet for each stop, grabbed and hidden before it goes out of scope; only its
        // image is kept for the row.
        StopConfirmation sheet(stop, fixture.model);
        ui::setAppearance(&sheet, appearance);
        sheet.show();
        (void)QTest::qWaitForWindowExposed(&sheet);
        QCoreApplication::processEvents();
        images.push_back(sheet.grab().toImage());
        sheet.hide();
    }
    return ui::snapshotRow(images, appearance);
}

}  // namespace
}  // namespace orvan

int main(int argc, char** argv) {
    using namespace orvan;
    return ui::runSnapshots(argc, argv, "snap_windows_activitysnapshots", [] {
        // Only the functions are listed here, each taking the appearance to draw in. Each builds
        // its own Fixture, so no picture depends on another having been drawn first.
        return std::vector<ui::SnapshotView>{{"Activity empty", empty},
                                             {"Activity loading", loading},
                                             {"Activity failed load", failedLoad},
                                             {"Activity mixed", mixed},
                                             {"Activity waiting filter", filtered},
                                             {"Activity stop confirmation", confirmations}};
    });
}
