#pragma once

// This computer's recordings as the library reaches them: the recordings controller's list, its capture and
// its server library, with its deletions. Main thread only.

#include <memory>
#include <optional>
#include <vector>

#include "base/Observable.h"
#include "base/async/TaskScope.h"
#include "windows/library/LibraryNeighbours.h"

namespace orvan {

class RecordingsModel;
class RunLoop;

class LibraryRecordingsOfController final : public LibraryRecordings {
public:
    // `controller` outlives this; a deletion here runs on `loop`.
    LibraryRecordingsOfController(RecordingsModel& controller, RunLoop& loop);
    ~LibraryRecordingsOfController() override;
    // Its work ends (the app winds down); what is asked of it later starts cancelled.
    void windDown();

    std::vector<LocalRecording> recordings() const override;
    std::optional<UUID> activeID() const override;
    std::optional<std::vector<ServerRecordingFacts>> serverLibrary() const override;
    Task<bool> deleteFromAccount(LocalRecording recording) override;
    // Answers at once; the store's own work runs on after it.
    bool deleteRecording(UUID localID) override;
    void markDeletedOnServer(UUID serverID, bool deleted) override;
    void removalStarted(UUID serverID) override;
    void removalEnded(UUID serverID, bool deleted) override;
    void renamedOnAccount(UUID serverID, std::string title) override;
    const Observable& changes() const override { return changes_; }

private:
    // What the library reads of the controller: it is told only when this changed, not at each update of a
    // manifest (a capture's parts, twice a second) that leaves it as it was.
    struct Read {
        std::vector<LocalRecording> recordings;
        std::optional<UUID> active;
        std::optional<std::vector<ServerRecordingFacts>> server;
        bool operator==(const Read&) const = default;
    };
    Read read() const;

    std::shared_ptr<RecordingsModel> controller_;
    ObservableValue<Read> told_;  // its observers hear only a change
    Observable changes_;
    std::vector<Observable::Subscription> following_;
    TaskScope tasks_;  // last
};

}  // namespace orvan
