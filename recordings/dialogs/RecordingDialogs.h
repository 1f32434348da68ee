#pragma once

// The recording dialogs a recordings section shows for its window's overlay, over the app's controller: the
// delete-from-this-computer confirmation and the retry-upload panel, and the home list's offline section. Each
// widget owns its model and follows the controller while it is shown. The other overlays are not made here
// yet (nullptr).

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/async/Executor.h"
#include "recordings/store/RecordingManifest.h"
#include "windows/scene/MainNavigation.h"

class QWidget;

namespace orvan {

class CopyTable;
class RecordingsModel;

struct RecordingDialogDeps {
    std::shared_ptr<RecordingsModel> model;
    Executor* main = nullptr;
    std::string locale = "en_US";
    const CopyTable* copy = nullptr;
    // "This computer · " and the signed-in account's name.
    std::function<std::string()> accountLine;
};

QWidget* makeRecordingDialog(const RecordingDialogDeps& deps, const MainNavigation::Overlay& overlay,
                             MainNavigation& navigation, QWidget* parent);
QWidget* makeOfflineRecordingsSection(const RecordingDialogDeps& deps, const std::vector<RecordingManifest>& recordings,
                                      MainNavigation& navigation, QWidget* parent);

}  // namespace orvan
