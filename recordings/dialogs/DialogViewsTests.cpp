// The dialogs' widgets offscreen: they show what their models say and hand clicks back to them.

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <QUrl>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "base/async/Clock.h"
#include "base/async/RunLoop.h"
#include "base/async/Sleep.h"
#include "core/jobs/CopyTable.h"
#include "recordings/dialogs/DeleteFromComputer.h"
#include "recordings/dialogs/DeleteFromComputerAlert.h"
#include "recordings/dialogs/ImportAudioDialogView.h"
#include "recordings/dialogs/ImportAudioModel.h"
#include "recordings/dialogs/OverlayDialog.h"
#include "recordings/dialogs/RecordingDialogs.h"
#include "recordings/dialogs/RecoverUploadsPanel.h"
#include "recordings/dialogs/ShareRecordingModel.h"
#include "recordings/dialogs/ShareRecordingPanel.h"
#include "recordings/dialogs/TranslateDialogModel.h"
#include "recordings/dialogs/TranslateDialogView.h"
#include "recordings/library/TranscriptWindow.h"
#include "tests/support/recordings/FakeRecordingFaces.h"
#include "tests/support/recordings/ShareHooks.h"
#include "ui/design/FocusRing.h"
#include "ui/design/Indicators.h"
#include "ui/design/OrvanButton.h"
#include "ui/design/OrvanSelect.h"
#include "ui/design/TextView.h"
#include "ui/qt/TabChain.h"

namespace orvan {
namespace {

// An answer that needs no time: `loop.runUntilIdle()` is enough to deliver it.
template <class T>
Task<T> now(T value) {
    co_return value;
}

// Fixture for tests with real widgets. It sees to the one QApplication they need and gives each
// test its own loop and clock.
class DialogViewTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Qt allows one application in a process, so one that already exists is used and left
        // alone.
        if (QApplication::instance() != nullptr) return;
        // The last argument keeps a platform that the environment has already set.
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        // QApplication holds on to `argc` and `argv` for as long as it lives, so they are static
        // and not locals of this function.
        static int argc = 1;
        static char name[] = "dialog_view_tests";
        static char* argv[] = {name, nullptr};
        app() = std::make_unique<QApplication>(argc, argv);
    }
    // Does nothing when the application is someone else's, as `app()` is then empty.
    static void TearDownTestSuite() { app().reset(); }
    // The application these tests made, when no test environment had made one.
    static std::unique_ptr<QApplication>& app() {
        static std::unique_ptr<QApplication> owned;
        return owned;
    }
    ~DialogViewTest() override { loop.runUntilIdle(); }

    // An import dialog's hooks whose files are all unreadable and where nothing is being imported.
    static ImportAudioModel::Hooks unreadableImports() {
        // `followTemplates` is left unset, and `minutesTemplate` gives none, so these dialogs have
        // no minutes row.
        ImportAudioModel::Hooks h;
        h.examine = [](std::filesystem::path) {
            return now(ImportAudioModel::Examination{RecordingImportLimit::Refusal::unreadable, false, 0, 0});
        };
        h.importAudio = [](std::filesystem::path, std::optional<std::string>, std::optional<std::string>) {
            return now(ImportAudioModel::Outcome{});
        };
        h.importing = [] { return std::optional<ImportAudioModel::Progress>(); };
        h.minutesTemplate = [] { return std::optional<UUID>(); };
        h.refreshTemplates = [] {};
        h.defaultLanguage = [] { return now(std::string("en")); };
        h.cancelImport = [] {};
        h.takePendingFile = [] { return std::optional<std::filesystem::path>(); };
        h.close = [] {};
        return h;
    }
    // A translate dialog's hooks for a recording on the service with three passages, `language` offered first,
    // every translation accepted.
    static TranslateDialogModel::Hooks translateHooks(std::string language) {
        TranslateDialogModel::Hooks h;
        // Keeps its own copy of the language, since the hook is called after this function has
        // returned.
        h.defaultLanguage = [language] { return now(language); };
        h.translate = [](UUID, std::string, bool) { return now(true); };
        // A new id at each call, which will do as long as a test does not compare two of them.
        h.serverID = [] { return std::optional<UUID>(UUID::random()); };
        h.loadedPassages = [](UUID) { return std::optional<std::size_t>(3); };
        h.close = [] {};
        return h;
    }

    // The clock comes first, so that the loop built on it is destroyed before it.
    ManualClock clock;
    RunLoop loop{clock};
};

TEST_F(DialogViewTest, TranslateIsOffWithoutAServerIDAndAFailureShows) {
    // The hooks read this and `accepted` by reference, so the test can change both after the view
    // is built.
    std::optional<UUID> server;
    bool accepted = false;
    TranslateDialogModel::Hooks h;
    h.defaultLanguage = [] { return now(std::string("en")); };
    h.translate = [&](UUID, std::string, bool) { return now(accepted); };
    h.serverID = [&] { return server; };
    h.loadedPassages = [](UUID) { return std::optional<std::size_t>(3); };
    h.close = [] {};
    TranslateDialogModel model(h, loop);
    // Declared after the model, so the view, which refers to it, is destroyed first.
    TranslateDialogView view(model);
    EXPECT_FALSE(view.translateButton()->isEnabled());
    EXPECT_EQ(view.scopeView()->text(), "Finalized passages");

    server = UUID::random();
    // Nothing tells the view that the server id has changed, so the test has it drawn anew itself.
    view.render();
    EXPECT_TRUE(view.translateButton()->isEnabled());
    EXPECT_EQ(view.scopeView()->text(), "3 finalized passages");
    QTest::mouseClick(view.translateButton(), Qt::LeftButton);
    loop.runUntilIdle();
    // The view is never shown, so `isVisible` would be false for all its parts; `isHidden` tells
    // whether this part was itself hidden.
    EXPECT_FALSE(view.errorView()->isHidden());
    // The fake answered false, which the dialog must turn into its failure text.
    EXPECT_EQ(view.errorView()->text().toStdString(), TranslateDialogModel::kFailure);
}

// The language menu's items are plain (its label names the chosen language): none is marked, and choosing one
// sets the target and the label.
TEST_F(DialogViewTest, TheLanguageMenuMarksNoItemAndItsLabelNamesTheChoice) {
    TranslateDialogModel model(translateHooks("de"), loop);
    model.appeared();
    // Brings the default language in before the view is built, so the menu starts with "German".
    loop.runUntilIdle();
    TranslateDialogView view(model);
    ui::OrvanSelect* menu = nullptr;
    // Goes through all the child widgets and picks the menu by its C++ type.
    for (QWidget* widget : view.findChildren<QWidget*>())
        if (auto* select = dynamic_cast<ui::OrvanSelect*>(widget)) menu = select;
    ASSERT_NE(menu, nullptr);
    const auto marked = [&] {
        // Each call makes a new menu that the caller owns.
        std::unique_ptr<QMenu> shown(menu->makeMenu());
        int n = 0;
        // Counts an item that could be checked as well as one that is, so even an unchecked box
        // would show.
        for (QAction* action : shown->actions()) n += action->isCheckable() || action->isChecked();
        return n;
    };
    EXPECT_EQ(menu->label(), "German");
    EXPECT_EQ(marked(), 0);
    // An entry of `choices()` can be empty, hence the test before its title is read.
    for (const auto& choice : menu->choices())
        if (choice && choice->title == "French") choice->action();
    EXPECT_EQ(model.target(), "fr");
    // The label changes without a call of `render()`: the view follows the model's target.
    EXPECT_EQ(menu->label(), "French");
    EXPECT_EQ(marked(), 0);
    EXPECT_EQ(view.translateButton()->symbol(), "translate");
}

// The share panel's buttons carry their symbols before their labels, with the link off and on.
TEST_F(DialogViewTest, TheShareButtonsCarryTheirSymbols) {
    // The link's state decides which of the two link buttons is shown, so both states need a model
    // and a panel of their own.
    for (bool on : {false, true}) {
        ShareRecordingModel model(testing::fixedShareHooks(on), loop);
        model.appeared();
        loop.runUntilIdle();
        ShareRecordingPanel panel(model, nullptr);
        panel.show();
        // Symbols by button text. A text that is missing reads as an empty symbol below, so a
        // missing button fails the test too.
        std::map<std::string, std::string> symbols;
        // Skips buttons the panel has hidden, so the link button that does not fit the state is
        // not taken for a shown one.
        for (QWidget* widget : panel.findChildren<QWidget*>())
            if (auto* button = dynamic_cast<ui::OrvanButton*>(widget); button && button->isVisibleTo(&panel))
                symbols[button->text().toStdString()] = button->symbol();
        EXPECT_EQ(symbols["Copy"], "doc.on.doc");
        EXPECT_EQ(symbols["Download"], "arrow.down.to.line");
        if (on) EXPECT_EQ(symbols["Copy link"], "link");
        else EXPECT_EQ(symbols["Create public link"], "globe");
        // The status says by its symbol too whether the transcript is public.
        auto* status = panel.findChild<ui::SymbolView*>("shareStatusSymbol");
        // Found by its object name, which the panel must therefore keep.
        ASSERT_NE(status, nullptr);
        EXPECT_EQ(status->symbol(), on ? "globe" : "lock");
    }
}

// The drop zone's limits are read whole at the dialog's width: they wrap rather than end in an ellipsis.
TEST_F(DialogViewTest, TheImportLimitsAreReadWhole) {
    // The test reads the real copy table from the source tree, so this variable must be set where
    // it runs.
    const char* source = std::getenv("ORVAN_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    const std::optional<CopyTable> table = CopyTable::load(std::string(source) + "/resources/copy/copy.json", "macos");
    ASSERT_TRUE(table);
    ImportAudioModel::Hooks h = unreadableImports();
    ImportAudioModel model(h, loop);
    // The view gets a pointer into `table`, which is declared earlier and so outlives it.
    ImportAudioDialogView view(model, &*table, [] {});
    view.show();
    // The lines depend on the width, so the dialog takes its size and the pending layout events
    // run before the text is read.
    view.adjustSize();
    QApplication::processEvents();
    const QString limits = view.zoneDetailView()->text();
    EXPECT_EQ(limits, QString::fromStdString(table->words(CopyRef("import.limits", {}))));
    // Joined with spaces, the lines as drawn must give the whole text again; a line cut short with
    // an ellipsis would not.
    EXPECT_EQ(view.zoneDetailView()->visibleLines().join(" ").toStdString(), limits.toStdString());
}

// Every file is refused by these hooks, so the test covers the way from a drop to the refusal on
// screen. The file itself need not exist.
TEST_F(DialogViewTest, ADroppedFileIsChosenAndARefusalDisablesTheImport) {
    ImportAudioModel::Hooks h = unreadableImports();
    ImportAudioModel model(h, loop);
    ImportAudioDialogView view(model, nullptr, [] {});
    EXPECT_FALSE(view.importButton()->isEnabled());
    // Without a copy table the view shows the key.
    EXPECT_EQ(view.zoneDetailView()->text(), "import.limits");

    view.show();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile("/tmp/notes.txt")});
    view.takeDrop(QMimeData());  // no items: nothing changes
    EXPECT_EQ(model.file(), std::nullopt);
    view.takeDrop(data);
    loop.runUntilIdle();
    // The refused file stays the chosen one; the refusal alone keeps the import off.
    EXPECT_EQ(model.file(), std::filesystem::path("/tmp/notes.txt"));
    // Names the file without its folder.
    EXPECT_EQ(view.refusalView()->text(), "notes.txt isn\u2019t an audio or video file Orvan can read.");
    EXPECT_FALSE(view.importButton()->isEnabled());
}

// A chosen file makes the import the next step: the focus goes to "Import and transcribe", so Return imports
// (it was left on the title's ×, whose Return closed the dialog and dropped the file). A refused file moves it to
// choosing another. The limits are said once, in the zone before a file is chosen, in the footer after.
TEST_F(DialogViewTest, AChosenFileTakesTheFocusToTheImportAndTheLimitsShowOnce) {
    const char* source = std::getenv("ORVAN_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    const std::optional<CopyTable> table = CopyTable::load(std::string(source) + "/resources/copy/copy.json", "macos");
    ASSERT_TRUE(table);
    const QString limits = QString::fromStdString(table->words(CopyRef("import.limits", {})));
    std::vector<std::filesystem::path> imported;
    // Read by the `importing` hook at each call, so setting it later plays an import that is
    // already running.
    std::optional<ImportAudioModel::Progress> running;
    ImportAudioModel::Hooks h = unreadableImports();
    h.importing = [&] { return running; };
    h.examine = [](std::filesystem::path file) {
        // A readable file of 65 s and 1 MB, unless its name ends in ".txt", which is refused.
        ImportAudioModel::Examination found{std::nullopt, false, 65, 1 << 20};
        if (file.extension() == ".txt") found.refusal = RecordingImportLimit::Refusal::unreadable;
        return now(found);
    };
    h.importAudio = [&](std::filesystem::path file, std::optional<std::string>, std::optional<std::string>) {
        imported.push_back(file);
        return now(ImportAudioModel::Outcome{});
    };
    ImportAudioModel model(h, loop);
    // Owns the view through its layout. Declared after the model, so the view is gone before the
    // model is.
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* view = new ImportAudioDialogView(model, &*table, [] {});
    column->addWidget(view);
    window.show();
    window.activateWindow();
    // Qt reports a focus widget only in the active window, so the focus checks below must wait for
    // it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // Counts the shown texts that are exactly the limits. Texts the view keeps hidden do not
    // count, so the zone and the footer may both hold one as long as one is shown.
    const auto saying = [&] {
        int n = 0;
        for (QWidget* widget : view->findChildren<QWidget*>())
            if (auto* text = dynamic_cast<ui::TextView*>(widget)) n += text->isVisibleTo(view) && text->text() == limits;
        return n;
    };
    EXPECT_EQ(saying(), 1);
    // The × has no text, so it is found by its accessible name.
    QAbstractButton* close = nullptr;
    for (auto* button : view->findChildren<QAbstractButton*>())
        if (button->accessibleName() == "Close") close = button;
    ASSERT_NE(close, nullptr);
    // Starts on the control the focus must not stay on, so that the move can be seen.
    close->setFocus(Qt::TabFocusReason);

    model.choose("/tmp/standup.m4a");  // as the file chooser hands it over
    loop.runUntilIdle();
    EXPECT_EQ(QApplication::focusWidget(), view->importButton());
    // Still one after the choice, though now in the other place.
    EXPECT_EQ(saying(), 1);
    // Sent to whatever has the focus, so it is the focus that makes Return import.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    loop.runUntilIdle();
    EXPECT_EQ(imported, std::vector<std::filesystem::path>{"/tmp/standup.m4a"});

    // The focus now starts from the import button, which the refusal disables.
    model.choose("/tmp/notes.txt");
    loop.runUntilIdle();
    EXPECT_FALSE(view->importButton()->isEnabled());
    // Checked before the cast below, which would otherwise work on nothing.
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_EQ(dynamic_cast<QAbstractButton*>(QApplication::focusWidget())->text(), "Choose another\u2026");

    // From the title's ×, a refused file takes the focus to choosing another too, and so does a file chosen
    // while another import runs (it cannot be imported until that one ends).
    close->setFocus(Qt::TabFocusReason);
    model.choose("/tmp/minutes.txt");
    loop.runUntilIdle();
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_EQ(dynamic_cast<QAbstractButton*>(QApplication::focusWidget())->text(), "Choose another\u2026");
    // From here on even a readable file cannot be imported.
    running = ImportAudioModel::Progress{"standup.m4a", 0.5, false};
    close->setFocus(Qt::TabFocusReason);
    // The ending is not ".txt", so the examination finds no fault; the running import alone turns
    // the button off.
    model.choose("/tmp/retro.m4a");
    loop.runUntilIdle();
    EXPECT_FALSE(view->importButton()->isEnabled());
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_EQ(dynamic_cast<QAbstractButton*>(QApplication::focusWidget())->text(), "Choose another\u2026");
}

// A language chosen from the menu makes translating the next step: the focus goes to Translate.
TEST_F(DialogViewTest, AChosenLanguageTakesTheFocusToTranslate) {
    TranslateDialogModel model(translateHooks("en"), loop);
    model.appeared();
    // Settles the default "en" first, so that it cannot replace the choice made below.
    loop.runUntilIdle();
    TranslateDialogView view(model);
    view.show();
    view.activateWindow();
    // Without an active window there would be no focus widget to check.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    ui::OrvanSelect* menu = nullptr;
    for (QWidget* widget : view.findChildren<QWidget*>())
        if (auto* select = dynamic_cast<ui::OrvanSelect*>(widget)) menu = select;
    ASSERT_NE(menu, nullptr);
    // Puts the focus on the menu, where a user who had just chosen would have it.
    menu->setFocus(Qt::TabFocusReason);
    // Runs the choice's own action, as the menu would, without opening a menu.
    for (const auto& choice : menu->choices())
        if (choice && choice->title == "Japanese") choice->action();
    EXPECT_EQ(model.target(), "ja");
    EXPECT_EQ(QApplication::focusWidget(), view.translateButton());
}

// Download waits while the transcript is read, then asks where to save: the focus is on Download when the save
// dialog opens and after it, pressed with the keyboard or clicked (a click leaves the focus where it was), not
// wherever it went while the button could not be pressed.
TEST_F(DialogViewTest, TheFocusComesBackToDownloadAfterTheExport) {
    // Each way of pressing has its own model and panel, since a click and a key leave the focus in
    // different places to begin with.
    for (const bool clicked : {false, true}) {
        SCOPED_TRACE(clicked ? "clicked" : "pressed with Space");
        ShareRecordingModel::Hooks h = testing::fixedShareHooks(false);
        TranscriptWindow transcript;
        transcript.title = "Weekly sync";
        ServerSegment said;
        said.text = "Hello there";
        transcript.segments = {said};
        h.completeTranscript = [&](UUID) -> std::optional<Task<TranscriptWindow>> {
            // The inner lambda captures nothing and takes what it needs as arguments. Its closure
            // is gone while the coroutine sleeps, but arguments live on in the coroutine: the
            // window as a copy, the clock as a reference to the fixture's.
            return [](Clock& clock, TranscriptWindow window) -> Task<TranscriptWindow> {
                co_await sleepFor(clock, std::chrono::seconds(1));
                co_return window;
            }(clock, transcript);
        };
        // Where the focus was at the moment the save dialog would have opened.
        QWidget* focusAtSave = nullptr;
        int asked = 0;
        h.chooseSaveLocation = [&](std::string) -> Task<std::optional<std::filesystem::path>> {
            ++asked;
            focusAtSave = QApplication::focusWidget();
            // As if the save dialog were cancelled, so nothing is written and the test ends with
            // the focus.
            co_return std::nullopt;
        };
        ShareRecordingModel model(h, loop);
        model.appeared();
        loop.runUntilIdle();
        ShareRecordingPanel panel(model, nullptr);
        panel.show();
        panel.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
        ui::OrvanButton* download = nullptr;
        for (auto* button : panel.findChildren<ui::OrvanButton*>())
            if (button->text() == "Download") download = button;
        ASSERT_NE(download, nullptr);
        if (clicked) {
            QTest::mouseClick(download, Qt::LeftButton);
        } else {
            // The key needs the focus on the button first; the click above is made without it.
            download->setFocus(Qt::TabFocusReason);
            QTest::keyClick(download, Qt::Key_Space);
        }
        // A disabled button cannot keep the focus in Qt, which is why the panel has to bring it
        // back afterwards.
        EXPECT_FALSE(download->isEnabled()) << "reading the transcript";
        // The time the transcript takes. The export then goes on to ask for the place to save.
        loop.advance(std::chrono::seconds(1));
        loop.runUntilIdle();
        EXPECT_EQ(asked, 1);
        // The focus must be back before the question and not only after it.
        EXPECT_EQ(focusAtSave, download);
        EXPECT_EQ(QApplication::focusWidget(), download);
    }
}

// What a dialog is made of in one row of the table below: its model, kept as long as its view.
struct OpenedDialog {
    // Holds any of the dialogs' models without naming its type and still destroys it properly. The
    // view refers to the model, so the view must be deleted first.
    std::shared_ptr<void> model;
    QWidget* view = nullptr;
};

// What a control is called in a failure message: its text, else its accessible name. It takes null
// too, so a lost focus fails the comparison instead of ending the test.
QString labelOf(const QWidget* control) {
    if (const auto* button = dynamic_cast<const QAbstractButton*>(control); button && !button->text().isEmpty())
        return button->text();
    return control != nullptr ? control->accessibleName() : QString("(nothing)");
}

// Every dialog shown over a window opens with the focus on its default action, or on what dismisses it where it
// has none, its ring drawn at once, and Return presses that control, also after the mouse chose something in it
// (a click leaves the focus where it is).
TEST_F(DialogViewTest, EachDialogOpensOnItsDefaultRingedAndReturnPressesIt) {
    // The share rows read this by reference when they open, so it is declared before them.
    TranscriptWindow transcript;
    transcript.title = "Weekly sync";
    ServerSegment said;
    said.text = "Hello there";
    transcript.segments = {said};
    // A row of the table: how to open the dialog, the label of the control that must have the
    // focus, and what Return must then have done, in order. `did` is the log the fakes write to.
    struct Case {
        const char* dialog;
        std::function<OpenedDialog(std::vector<std::string>& did)> open;
        QString first;
        std::vector<std::string> returnDoes;
        std::function<void(QWidget& view)> mouseFirst = {};
    };
    // Returns the function that opens the dialog, so the table can hold it and the loop can call
    // it later. `pending` is copied into it, as the argument is gone by then.
    const auto importing = [this](std::optional<std::filesystem::path> pending) {
        return [this, pending](std::vector<std::string>& did) {
            ImportAudioModel::Hooks h = unreadableImports();
            h.examine = [](std::filesystem::path) { return now(ImportAudioModel::Examination{}); };
            h.importAudio = [&did](std::filesystem::path, std::optional<std::string>, std::optional<std::string>) {
                did.push_back("imported");
                ImportAudioModel::Outcome done;
                // A successful import closes the dialog, which is the "closed" expected after
                // "imported".
                done.imported = true;
                return now(done);
            };
            // Gives the file each time it is asked, unlike a real drop, which can be taken once.
            h.takePendingFile = [pending] { return pending; };
            h.close = [&did] { did.push_back("closed"); };
            auto model = std::make_shared<ImportAudioModel>(h, loop);
            // The dropped file is chosen and examined before the view exists, so the view opens
            // with the import ready.
            model->appeared();
            loop.runUntilIdle();
            return OpenedDialog{model, new ImportAudioDialogView(*model, nullptr, [&did] { did.push_back("chose"); })};
        };
    };
    const auto translating = [this](bool onTheService) {
        return [this, onTheService](std::vector<std::string>& did) {
            TranslateDialogModel::Hooks h = translateHooks("en");
            // Without a server id nothing can be translated, so the dialog has no default action
            // and must open on Cancel.
            if (!onTheService) h.serverID = [] { return std::optional<UUID>(); };
            h.translate = [&did](UUID, std::string, bool) {
                did.push_back("translated");
                return now(true);
            };
            h.close = [&did] { did.push_back("closed"); };
            auto model = std::make_shared<TranslateDialogModel>(h, loop);
            model->appeared();
            loop.runUntilIdle();
            return OpenedDialog{model, new TranslateDialogView(*model)};
        };
    };
    const auto sharing = [this, &transcript](bool onTheService) {
        return [this, onTheService, &transcript](std::vector<std::string>& did) {
            ShareRecordingModel::Hooks h = testing::fixedShareHooks(false);
            // Without a server id the exports are off, so the panel must open on Close.
            if (!onTheService) h.serverID = [] { return std::optional<UUID>(); };
            h.completeTranscript = [&transcript](UUID) -> std::optional<Task<TranscriptWindow>> {
                return now(transcript);
            };
            h.copyText = [&did](const std::string& text) { did.push_back("copied " + text); };
            h.close = [&did] { did.push_back("closed"); };
            auto model = std::make_shared<ShareRecordingModel>(h, loop);
            model->appeared();
            loop.runUntilIdle();
            return OpenedDialog{model, new ShareRecordingPanel(*model, nullptr)};
        };
    };
    // Chooses the plain text format with the mouse. The row then checks both that the focus has
    // not moved and that the copy is in that format.
    const auto clickText = [](QWidget& view) {
        for (QAbstractButton* segment : view.findChildren<QAbstractButton*>())
            if (segment->text() == "Text") QTest::mouseClick(segment, Qt::LeftButton);
    };
    // Outlives the function that fills it, because the loop below reads what was sent. Two of the
    // rows set it.
    std::shared_ptr<testing::FakeRecordingOperations> operations;
    const std::vector<Case> cases = {
        {"delete from this computer",
         [&](std::vector<std::string>& did) {
             operations = std::make_shared<testing::FakeRecordingOperations>();
             // Would log "deleted", which the row does not expect: the dialog must open on Cancel,
             // so that Return by habit deletes nothing.
             operations->onDelete = [&did](UUID, bool) {
                 did.push_back("deleted");
                 return now(true);
             };
             auto model = std::make_shared<DeleteFromComputerModel>(
                 UUID::random(), std::make_shared<testing::FakeRecordingsShown>(), operations,
                 DialogPlace{.closeOverlay = [&did] { did.push_back("closed"); }, .showHome = [] {}}, loop);
             return OpenedDialog{model, new DeleteFromComputerAlert(*model, nullptr)};
         },
         "Cancel", {"closed"}},
        {"retry upload",
         [&](std::vector<std::string>& did) {
             auto shown = std::make_shared<testing::FakeRecordingsShown>();
             RecordingManifest waiting;
             waiting.id = UUID::random();
             // One range of sound, so there is something to upload and "Retry all" can be pressed.
             waiting.ranges.push_back(AudioRange{UUID::random(), 0, 16000, {}, {}});
             shown->setRecordings({waiting});
             operations = std::make_shared<testing::FakeRecordingOperations>();
             auto model = std::make_shared<RecoverUploadsModel>(
                 shown, operations, DialogPlace{.closeOverlay = [&did] { did.push_back("closed"); }}, loop, clock,
                 RecoverUploadsModel::Options{.accountLine = "This computer · Ada"});
             return OpenedDialog{model, new RecoverUploadsPanel(*model)};
         },
         "Retry all", {"retried"}},
        {"import, no file yet", importing(std::nullopt), "Choose a file\u2026", {"chose"}},
        {"import of a dropped file", importing("/tmp/standup.m4a"), "Import and transcribe", {"imported", "closed"}},
        {"translate", translating(true), "Translate", {"translated", "closed"}},
        {"translate, not on the service", translating(false), "Cancel", {"closed"}},
        {"share, Text chosen with the mouse", sharing(true), "Copy",
         {"copied Weekly sync\n\nSpeaker \u00b7 0:00\nHello there\n"},  // as plain text, not Markdown
         clickText},
        {"share, not on the service", sharing(false), "Close", {"closed"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dialog);
        std::vector<std::string> did;
        // A window for each row, so no focus or ring is left from the dialog before.
        QWidget window;
        window.resize(900, 800);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        // As the recordings section shows a dialog: over a window that is active already.
        OpenedDialog opened = c.open(did);
        // Setting a parent hides a widget in Qt, so it has to be shown after this.
        opened.view->setParent(&window);
        opened.view->adjustSize();
        opened.view->show();
        // and then, unless the dialog took the focus as it showed, hands it to the dialog's first Tab stop.
        if (QWidget* now = QApplication::focusWidget(); now == nullptr || !opened.view->isAncestorOf(now))
            if (const std::vector<QWidget*> stops = ui::reachableTabStopsIn(opened.view); !stops.empty())
                stops.front()->setFocus(Qt::OtherFocusReason);
        // Remembered, to compare with after the mouse click.
        QWidget* focused = QApplication::focusWidget();
        EXPECT_EQ(labelOf(focused).toStdString(), c.first.toStdString());
        // The ring must be around this very control, not merely somewhere in the window.
        const ui::FocusRing* ring = ui::FocusRing::shownIn(&window);
        EXPECT_TRUE(ring != nullptr && ring->target() == focused) << "the ring is not drawn around it";
        if (c.mouseFirst) c.mouseFirst(*opened.view);
        EXPECT_EQ(QApplication::focusWidget(), focused) << "a click takes no focus";
        // Goes to the focused control, as a key press by the user would.
        if (QApplication::focusWidget() != nullptr) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        loop.runUntilIdle();
        // The fake keeps its own list of uploads, so they are added to the log here. In the delete
        // row that list is empty and nothing is added.
        if (operations) {
            for (std::size_t i = 0; i < operations->sent.size(); ++i) did.push_back("retried");
            // Emptied, so the next row does not count these uploads again.
            operations.reset();
        }
        EXPECT_EQ(did, c.returnDoes);
        // Before `opened` ends and lets go of the model the view refers to.
        delete opened.view;
        // Runs what is left on the loop while the model and `did` are still there.
        loop.runUntilIdle();
    }
}

// The section places a dialog over the page once, at the size it asks for then; a row shown later (the minutes
// row, once the templates arrive) makes the dialog grow about its centre instead of squeezing its rows.
TEST_F(DialogViewTest, AnOverlayDialogGrowsAboutItsCentreWithARowShownLater) {
    // Empty while the dialog is placed; the hook below reads it anew when the templates change.
    std::optional<UUID> minutes;
    // Declared before the model that watches it, so it is destroyed after it.
    Observable templates;
    ImportAudioModel::Hooks h;
    h.examine = [](std::filesystem::path) { return now(ImportAudioModel::Examination{}); };
    h.importAudio = [](std::filesystem::path, std::optional<std::string>, std::optional<std::string>) {
        return now(ImportAudioModel::Outcome{});
    };
    h.importing = [] { return std::optional<ImportAudioModel::Progress>(); };
    h.minutesTemplate = [&] { return minutes; };
    h.refreshTemplates = [] {};
    h.followTemplates = [&](std::function<void()> changed) {
        std::vector<Observable::Subscription> watches;
        watches.push_back(templates.observe(std::move(changed)));
        return watches;
    };
    h.defaultLanguage = [] { return now(std::string("en")); };
    h.cancelImport = [] {};
    h.takePendingFile = [] { return std::optional<std::filesystem::path>(); };
    h.close = [] {};
    ImportAudioModel model(h, loop);
    QWidget page;
    page.resize(1000, 800);
    // The page owns the dialog but has no layout, so nothing except the dialog itself corrects its
    // place later.
    auto* dialog = new OverlayDialog(&page);
    auto* view = new ImportAudioDialogView(model, nullptr, [] {});
    dialog->column()->addWidget(view);
    model.appeared();
    loop.runUntilIdle();
    dialog->adjustSize();
    // Centred once, as the section does it; the test never moves it again.
    dialog->move((page.width() - dialog->width()) / 2, (page.height() - dialog->height()) / 2);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    // The size and place without the minutes row.
    const QRect before = dialog->geometry();
    // Found by its object name. The row exists from the start and is only hidden.
    QWidget* row = view->findChild<QWidget*>("minutesRow");
    ASSERT_NE(row, nullptr);
    EXPECT_FALSE(row->isVisible());

    minutes = UUID::random();
    templates.notify();
    // A change of layout travels in posted events, and handling one can post another, so two
    // rounds are run.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(row->isVisible());
    // Higher by at least the whole row, so the room was not taken from the other rows.
    EXPECT_GE(dialog->height(), before.height() + row->height());
    // An odd growth cannot be split evenly in whole pixels, so the centre may be off by one.
    EXPECT_LE(std::abs(dialog->geometry().center().y() - before.center().y()), 1);
    EXPECT_EQ(dialog->geometry().center().x(), before.center().x());
    // The options card and each of its rows have their full height.
    QWidget* card = row->parentWidget();
    // The dialog could have grown and still have squeezed the card, so the card and its visible
    // rows are measured too.
    EXPECT_GE(card->height(), card->minimumSizeHint().height());
    for (QWidget* option : card->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (option->isVisible()) EXPECT_GE(option->height(), option->minimumSizeHint().height());
}

// The panel follows the fake list by itself: no step here asks it to draw anew.
TEST_F(DialogViewTest, RetryAllFollowsTheListAndTheSending) {
    auto shown = std::make_shared<testing::FakeRecordingsShown>();
    auto operations = std::make_shared<testing::FakeRecordingOperations>();
    // Hides the fixture's clock, so the model's own time is not the loop's and stands still
    // throughout.
    ManualClock clock;
    RecoverUploadsModel model(shown, operations, DialogPlace{}, loop, clock, {.accountLine = "This computer · Ada"});
    RecoverUploadsPanel panel(model);
    // There is nothing to send yet.
    EXPECT_FALSE(panel.retryAllButton()->isEnabled());

    RecordingManifest m;
    m.id = UUID::random();
    m.ranges.push_back(AudioRange{UUID::random(), 0, 16000, {}, {}});
    shown->setRecordings({m});
    // 16000 samples of two bytes are 32000 bytes, about 0.03 MB, so one decimal shows 0.0.
    EXPECT_EQ(panel.countView()->text(), "1 recording · 0.0 MB");
    ASSERT_TRUE(panel.retryAllButton()->isEnabled());
    QTest::mouseClick(panel.retryAllButton(), Qt::LeftButton);
    // One request with no id stands for all recordings, where a row's own button sends an id.
    EXPECT_EQ(operations->sent, std::vector<std::optional<UUID>>{std::nullopt});
    // Turned off while sending, so the same uploads are not asked for twice.
    shown->setSending(true);
    EXPECT_FALSE(panel.retryAllButton()->isEnabled());
}

// A row's own button acts on its recording alone: Upload queues one finished offline for its transcript, Retry
// upload sends the audio of one that waits.
TEST_F(DialogViewTest, EachRowsButtonActsOnItsOwnRecording) {
    auto shown = std::make_shared<testing::FakeRecordingsShown>();
    auto operations = std::make_shared<testing::FakeRecordingOperations>();
    ManualClock clock;
    RecoverUploadsModel model(shown, operations, DialogPlace{}, loop, clock, {.accountLine = "This computer · Ada"});
    RecoverUploadsPanel panel(model);
    RecordingManifest offline;
    offline.id = UUID::random();
    offline.title = "Offline";
    // This mark makes the row offer Upload in place of Retry upload.
    offline.recordedOffline = true;
    offline.ranges.push_back(AudioRange{UUID::random(), 0, 16000, {}, {}});
    // A copy that differs in id, title and the offline mark, so the mark alone accounts for the
    // different button.
    RecordingManifest waiting = offline;
    waiting.id = UUID::random();
    waiting.title = "Waiting";
    waiting.recordedOffline.reset();
    shown->setRecordings({offline, waiting});
    // Clicks the first button with exactly this text, so "Upload" does not match "Retry upload".
    // It returns straight after the click, as the click may rebuild the rows and leave the list of
    // buttons out of date.
    const auto click = [&panel](const QString& text) {
        for (QAbstractButton* button : panel.findChildren<QAbstractButton*>()) {
            if (button->text() != text) continue;
            QTest::mouseClick(button, Qt::LeftButton);
            return true;
        }
        return false;
    };
    ASSERT_TRUE(click("Upload"));
    EXPECT_EQ(operations->queued, std::vector<UUID>{offline.id});
    // Queuing for a transcript must not also start sending.
    EXPECT_TRUE(operations->sent.empty());
    ASSERT_TRUE(click("Retry upload"));
    // The id limits the request to this recording; "Retry all" would send none.
    EXPECT_EQ(operations->sent, std::vector<std::optional<UUID>>{waiting.id});
    EXPECT_EQ(operations->queued.size(), 1u);
}

TEST_F(DialogViewTest, EscapeCancelsTheDeleteAndNothingIsDeleted) {
    int closes = 0, deletes = 0;
    auto operations = std::make_shared<testing::FakeRecordingOperations>();
    // Must not be called at all; it counts so that the test can tell.
    operations->onDelete = [&](UUID, bool) {
        ++deletes;
        return now(false);
    };
    DeleteFromComputerModel model(UUID::random(), std::make_shared<testing::FakeRecordingsShown>(), operations,
                                  DialogPlace{.closeOverlay = [&] { ++closes; }, .showHome = [] {}}, loop);
    DeleteFromComputerAlert view(model, nullptr);
    view.show();
    // Sent to the dialog as a whole, whichever of its controls has the focus.
    QTest::keyClick(&view, Qt::Key_Escape);
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(deletes, 0);
    // No recording is shown, so the title falls back to its general wording.
    EXPECT_EQ(view.titleView()->text(), "Delete \u201cthis recording\u201d from this computer?");
}

// Deleted here from its own page, a recording leaves the window on the home list, its dialog closed: the page of a
// recording gone from this computer shows nothing.
TEST_F(DialogViewTest, DeletingHereFromTheRecordingsPageShowsTheHomeList) {
    // Uses the real navigation and the function that makes the dialogs, where the tests above pass
    // a model its ways out by hand.
    RecordingManifest m;
    m.id = UUID::random();
    m.title = "Weekly";
    auto shown = std::make_shared<testing::FakeRecordingsShown>();
    shown->setRecordings({m});
    auto operations = std::make_shared<testing::FakeRecordingOperations>();
    std::vector<UUID> deleted;
    operations->onDelete = [&](UUID id, bool) {
        deleted.push_back(id);
        return now(true);
    };
    // These three are all that the delete dialog is given here; the other members keep their
    // defaults.
    RecordingDialogDeps deps;
    deps.shown = shown;
    deps.operations = operations;
    deps.main = &loop;
    MainNavigation navigation;
    // The recording's page lies under the dialog, so closing the dialog alone would leave the
    // window on it.
    navigation.open(MainNavigation::Page::recordingPage(m.id, MainNavigation::RecordingTab::transcript));
    navigation.present(MainNavigation::Overlay::deleteFromThisMac(m.id));
    // Made without a parent, so the test owns the dialog. It is declared after the loop, the
    // navigation and the fakes and so is destroyed before them.
    std::unique_ptr<QWidget> dialog(makeRecordingDialog(deps, *navigation.overlay(), navigation, nullptr));
    ASSERT_NE(dialog, nullptr);
    QAbstractButton* confirm = nullptr;
    for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>())
        if (button->text() == "Delete from this computer") confirm = button;
    ASSERT_NE(confirm, nullptr);
    QTest::mouseClick(confirm, Qt::LeftButton);
    // The controller's answer comes through the loop, and the dialog closes and the page changes
    // only after it.
    loop.runUntilIdle();
    EXPECT_EQ(deleted, std::vector<UUID>{m.id});
    // Both are needed: the dialog is gone and the page under it has changed.
    EXPECT_EQ(navigation.overlay(), std::nullopt);
    EXPECT_EQ(navigation.page(), MainNavigation::Page::home());
}

}  // namespace
}  // namespace orvan
