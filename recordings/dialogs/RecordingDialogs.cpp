/*
 * Builds the widget for whichever overlay a window's navigation names, and the home list's offline
 * section. Each dialog class binds a model to the controller through the deps, gives its view that
 * model, and hands the model a set of navigation callbacks. A button or finished work therefore
 * ends as a change to the navigation, not as a call on the dialog. The two public functions return
 * nullptr when the deps lack the controller's state or the main executor, and callers must expect
 * that.
 */
#include "recordings/dialogs/RecordingDialogs.h"

#include <QApplication>
#include <QDir>
#include <QVBoxLayout>
#include <QWidget>

#include <chrono>

#include "recordings/controller/RecordingDelivery.h"
#include "recordings/dialogs/RecordingDialogModels.h"
#include "recordings/dialogs/DeleteFromComputerAlert.h"
#include "recordings/dialogs/ImportAudioDialogView.h"
#include "recordings/dialogs/OverlayDialog.h"
#include "recordings/dialogs/RecoverUploadsPanel.h"
#include "recordings/dialogs/ShareRecordingPanel.h"
#include "recordings/dialogs/TranslateDialogView.h"
#include "ui/qt/FileChooser.h"

namespace orvan {

namespace {

// A dialog's place; `own` is its overlay, which alone it closes.
DialogPlace placeIn(MainNavigation& navigation, std::optional<MainNavigation::Overlay> own = std::nullopt) {
    // The callbacks hold `navigation` by reference and `own` by value, so the navigation must
    // outlive each model or piece of work that still holds this place.
    DialogPlace place;
    place.closeOverlay = [&navigation, own] {
        // Without `own`, whatever overlay is open is closed. With it, work started from a share
        // dialog that ends after the import dialog has opened finds importAudio instead of its own
        // share overlay and changes nothing.
        if (!own || navigation.overlay() == own) navigation.setOverlay(std::nullopt);
    };
    place.showHome = [&navigation] { navigation.setPage(MainNavigation::Page::home()); };
    place.openRecording = [&navigation](UUID id) {
        navigation.setPage(MainNavigation::Page::recordingPage(id, MainNavigation::RecordingTab::transcript));
    };
    place.confirmDeleteHere = [&navigation](UUID id) {
        // This replaces the overlay that asked for it. If the asking dialog then calls
        // closeOverlay, its `own` no longer matches, so the confirmation stays open.
        navigation.setOverlay(MainNavigation::Overlay::deleteFromThisMac(id));
    };
    return place;
}

// Each dialog owns its model, which follows the controller; the dialog's view shows the model.
class DeleteHere final : public OverlayDialog {
public:
    DeleteHere(const RecordingDialogDeps& deps, UUID id, MainNavigation& navigation, QWidget* parent)
        : OverlayDialog(parent),
          model_(id, deps.shown, deps.operations, placeIn(navigation, MainNavigation::Overlay::deleteFromThisMac(id)),
                 *deps.main) {
        column()->addWidget(new DeleteFromComputerAlert(model_, deps.copy));
    }

private:
    DeleteFromComputerModel model_;
};

// Needs `deps.facts` to be set, which makeRecordingDialog does not check. The model keeps a
// reference to the clock, so the clock must outlive the dialog. The account line is read once,
// here; a later change to the account shows when the dialog is made again.
class RetryUploads final : public OverlayDialog {
public:
    RetryUploads(const RecordingDialogDeps& deps, MainNavigation& navigation, QWidget* parent)
        : OverlayDialog(parent),
          model_(std::make_unique<RecoverUploadsModel>(
              deps.shown, deps.operations, placeIn(navigation, MainNavigation::Overlay::recoverUploads()), *deps.main,
              deps.facts->clock(),
              RecoverUploadsModel::Options{
                  .accountLine = deps.accountLine ? deps.accountLine() : "This computer · your account",
                  .copy = deps.copy,
                  .locale = deps.locale})) {
        column()->addWidget(new RecoverUploadsPanel(*model_));
    }

private:
    std::unique_ptr<RecoverUploadsModel> model_;
};

DialogServices servicesOf(const RecordingDialogDeps& deps) {
    DialogServices services = deps.services;
    // A copy table set on the services wins; the dialogs' own table only fills the gap. The change
    // is made on a local copy, so the caller's deps stay as they were.
    if (!services.copy) services.copy = deps.copy;
    return services;
}

// The files the importer reads, by name, for a chooser that filters by patterns: the usual sound and video
// containers, whose sound FFmpeg decodes. Any other file can still be chosen under "All files".
QStringList importPatterns() {
    return {"*.m4a", "*.mp3", "*.wav", "*.flac", "*.ogg", "*.oga", "*.opus", "*.aac", "*.aif", "*.aiff", "*.wma",
            "*.mka", "*.amr", "*.mp4", "*.m4v",  "*.mov", "*.mkv", "*.webm", "*.avi", "*.mpg", "*.mpeg", "*.3gp"};
}

// Opens the file chooser for audio and video over the dialog's window; a chosen file goes to the model.
void chooseImportFile(QWidget* over, ImportAudioModel& model, std::shared_ptr<bool> alive) {
    ui::FileChoice choice;
    choice.kind = ui::FileChoice::Kind::open;
    choice.title = QStringLiteral("Import audio");
    choice.mimeTypes = {QStringLiteral("audio/*"), QStringLiteral("video/*")};
    choice.patterns = importPatterns();
    choice.filterName = QStringLiteral("Audio and video");
    choice.folder = QDir::homePath();
    // Without a widget to sit over, the chooser falls back to the active window, which Qt reports
    // as null when the application has none.
    choice.parent = over ? over->window() : QApplication::activeWindow();
    choice.objectName = QStringLiteral("importChooser");
    ui::chooseFile(std::move(choice), [&model, alive](std::vector<std::filesystem::path> files) {
        // The flag must be tested first: the chooser can answer after the dialog is gone, and then
        // `model` refers to a destroyed object. An empty answer leaves the model as it was, and of
        // several files only the first is taken.
        if (*alive && !files.empty()) model.choose(files.front());
    });
}

class ImportDialog final : public OverlayDialog {
public:
    ImportDialog(const RecordingDialogDeps& deps, MainNavigation& navigation, QWidget* parent)
        : OverlayDialog(parent),
          model_(importHooks(deps.shown, deps.operations, placeIn(navigation, MainNavigation::Overlay::importAudio()),
                             servicesOf(deps), *deps.main),
                 *deps.main) {
        // `alive_` is read when the button is pressed, and chooseImportFile takes its own share of
        // the flag, so the flag can outlast this dialog.
        view_ = new ImportAudioDialogView(model_, deps.copy, [this] { chooseImportFile(this, model_, alive_); });
        column()->addWidget(view_);
        // appeared() comes before render() so that the first drawing already includes whatever it
        // changed in the model. The translate and share dialogs keep the same order.
        model_.appeared();
        view_->render();
    }
    // A destructor's body runs before the members are destroyed, so the flag turns false while the
    // model still exists, and a later chooser answer sees it.
    ~ImportDialog() override { *alive_ = false; }

private:
    ImportAudioModel model_;
    ImportAudioDialogView* view_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class TranslateDialog final : public OverlayDialog {
public:
    // The same `id` goes to the hooks and to the overlay in the place. If they differed, the
    // dialog would work on one recording and fail to recognise its own overlay when closing.
    TranslateDialog(const RecordingDialogDeps& deps, UUID id, MainNavigation& navigation, QWidget* parent)
        : OverlayDialog(parent),
          model_(translateHooks(deps.shown, deps.operations, id,
                                placeIn(navigation, MainNavigation::Overlay::translate(id))),
                 *deps.main) {
        view_ = new TranslateDialogView(model_);
        column()->addWidget(view_);
        model_.appeared();
        view_->render();
    }

private:
    TranslateDialogModel model_;
    TranslateDialogView* view_;
};

class ShareDialog final : public OverlayDialog {
public:
    ShareDialog(const RecordingDialogDeps& deps, UUID id, MainNavigation& navigation, QWidget* parent)
        : OverlayDialog(parent),
          model_(shareHooks(deps.shown, deps.operations, id, placeIn(navigation, MainNavigation::Overlay::share(id)),
                            servicesOf(deps)),
                 *deps.main) {
        view_ = new ShareRecordingPanel(model_, deps.copy);
        column()->addWidget(view_);
        model_.appeared();
        view_->render();
    }

    // The panel's width fits the section it is shown over, its height the wrapped rows at that width.
    QSize sizeHint() const override {
        // A dialog without a parent asks for the width that fits a section of width 0.
        const int width = ShareRecordingPanel::widthIn(parentWidget() ? parentWidget()->width() : 0);
        // Wrapped text has no single natural height, so the layout is asked for its height at
        // exactly the width returned here. The base hint's height serves only when nothing in the
        // column depends on width.
        const int height =
            column()->hasHeightForWidth() ? column()->totalHeightForWidth(width) : OverlayDialog::sizeHint().height();
        return {width, height};
    }

private:
    ShareRecordingModel model_;
    ShareRecordingPanel* view_;
};

}  // namespace

namespace {

QWidget* makeDialogOf(const RecordingDialogDeps& deps, const MainNavigation::Overlay& overlay,
                      MainNavigation& navigation, QWidget* parent) {
    // There is no default case, so compilers that warn about unhandled enum values point here when
    // a kind is added. `overlay.recording` is read only for the delete, translate and share kinds.
    switch (overlay.kind) {
        case MainNavigation::Overlay::Kind::deleteFromThisMac:
            return new DeleteHere(deps, overlay.recording, navigation, parent);
        case MainNavigation::Overlay::Kind::recoverUploads: return new RetryUploads(deps, navigation, parent);
        case MainNavigation::Overlay::Kind::importAudio: return new ImportDialog(deps, navigation, parent);
        case MainNavigation::Overlay::Kind::translate:
            return new TranslateDialog(deps, overlay.recording, navigation, parent);
        case MainNavigation::Overlay::Kind::share: return new ShareDialog(deps, overlay.recording, navigation, parent);
        case MainNavigation::Overlay::Kind::newRecording: return nullptr;
    }
    return nullptr;
}

}  // namespace

QWidget* makeRecordingDialog(const RecordingDialogDeps& deps, const MainNavigation::Overlay& overlay,
                             MainNavigation& navigation, QWidget* parent) {
    // Both are dereferenced while the dialogs are built, so this test must come before
    // makeDialogOf.
    if (!deps.shown || !deps.main) return nullptr;
    QWidget* dialog = makeDialogOf(deps, overlay, navigation, parent);
    if (dialog == nullptr) return nullptr;
    // The dialog lists the hooks it was made over, kept as long as it lives (its models hold what they use).
    auto made = std::make_shared<const RecordingDialogDeps>(deps);
    ui::adoptHooks(dialog, made->hooks);
    ui::adoptHooks(dialog, made->services.hooks);
    // The slot does nothing; its capture is what matters. The connection holds the shared copy of
    // the deps until QObject's own destructor drops it, which is after the dialog's members, its
    // model included, are gone.
    QObject::connect(dialog, &QObject::destroyed, [made] {});
    return dialog;
}

QWidget* makeOfflineRecordingsSection(const RecordingDialogDeps& deps, const std::vector<RecordingManifest>& recordings,
                                      MainNavigation& navigation, QWidget* parent) {
    if (!deps.shown || !deps.main) return nullptr;
    auto* section =
        new OfflineRecordingsSection(offlineSectionActions(deps.operations, placeIn(navigation), *deps.main), parent);
    // The list is drawn once from the manifests passed in. Nothing here subscribes to the
    // controller, so a changed list needs another render or a new section.
    section->render(offlineSection(*deps.shown, recordings, deps.copy, deps.locale));
    return section;
}

}  // namespace orvan
