// snap_recordings_detailsnapshots <folder> [name...]: renders a recording's page (its transcript with passages,
// the cards of a stopped, offline and waiting recording, the empty transcript), the actions tab (a result, a
// run streaming, no actions), the preview and the delivery card's states, dark and light, into
// <folder>/<name>-<appearance>.png.

#include <QApplication>
#include <QCoreApplication>
#include <QTest>

#include <filesystem>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/async/RunLoop.h"
#include "core/jobs/CopyTable.h"
#include "recordings/controller/RecordingsModel.h"
#include "recordings/detail/AudioElsewhereBox.h"
#include "recordings/detail/DeliveryCard.h"
#include "recordings/detail/DeliveryCardModel.h"
#include "recordings/detail/RecordingActionsModel.h"
#include "recordings/detail/testdata/RecordingActionsModelStage.h"
#include "recordings/detail/RecordingActionsView.h"
#include "recordings/detail/RecordingDetailView.h"
#include "recordings/detail/RecordingPreview.h"
#include "recordings/detail/StopCard.h"
#include "recordings/screens/RecordingsScreens.h"
#include "tests/support/recordings/DetailWorld.h"
#include "ui/design/PaletteQt.h"
#include "ui/qt/SnapshotRunner.h"

namespace orvan {
namespace {

using nlohmann::json;

// Shows the view, lets Qt lay it out, then paints it into an image filled with the palette's
// background. QWidget::render gets DrawChildren without DrawWindowBackground, so the view's own
// backdrop is left out and the fill shows through. The view is hidden again on return but stays
// alive, so the caller can still use or destroy it.
QImage shoot(QWidget& view, Appearance appearance) {
    ui::setAppearance(&view, appearance);
    view.show();
    (void)QTest::qWaitForWindowExposed(&view);
    // Two passes: handling the first batch of events can post more, such as a layout request, and
    // the second pass takes those before the size is read.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    // The image is sized in device pixels and then told its ratio, so painting stays in logical
    // points. At ratio 2 a 1180 x 720 view gives a 2360 x 1440 image.
    const qreal ratio = view.devicePixelRatioF();
    QImage image(view.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(ui::color(OrvanColor::background, appearance));
    view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    view.hide();
    return image;
}

// Loaded on the first call and kept until the process ends, so the pointer may be held by any
// World or card. A failed load is kept too: later calls then return null without trying again.
const CopyTable* copy() {
    static const std::optional<CopyTable> table = CopyTable::load("resources/copy/copy.json", "macos");
    return table ? &*table : nullptr;
}

// A controller whose published state the pictures set, and a server library holding one transcript.
struct World : testing::DetailWorld {
    World() : DetailWorld(copy()) {}

    // The transcript of `serverID`: passages in English and German, with French translations.
    void transcript() {
        json segments = json::array();
        const char* lines[] = {"Let's start with the launch checklist.", "Die Übersetzungen sind fertig.",
                               "Good. Then we only wait for the store review.",
                               "I'll send the release notes by Thursday."};
        // Passages start at 0, 14, 28 and 42 seconds and last 12 each, so the last ends at 54,
        // inside the 56 seconds that page() gives its recording. The speakers alternate s1, s2,
        // s1, s2, and the second passage is the German one.
        for (int i = 0; i < 4; ++i) {
            json s = {{"id", UUID::random().uppercase()},
                      {"revision", 1},
                      {"text", lines[i]},
                      {"start_seconds", i * 14},
                      {"end_seconds", i * 14 + 12},
                      {"language", i == 1 ? "de" : "en"},
                      {"speaker_binding", i % 2 ? "s2" : "s1"}};
            // The inner braces hold pairs that start with a string, which nlohmann reads as one
            // object; json::array makes the value a list holding that object.
            s["translations"] = json::array({{{"language", "fr"}, {"text", "Traduction " + std::to_string(i)}}});
            segments.push_back(s);
        }
        loadTranscript({{"id", serverID.uppercase()},
                        {"title", "Launch review"},
                        {"phase", "complete"},
                        {"watermark", 7},
                        {"can_edit", true},
                        {"segments", segments}});
    }

    // A stopped recording made two hours before the world's clock, with its audio in a single
    // range. No range is marked durable here; a caller that wants the audio on the account adds
    // the range's id to durableRangeIDs itself.
    RecordingManifest manifest(std::string title, double seconds) {
        RecordingManifest m;
        m.id = UUID::random();
        m.identity = identity;
        m.title = std::move(title);
        m.capture = CaptureState::stopped;
        m.createdAt = clock.wallNow() - std::chrono::hours(2);
        AudioRange range;
        range.id = UUID::random();
        // 16000 samples a second: 56 seconds end at sample 896000. totalSamples is taken from the
        // same value, so the two agree.
        range.endSample = static_cast<std::int64_t>(seconds * 16000);
        m.ranges = {range};
        m.totalSamples = range.endSample;
        return m;
    }
};

// State 3 matches no branch: no manifest and no transcript are set, and the page opens on the bare
// server id, which gives the empty transcript.
QImage page(int state, Appearance appearance, QSize size = {1180, 720}) {
    World w;
    UUID id = w.serverID;
    if (state == 0) {
        // On the account, transcript loaded, translations shown.
        w.transcript();
        RecordingManifest m = w.manifest("Launch review", 56);
        m.serverRecordingID = w.serverID;
        m.durableRangeIDs.insert(m.ranges[0].id);
        w.stage().recordings({m});
        // The page is opened by the manifest's local id; serverRecordingID is what ties that
        // recording to the transcript loaded under serverID.
        id = m.id;
    } else if (state == 1) {
        // Stopped by silence, its audio still waiting here.
        RecordingManifest m = w.manifest("Standup", 300);
        w.stage().recordings({m});
        // Stops are keyed by the local id, so the entry has to use the id of the manifest
        // published just above.
        w.stage().stops({{m.id, RecorderStop{"recorder.stop.mic_silent", {{"minutes", "5"}}}}});
        id = m.id;
    } else if (state == 2) {
        // Recorded offline, not on the account yet.
        RecordingManifest m = w.manifest("Site visit", 840);
        m.recordedOffline = true;
        w.stage().recordings({m});
        id = m.id;
    }
    RecordingDetailView view(w.deps, id, MainNavigation::RecordingTab::transcript, w.navigation);
    view.resize(size);
    QImage image = shoot(view, appearance);
    // processEvents called outside an event loop leaves deleteLater requests pending. They are
    // carried out here, while the world the view was built on still exists, and don't spill into
    // the next picture.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return image;
}

// State 0 has two templates and a finished result, state 1 adds a run in progress, and state 2
// sets neither templates nor results.
QImage actions(int state, Appearance appearance) {
    World w;
    auto model = RecordingActionsModel::create(w.loop);
    AssistantTemplate minutes;
    minutes.id = UUID::random();
    minutes.name = "Meeting minutes";
    minutes.model = "claude-sonnet-4-5";
    AssistantTemplate followUp;
    followUp.id = UUID::random();
    followUp.name = "Follow-up email";
    followUp.scope = "team";
    AssistantResult result;
    result.templateId = minutes.id;
    result.createdAt = "2026-03-14T14:05:00Z";
    // One task has a name beside it and the other has neither optional value, so the picture
    // covers both forms.
    result.document = AssistantOutputDocument{
        "The team agreed to ship on Friday once the store review passes.",
        {"Ship on Friday", "Keep the old onboarding for a week"},
        {{"Send the release notes", std::string("Ada"), std::nullopt}, {"Book the retro", std::nullopt, std::nullopt}}};
    if (state < 2) {
        testing::RecordingActionsModelStage(*model).templates({minutes, followUp});
        testing::RecordingActionsModelStage(*model).results({result});
    }
    if (state == 1) {
        AssistantRun run;
        run.id = UUID::random();
        run.status = "running";
        run.kind = "action";
        // Breaks off mid-sentence and holds Markdown, as text does while it is still streaming in.
        run.partial = "**Subject:** Launch on Friday\n\nHi all, a short summary of today's review";
        testing::RecordingActionsModelStage(*model).run(run);
        testing::RecordingActionsModelStage(*model).running(followUp.id);
    }
    RecordingActionsView view(model, w.deps, w.serverID);
    // The stored result belongs to the other template, so the running one is selected to bring its
    // run into the picture.
    if (state == 1) view.select(followUp.id);
    view.resize(1180, 560);
    view.show();
    // Work on one queue may post to another: w.loop runs again after w.parser to take what the
    // parser hands back, and the next round lets Qt apply it to the widgets.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        w.loop.runUntilIdle();
        w.parser.runUntilIdle();
        w.loop.runUntilIdle();
    }
    QImage image = shoot(view, appearance);
    // Closed while w.loop, on which the model was created, is still there; w is declared first and
    // so destroyed last.
    model->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return image;
}

QImage preview(Appearance appearance) {
    World w;
    w.transcript();
    RecordingManifest m = w.manifest("Launch review", 56 * 60);
    m.serverRecordingID = w.serverID;
    w.stage().recordings({m});
    // The entry is filled in by hand, so its ids, title, date and length must repeat those of the
    // manifest: 56 * 60 is 3360 seconds in both.
    MeetingLibraryEntry entry;
    entry.localID = m.id;
    entry.serverID = w.serverID;
    entry.title = m.title;
    entry.date = m.createdAt;
    entry.savedSeconds = 56 * 60;
    RecordingPreview view(w.deps, entry, w.navigation);
    view.resize(400, 560);
    return shoot(view, appearance);
}

QImage cards(Appearance appearance) {
    World w;
    StopCard stop({}, copy());
    stop.setStop("recorder.stop.input_ended", {});
    // The width is fixed before adjustSize, so the height is worked out for text wrapped at 720.
    stop.setFixedWidth(720);
    stop.adjustSize();
    // Silence, on a desktop with a sound settings page.
    StopCard silent({.openSoundSettings = [] {}}, copy());
    silent.setStop("recorder.stop.mic_silent", {{"minutes", "5"}});
    silent.setFixedWidth(720);
    silent.adjustSize();
    AudioElsewhereBox elsewhere({}, copy());
    elsewhere.setFixedWidth(720);
    elsewhere.adjustSize();
    // A recording only on the account, whose transcript is being made.
    MeetingLibraryEntry remote;
    // localID is left unset, which makes this a recording known by its server id alone.
    remote.serverID = w.serverID;
    remote.title = "Board call";
    // The same controller is passed for three parameters. Both cards below share this one model
    // and differ in the compact flag and their width.
    DeliveryCardModel model(w.model, w.model, w.model, remote, w.loop);
    DeliveryCard card(model, false, copy());
    card.setFixedWidth(720);
    DeliveryCard compact(model, true, copy());
    compact.setFixedWidth(360);
    return ui::snapshotRow({shoot(stop, appearance), shoot(silent, appearance), shoot(elsewhere, appearance),
                            shoot(card, appearance), shoot(compact, appearance)},
                           appearance);
}

}  // namespace
}  // namespace orvan

int main(int argc, char** argv) {
    using namespace orvan;
    return ui::runSnapshots(argc, argv, "snap_recordings_detailsnapshots", [] {
        std::vector<ui::SnapshotView> views;
        const char* pages[] = {"RecordingPage", "RecordingPageStopped", "RecordingPageOffline", "RecordingPageEmpty"};
        // The position of a name is the state passed to page(), so the array and the branches
        // there must keep the same order. i is captured by value because the function runs after
        // the loop has ended.
        for (int i = 0; i < 4; ++i) views.push_back({pages[i], [i](Appearance a) { return page(i, a); }});
        const char* tabs[] = {"RecordingActions", "RecordingActionsRunning", "RecordingActionsNone"};
        for (int i = 0; i < 3; ++i) views.push_back({tabs[i], [i](Appearance a) { return actions(i, a); }});
        // As a small (800 x 600) and a large (1600 x 1000) main window shows it: the window less the sidebar with
        // its divider (241 points) and the title bar (40 points).
        views.push_back({"RecordingPageSmallWindow", [](Appearance a) { return page(0, a, {559, 560}); }});
        // 1600 - 241 = 1359 and 1000 - 40 = 960. These sizes are written out, so a change to the
        // sidebar or title bar must be carried over by hand.
        views.push_back({"RecordingPageLargeWindow", [](Appearance a) { return page(0, a, {1359, 960}); }});
        views.push_back({"RecordingPreview", preview});
        views.push_back({"RecordingCards", cards});
        return views;
    });
}
