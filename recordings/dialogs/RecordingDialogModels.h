#pragma once

// The recording dialogs' models over the app's recordings controller, through the faces the dialogs use of it
// (the list they read, the library's operations, a recording's facts): the hooks of the delete confirmation,
// the retry-upload panel, the import, translate and share dialogs and the offline section bound to them (what
// each reads, the changes it follows, what its buttons do), for the recordings section that shows them. Only
// these read the controller; the dialogs' widgets read their models. Work a button starts runs
// in a task of its own on the main loop that nothing keeps; the controller's tasks hold the controller.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/UUID.h"
#include "base/async/Executor.h"
#include "base/async/Task.h"
#include "recordings/dialogs/DeleteFromComputer.h"
#include "recordings/dialogs/DialogPlace.h"
#include "recordings/dialogs/ImportAudioModel.h"
#include "recordings/dialogs/OfflineCards.h"
#include "recordings/dialogs/OfflineRecordingCard.h"
#include "recordings/dialogs/OfflineRecordingsSection.h"
#include "recordings/dialogs/RecoverUploadsModel.h"
#include "recordings/dialogs/ShareRecordingModel.h"
#include "recordings/dialogs/TranslateDialogModel.h"
#include "ui/qt/Hook.h"

namespace orvan {

class CopyTable;
class RecordingDelivery;
class RecordingOperations;
class RecordingsShown;
class UserDefaults;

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

OfflineRecordingCard::Actions offlineCardActions(std::shared_ptr<RecordingOperations> operations, DialogPlace place,
                                                 Executor& main);
OfflineRecordingsSection::Actions offlineSectionActions(std::shared_ptr<RecordingOperations> operations,
                                                        DialogPlace place, Executor& main);
// The offline section's rows for `recordings` as the controller has them now (the one it sends, their lengths).
OfflineHomeSection offlineSection(const RecordingsShown& shown,
                                  const std::vector<RecordingManifest>& recordings, const CopyTable* copy,
                                  std::string_view locale);

ImportAudioModel::Hooks importHooks(std::shared_ptr<RecordingsShown> shown,
                                    std::shared_ptr<RecordingOperations> operations, DialogPlace place,
                                    const DialogServices& services, Executor& main);
// `entry` is the dialog's id: a recording of this computer or of the account.
TranslateDialogModel::Hooks translateHooks(std::shared_ptr<RecordingsShown> shown,
                                           std::shared_ptr<RecordingOperations> operations, UUID entry,
                                           DialogPlace place);
ShareRecordingModel::Hooks shareHooks(std::shared_ptr<RecordingsShown> shown,
                                      std::shared_ptr<RecordingOperations> operations, UUID entry, DialogPlace place,
                                      const DialogServices& services);
// What the dialogs' models are made over: the controller's faces, the main loop, the locale of their dates, the
// status-text table and the app's services.
struct RecordingDialogDeps {
    ui::HookSet hooks;  // before the hooks
    std::shared_ptr<RecordingsShown> shown;
    std::shared_ptr<RecordingOperations> operations;
    std::shared_ptr<RecordingDelivery> facts;  // the controller's clock, which times the retry-upload panel's checks
    Executor* main = nullptr;
    std::string locale = "en_US";
    const CopyTable* copy = nullptr;
    // "This computer · " and the signed-in account's name.
    ui::Hook<std::string()> accountLine{hooks, "accountLine"};
    // The clipboard, the copy confirmation, the save place and the dropped-file slot (`copy` is taken from
    // above).
    DialogServices services;
};

// Writes an export atomically with the permissions of a file the person makes; false when that fails.
Task<bool> writeExport(std::filesystem::path file, std::string text);

}  // namespace orvan
