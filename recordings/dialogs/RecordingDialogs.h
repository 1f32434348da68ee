#pragma once

// The recording dialogs a recordings section shows for its window's overlay, over the app's controller: the
// delete-from-this-computer confirmation, the retry-upload panel, the import and translate dialogs and the
// share panel, and the home list's offline section. Each dialog owns its model (ControllerDialogs.h binds it to
// the controller), which follows the controller while the dialog is shown; the widgets read only their models.
// The new-recording sheet is not made here (nullptr). A dialog closes only its own overlay: work that ends after
// another dialog took its place leaves that one open.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/async/Executor.h"
#include "recordings/dialogs/ControllerDialogs.h"
#include "recordings/store/RecordingManifest.h"
#include "windows/scene/MainNavigation.h"

class QWidget;

namespace orvan {

class CopyTable;
class RecordingsModel;

struct RecordingDialogDeps {
    ui::HookSet hooks;  // before the hooks
    std::shared_ptr<RecordingsModel> model;
    Executor* main = nullptr;
    std::string locale = "en_US";
    const CopyTable* copy = nullptr;
    // "This computer · " and the signed-in account's name.
    ui::Hook<std::string()> accountLine{hooks, "accountLine"};
    // The clipboard, the copy confirmation, the save place and the dropped-file slot (`copy` is taken from
    // above).
    DialogServices services;
};

QWidget* makeRecordingDialog(const RecordingDialogDeps& deps, const MainNavigation::Overlay& overlay,
                             MainNavigation& navigation, QWidget* parent);
QWidget* makeOfflineRecordingsSection(const RecordingDialogDeps& deps, const std::vector<RecordingManifest>& recordings,
                                      MainNavigation& navigation, QWidget* parent);

}  // namespace orvan
