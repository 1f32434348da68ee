#pragma once

// The delete dialog's state and rules: the mode (recording now, delete for good, plain delete), the texts,
// the impact summary loaded from the account backend, and the actions of its three buttons. No Qt here.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/Observable.h"
#include "base/Time.h"
#include "base/async/TaskScope.h"
#include "ui/qt/Hook.h"
#include "windows/scene/LibraryRecords.h"

namespace orvan {

class LibraryModel;

// What a deletion takes with it.
struct DeleteInventory {
    struct Row {
        std::string icon;  // a system symbol name
        std::string title;
        std::string detail;
        bool operator==(const Row&) const = default;
    };
    std::vector<Row> rows;
    std::optional<TimePoint> restorableUntil;
    bool runningAnswer = false;
    bool operator==(const DeleteInventory&) const = default;
};

// "api/v1/<chats|canvases|recordings>/<id>/deletion-impact"; throws for an id that cannot be one path segment.
std::string deletionImpactPath(const LibraryItem& item);
// The inventory of the impact reply of the item's kind; throws JsonError for a reply of the wrong shape.
DeleteInventory deletionInventory(const LibraryItem& item, const nlohmann::json& reply,
                                  const std::optional<std::string>& deviceID, TimePoint now);

class DeleteDialogModel {
public:
    struct Actions {
        ui::HookSet hooks;                                     // before the hooks
        ui::Hook<void()> dismiss{hooks, "dismiss"};            // closes the dialog
        ui::Hook<void()> openRecorder{hooks, "openRecorder"};  // the window's recorder page
    };

    DeleteDialogModel(DeleteRequest request, LibraryModel& library, Actions actions, std::string locale);
    ~DeleteDialogModel();
    DeleteDialogModel(const DeleteDialogModel&) = delete;
    DeleteDialogModel& operator=(const DeleteDialogModel&) = delete;

    // Starts the impact load (once, when the dialog is shown); it ends with the model.
    void start();
    const Actions& actions() const { return actions_; }

    const DeleteRequest& request() const { return request_; }
    const std::optional<DeleteInventory>& inventory() const { return inventory_; }
    bool working() const { return working_; }

    bool recordingNow() const;
    bool chatDeletesAtOnce() const;
    std::string icon() const;
    std::string title() const;
    std::string explanation() const;
    std::string confirmLabel() const;
    bool showsArchiveInstead() const;
    // The rows under "Goes with it", when the box shows.
    std::optional<std::vector<DeleteInventory::Row>> summary() const;
    // "Deleted for good on <date>.", when it shows.
    std::optional<std::string> deadline() const;

    void archiveInstead();
    void confirm();

    const Observable& changes() const { return changes_; }

private:
    Task<void> load();

    DeleteRequest request_;
    LibraryModel& library_;
    Actions actions_;
    std::string locale_;
    std::optional<DeleteInventory> inventory_;
    bool working_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    Observable changes_;
    std::unique_ptr<TaskScope> tasks_;
};

}  // namespace orvan
