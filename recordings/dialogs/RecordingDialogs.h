#pragma once

// The recording dialogs a recordings section shows for its window's overlay, over the app's controller: the
// delete-from-this-computer confirmation, the retry-upload panel, the import and translate dialogs and the
// share panel, and the home list's offline section. Each dialog owns its model (RecordingDialogModels.h binds it
// to the controller), which follows the controller while the dialog is shown; the widgets read only their models.
// The new-recording sheet is not made here (nullptr). A dialog closes only its own overlay: work that ends after
// another dialog took its place leaves that one open.

#include <vector>

#include "recordings/dialogs/RecordingDialogModels.h"
#include "recordings/store/RecordingManifest.h"
#include "windows/scene/MainNavigation.h"

class QWidget;

namespace orvan {

QWidget* makeRecordingDialog(const RecordingDialogDeps& deps, const MainNavigation::Overlay& overlay,
                             MainNavigation& navigation, QWidget* parent);
QWidget* makeOfflineRecordingsSection(const RecordingDialogDeps& deps, const std::vector<RecordingManifest>& recordings,
                                      MainNavigation& navigation, QWidget* parent);

}  // namespace orvan
