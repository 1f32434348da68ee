#pragma once

// The recording dialogs over the app's recordings controller: the calls of the delete confirmation, the
// retry-upload panel and the offline cards bound to the controller, for the recordings section that shows
// them. Work a button starts runs in a task of its own on the main loop that nothing keeps; the controller's
// tasks hold the controller.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/UUID.h"
#include "base/async/Executor.h"
#include "base/async/Task.h"
#include "recordings/dialogs/DeleteFromComputer.h"
#include "recordings/dialogs/ImportAudioModel.h"
#include "recordings/dialogs/OfflineRecordingCard.h"
#include "recordings/dialogs/OfflineRecordingsSection.h"
#include "recordings/dialogs/RecoverUploads.h"
#include "recordings/dialogs/RecoverUploadsPanel.h"
#include "recordings/dialogs/ShareRecordingModel.h"
#include "recordings/dialogs/TranslateDialogModel.h"
#include "ui/qt/Hook.h"

namespace orvan {

class CopyTable;
class RecordingsModel;
class UserDefaults;

// Where a dialog leads in its window.
struct DialogPlace {
    std::function<void()> closeOverlay;
    std::function<void()> showHome;               // the recordings home list
    std::function<void(UUID)> openRecording;      // the recording's page on the transcript tab
    std::function<void(UUID)> confirmDeleteHere;  // the delete-from-this-computer confirmation
};

// What the import and share dialogs need of the app beyond the controller.
struct DialogServices {
    ui::HookSet hooks;  // before the hooks
    const CopyTable* copy = nullptr;
    UserDefaults* defaults = nullptr;  // the share panel's remembered choices; none: not remembered
    ui::Hook<void(const std::string&)> copyText{hooks, "copyText"};
    ui::Hook<void(const std::string& words, bool failed)> confirm{hooks, "confirm"};  // the copy confirmation
    // Asks where to save under the proposed name; none when the person cancelled.
    ui::Hook<Task<std::optional<std::filesystem::path>>(std::string proposed)> chooseSaveLocation{hooks,
                                                                                                  "chooseSaveLocation"};
    // Empties the one slot of a file dropped on the recordings section.
    ui::Hook<std::optional<std::filesystem::path>()> takeDroppedFile{hooks, "takeDroppedFile"};
};

// What a chosen file is: its kind, length and size, and whether it may be imported. Anything but a regular
// file is refused as unreadable without being opened (a device or a pipe could be read for ever).
ImportAudioModel::Examination examineImport(const std::filesystem::path& file);

DeleteFromComputerModel::Hooks deleteHooks(std::shared_ptr<RecordingsModel> model, DialogPlace place);
// What the retry-upload panel reads of the controller now.
RecoverUploadsInput recoverUploadsInput(const RecordingsModel& model);
RecoverUploadsPanel::Actions recoverUploadsActions(std::shared_ptr<RecordingsModel> model, DialogPlace place,
                                                   Executor& main);
OfflineRecordingCard::Actions offlineCardActions(std::shared_ptr<RecordingsModel> model, DialogPlace place,
                                                 Executor& main);
OfflineRecordingsSection::Actions offlineSectionActions(std::shared_ptr<RecordingsModel> model, DialogPlace place,
                                                        Executor& main);

ImportAudioModel::Hooks importHooks(std::shared_ptr<RecordingsModel> model, DialogPlace place,
                                    const DialogServices& services, Executor& main);
// `entry` is the dialog's id: a recording of this computer or of the account.
TranslateDialogModel::Hooks translateHooks(std::shared_ptr<RecordingsModel> model, UUID entry, DialogPlace place);
ShareRecordingModel::Hooks shareHooks(std::shared_ptr<RecordingsModel> model, UUID entry, DialogPlace place,
                                      const DialogServices& services);
// Writes an export atomically with the permissions of a file the person makes; false when that fails.
Task<bool> writeExport(std::filesystem::path file, std::string text);

}  // namespace orvan
