#include "recordings/dialogs/RecordingDialogs.h"

#include <QVBoxLayout>
#include <QWidget>

#include <chrono>

#include "recordings/controller/RecordingsModel.h"
#include "recordings/dialogs/ControllerDialogs.h"
#include "recordings/screens/RecordingsScreens.h"

namespace orvan {

namespace {

DialogPlace placeIn(MainNavigation& navigation) {
    DialogPlace place;
    place.closeOverlay = [&navigation] { navigation.setOverlay(std::nullopt); };
    place.showHome = [&navigation] { navigation.setPage(MainNavigation::Page::home()); };
    place.openRecording = [&navigation](UUID id) {
        navigation.setPage(MainNavigation::Page::recordingPage(id, MainNavigation::RecordingTab::transcript));
    };
    place.confirmDeleteHere = [&navigation](UUID id) {
        navigation.setOverlay(MainNavigation::Overlay::deleteFromThisMac(id));
    };
    return place;
}

// A dialog that owns its model and re-renders while the controller changes.
class DeleteHere final : public QWidget {
public:
    DeleteHere(const RecordingDialogDeps& deps, UUID id, MainNavigation& navigation, QWidget* parent)
        : QWidget(parent), model_(id, deleteHooks(deps.model, placeIn(navigation)), *deps.main) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        view_ = new DeleteFromComputerAlert(model_, deps.copy);
        layout->addWidget(view_);
        watch_ = watchRecordings(*deps.model, [this] { view_->render(); });
    }

private:
    DeleteFromComputerModel model_;
    DeleteFromComputerAlert* view_;
    std::vector<Observable::Subscription> watch_;
};

class RetryUploads final : public QWidget {
public:
    RetryUploads(const RecordingDialogDeps& deps, MainNavigation& navigation, QWidget* parent) : QWidget(parent) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        view_ = new RecoverUploadsPanel(recoverUploadsActions(deps.model, placeIn(navigation), *deps.main),
                                        deps.accountLine ? deps.accountLine() : "This computer · your account",
                                        std::chrono::system_clock::now(), deps.copy, deps.locale);
        layout->addWidget(view_);
        RecordingsModel& model = *deps.model;
        const auto render = [this, &model] { view_->render(recoverUploadsInput(model)); };
        watch_ = watchRecordings(model, render);
        watch_.push_back(model.sending.observe(render));
        render();
    }

private:
    RecoverUploadsPanel* view_;
    std::vector<Observable::Subscription> watch_;
};

}  // namespace

QWidget* makeRecordingDialog(const RecordingDialogDeps& deps, const MainNavigation::Overlay& overlay,
                             MainNavigation& navigation, QWidget* parent) {
    if (!deps.model || !deps.main) return nullptr;
    switch (overlay.kind) {
        case MainNavigation::Overlay::Kind::deleteFromThisMac:
            return new DeleteHere(deps, overlay.recording, navigation, parent);
        case MainNavigation::Overlay::Kind::recoverUploads: return new RetryUploads(deps, navigation, parent);
        default: return nullptr;
    }
}

QWidget* makeOfflineRecordingsSection(const RecordingDialogDeps& deps, const std::vector<RecordingManifest>& recordings,
                                      MainNavigation& navigation, QWidget* parent) {
    if (!deps.model || !deps.main) return nullptr;
    auto* section = new OfflineRecordingsSection(offlineSectionActions(deps.model, placeIn(navigation), *deps.main),
                                                 deps.copy, deps.locale, parent);
    RecordingsModel& model = *deps.model;
    section->render(recordings, *model.sendingID,
                    [&model](const RecordingManifest& m) { return model.elapsedSeconds(m); });
    return section;
}

}  // namespace orvan
