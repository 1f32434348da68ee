// snap_recordings_dialogs <folder> [name...]: renders the recording dialogs (delete from this computer, translate,
// import in its states, retry upload, the offline cards, the share panel, the rename prompts) dark and light into
// <folder>/<name>-<appearance>.png, over fixed fake answers.

#include <QApplication>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

#include "base/async/Clock.h"
#include "base/async/RunLoop.h"
#include "core/jobs/CopyTable.h"
#include "recordings/dialogs/DeleteFromComputer.h"
#include "recordings/dialogs/DeleteFromComputerAlert.h"
#include "recordings/dialogs/ImportAudioDialogView.h"
#include "recordings/dialogs/ImportAudioModel.h"
#include "recordings/dialogs/OfflineRecordingCard.h"
#include "recordings/dialogs/OfflineRecordingsSection.h"
#include "recordings/dialogs/RecoverUploadsPanel.h"
#include "recordings/dialogs/ShareRecordingModel.h"
#include "recordings/dialogs/ShareRecordingPanel.h"
#include "recordings/dialogs/TranslateDialogModel.h"
#include "recordings/dialogs/TranslateDialogView.h"
#include "recordings/screens/RenamePrompt.h"
#include "tests/support/recordings/FakeRecordingFaces.h"
#include "tests/support/recordings/ShareHooks.h"
#include "ui/design/PaletteQt.h"
#include "ui/qt/SnapshotRunner.h"

namespace orvan {
namespace {

// The app's status texts, read from the source tree the snapshots run in; none: the keys show.
const CopyTable* copy() {
    // Loaded at the first call and kept for the rest of the process, so the pointer handed to the
    // views stays valid. A failed load is remembered too and gives null at each call.
    static const std::optional<CopyTable> table = CopyTable::load("resources/copy/copy.json", "macos");
    return table ? &*table : nullptr;
}

// One loop serves the models of all the pictures. It runs on a clock set by hand, so a picture
// does not depend on real time passing; queued work proceeds when a function below calls
// runUntilIdle(). The clock is declared first because the loop refers to it and must be destroyed
// before it.
RunLoop& loop() {
    static ManualClock clock;
    static RunLoop l{clock};
    return l;
}

// Wraps a ready value as a coroutine for hooks that must return a task. The parameter is taken by
// value, so it lives in the coroutine's frame even when the caller passed a temporary.
template <class T>
Task<T> now(T value) {
    co_return value;
}

// The window background under a view, as the recordings section shows it.
class Backdrop : public QWidget {
public:
    // Adding the view to the layout makes the backdrop its parent, which shoot() has to undo. The
    // margins add 16 pixels on each side: a view fixed at 640 wide gives a picture 672 wide.
    explicit Backdrop(QWidget* view) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(16, 16, 16, 16);
        layout->addWidget(view);
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), ui::color(OrvanColor::background, this)); }
};

// Takes the picture of a view that the caller still owns, usually as a local variable. The view is
// borrowed for the length of the call: it gets a backdrop as parent, is shown and grabbed, and is
// handed back without a parent.
QImage shoot(QWidget& view, Appearance appearance) {
    Backdrop backdrop(&view);
    ui::setAppearance(&backdrop, appearance);
    backdrop.adjustSize();
    // adjustSize() works from the size hint, which can be wrong in height for wrapped text. Once
    // the width is settled, the height is asked for again at that width, so lines are neither cut
    // off nor followed by a gap.
    if (backdrop.hasHeightForWidth()) backdrop.resize(backdrop.width(), backdrop.heightForWidth(backdrop.width()));
    backdrop.show();
    (void)QTest::qWaitForWindowExposed(&backdrop);
    // Lets pending layout and paint events run before the grab, so the picture shows the final
    // geometry.
    QCoreApplication::processEvents();
    QImage image = backdrop.grab().toImage();
    backdrop.hide();
    // Without this the backdrop's destructor would delete the view as its child, and the caller's
    // local variable would then be destroyed a second time.
    view.setParent(nullptr);
    return image;
}

// Makes a stopped recording with one audio range for each number given. The number is the range's
// end in samples, and offlineCards() below divides it by 16000 to get seconds: 960000 stands for
// one minute.
RecordingManifest sample(std::string title, std::vector<std::int64_t> ranges) {
    RecordingManifest m;
    m.id = UUID::random();
    m.title = std::move(title);
    m.capture = CaptureState::stopped;
    // A fixed moment, 15 hours into day 20441 of the clock's epoch, keeps texts derived from it
    // the same from run to run. recoverPanel() sets its clock to the same moment.
    m.createdAt = TimePoint(std::chrono::hours(24 * 20441 + 15));
    for (auto n : ranges) m.ranges.push_back(AudioRange{UUID::random(), 0, n, {}, {}});
    return m;
}

QImage deleteAlert(Appearance appearance) {
    const RecordingManifest m = sample("Weekly product sync", {960000});
    auto shown = std::make_shared<testing::FakeRecordingsShown>();
    // The model is given just the id, so the recording has to be among those shown for it to be
    // found there.
    shown->setRecordings({m});
    DeleteFromComputerModel model(m.id, shown, std::make_shared<testing::FakeRecordingOperations>(),
                                  DialogPlace{.closeOverlay = [] {}, .showHome = [] {}}, loop());
    DeleteFromComputerAlert view(model, copy());
    return shoot(view, appearance);
}

// Answers for the translate dialog: German as the default language and twelve loaded passages. The
// translate hook answers false, which translateDialog() uses to reach the failed state. Without a
// server the id is absent, as for a recording that exists on this computer alone.
TranslateDialogModel::Hooks translateHooks(bool withServer) {
    TranslateDialogModel::Hooks h;
    h.defaultLanguage = [] { return now(std::string("de")); };
    h.translate = [](UUID, std::string, bool) { return now(false); };
    h.serverID = [withServer]() -> std::optional<UUID> {
        return withServer ? std::optional<UUID>(UUID::random()) : std::nullopt;
    };
    h.loadedPassages = [](UUID) { return std::optional<std::size_t>(12); };
    h.close = [] {};
    return h;
}

QImage translateDialog(Appearance appearance, bool failed) {
    TranslateDialogModel model(translateHooks(true), loop());
    model.appeared();
    // The default language arrives through a task, so the loop has to run before the view is
    // built; otherwise the menu would show the target from before the answer.
    loop().runUntilIdle();
    if (failed) {
        // The request is made after the first run has settled the model, and a second run delivers
        // its false answer.
        model.translate();
        loop().runUntilIdle();
    }
    TranslateDialogView view(model);
    return shoot(view, appearance);
}

QImage translateLocalOnly(Appearance appearance) {
    // appeared() is not called here, so the picture shows the model as constructed, with the
    // server id absent.
    TranslateDialogModel model(translateHooks(false), loop());
    TranslateDialogView view(model);
    return shoot(view, appearance);
}

// What the import dialog is to show: a chosen file, a refusal from examining it, a running import,
// and whether a minutes template exists. The default value, used for the empty picture, has none
// of them.
struct ImportState {
    std::optional<std::string> file;
    std::optional<RecordingImportLimit::Refusal> refusal;
    std::optional<ImportAudioModel::Progress> progress;
    bool minutes = false;
};

QImage importDialog(Appearance appearance, const ImportState& state) {
    ImportAudioModel::Hooks h;
    // The hook ignores the path and answers from the state, so the file names in the list below
    // need not exist on disk. The state is captured by value, and the hooks do not depend on the
    // caller's object.
    h.examine = [state](std::filesystem::path) {
        return now(ImportAudioModel::Examination{state.refusal, false, 1834, 29 * 1048576});
    };
    h.importAudio = [](std::filesystem::path, std::optional<std::string>, std::optional<std::string>) {
        return now(ImportAudioModel::Outcome{true, std::nullopt});
    };
    h.importing = [state] { return state.progress; };
    h.minutesTemplate = [state]() -> std::optional<UUID> {
        return state.minutes ? std::optional<UUID>(UUID::random()) : std::nullopt;
    };
    h.refreshTemplates = [] {};
    h.defaultLanguage = [] { return now(std::string("en")); };
    h.cancelImport = [] {};
    // No file is waiting from elsewhere, so a file enters the model through choose() alone.
    h.takePendingFile = [] { return std::optional<std::filesystem::path>(); };
    h.close = [] {};
    ImportAudioModel model(h, loop());
    model.appeared();
    if (state.file) model.choose(*state.file);
    // One run finishes both the work started by appeared() and the examination started by
    // choose(), before the view reads the model.
    loop().runUntilIdle();
    ImportAudioDialogView view(model, copy(), [] {});
    return shoot(view, appearance);
}

QImage recoverPanel(Appearance appearance, bool empty) {
    auto shown = std::make_shared<testing::FakeRecordingsShown>();
    if (!empty) {
        // Three recordings in different conditions: one set active below, one made offline and one
        // whose live connection failed. The first has two ranges of 60 seconds, the others one
        // range each of 600 and 300 seconds.
        RecordingManifest live = sample("Standup", {16000 * 60, 16000 * 60});
        RecordingManifest offline = sample("Offline interview", {16000 * 600});
        offline.recordedOffline = true;
        RecordingManifest broken = sample("Customer call", {16000 * 300});
        broken.liveError = "lost";
        shown->setRecordings({live, offline, broken});
        shown->setActive(live.id);
    }
    // The clock stands at the creation time of the samples, so their age is zero whenever the
    // pictures are made.
    ManualClock clock(TimePoint(std::chrono::hours(24 * 20441 + 15)));
    RecoverUploadsModel model(shown, std::make_shared<testing::FakeRecordingOperations>(), DialogPlace{}, loop(), clock,
                              {.accountLine = "This computer · Ada Lovelace", .copy = copy(), .locale = "en_US"});
    RecoverUploadsPanel view(model);
    return shoot(view, appearance);
}

QImage offlineCards(Appearance appearance, bool queued) {
    RecordingManifest m = sample("Offline interview", {16000 * 600});
    m.recordedOffline = true;
    m.queuedForTranscription = queued;
    OfflineRecordingCard card({[](UUID) {}, [](UUID) {}, [](UUID) {}}, copy(), "en_US");
    card.setFixedWidth(640);
    // The card is told its length in seconds, and 600 agrees with the sample's range of 16000 ×
    // 600 samples. The section below works its lengths out itself through the callback.
    card.render(m, 600);
    RecordingManifest other = sample("Site visit", {16000 * 90});
    other.processing = ProcessingState::needsAttention;
    OfflineRecordingsSection section({[](UUID) {}, [](UUID) {}, [](UUID) {}});
    section.setFixedWidth(640);
    section.render(offlineHomeSection(
        {m, other}, std::nullopt,
        [](const RecordingManifest& r) {
            // Reads the first range alone, which is enough here because both samples have just
            // one. "Site visit" ends at sample 1440000, and 1440000 / 16000 gives 90 seconds. A
            // recording without ranges counts as zero instead of indexing an empty vector.
            return static_cast<double>(r.ranges.empty() ? 0 : r.ranges[0].endSample) / 16000.0;
        },
        copy(), "en_US"));
    return ui::snapshotRow({shoot(card, appearance), shoot(section, appearance)}, appearance);
}

// With sharing off, the picture also covers the error line, by asking for an export after the
// panel's first answers have arrived.
QImage sharePanel(Appearance appearance, bool on) {
    ShareRecordingModel::Hooks h = testing::fixedShareHooks(on, copy());
    ShareRecordingModel model(h, loop());
    model.appeared();
    loop().runUntilIdle();
    if (!on) {
        model.copyExport();  // no library: the error line
        loop().runUntilIdle();
    }
    ShareRecordingPanel view(model, copy());
    return shoot(view, appearance);
}

// A rename prompt over a window of the appearance: the prompt is a window of its own, shot alone.
QImage renamePrompt(Appearance appearance, const RenamePrompt::Text& text) {
    // The prompt takes this local window as its parent, and Qt deletes children with their parent,
    // so the prompt created with new needs no delete here.
    QWidget window;
    ui::setAppearance(&window, appearance);
    window.resize(480, 240);
    window.show();
    auto* prompt = new RenamePrompt(text, &window);
    prompt->show();
    (void)QTest::qWaitForWindowExposed(prompt);
    QCoreApplication::processEvents();
    // The image holds its own pixels, so closing the prompt afterwards does not affect it.
    QImage image = prompt->grab().toImage();
    prompt->close();
    return image;
}

}  // namespace
}  // namespace orvan

// A picture's name becomes part of its file name, so renaming an entry writes a different file.
// The entries are callbacks because Qt needs its application object before the first widget is
// constructed. They build their own models and views and share just the loop and the copy table.
int main(int argc, char** argv) {
    using namespace orvan;
    using ui::SnapshotView;
    return ui::runSnapshots(argc, argv, "snap_recordings_dialogs", [] {
        return std::vector<SnapshotView>{
            {"recording-delete-here", deleteAlert},
            {"recording-translate", [](Appearance a) { return translateDialog(a, false); }},
            {"recording-translate-failed", [](Appearance a) { return translateDialog(a, true); }},
            {"recording-translate-local", translateLocalOnly},
            {"recording-import-empty", [](Appearance a) { return importDialog(a, {}); }},
            {"recording-import-ready",
             [](Appearance a) {
                 // The values follow the order of ImportState: file, refusal, progress, minutes
                 // template.
                 return importDialog(a, {"/m/Board meeting.m4a", {}, {}, true});
             }},
            {"recording-import-refused",
             [](Appearance a) {
                 return importDialog(a, {"/m/clip.mov", RecordingImportLimit::Refusal::noSound, {}, false});
             }},
            {"recording-import-running",
             [](Appearance a) {
                 return importDialog(
                     a,
                     {"/m/Board meeting.m4a", {}, ImportAudioModel::Progress{"Board meeting.m4a", 0.4, false}, true});
             }},
            {"recording-recover-uploads", [](Appearance a) { return recoverPanel(a, false); }},
            {"recording-recover-uploads-empty", [](Appearance a) { return recoverPanel(a, true); }},
            {"recording-offline-cards", [](Appearance a) { return offlineCards(a, false); }},
            {"recording-offline-cards-queued", [](Appearance a) { return offlineCards(a, true); }},
            {"recording-share-on", [](Appearance a) { return sharePanel(a, true); }},
            {"recording-share-private", [](Appearance a) { return sharePanel(a, false); }},
            {"recording-rename",
             [](Appearance a) {
                 return renamePrompt(a,
                                     {.title = "Rename recording", .informative = {}, .name = "Weekly product sync"});
             }},
            {"recording-rename-speaker",
             [](Appearance a) {
                 return renamePrompt(a, {.title = "Rename speaker",
                                         .informative = "The name is a label for this recording.",
                                         .name = "Ada"});
             }},
        };
    });
}
