#pragma once

// Sets a recording's actions model's published values directly, for tests, snapshots and benchmarks that need a
// state only the service would make (a listing, a saved result, a run streaming, a failure's text). Each write
// tells the observers as the model's own do: only of a change. The app changes the model through its operations
// only.

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "recordings/detail/RecordingActionsModel.h"

namespace orvan::testing {

class RecordingActionsModelStage {
public:
    explicit RecordingActionsModelStage(RecordingActionsModel& model) : model_(model) {}

    RecordingActionsModelStage& templates(std::vector<AssistantTemplate> templates) {
        model_.templates_.set(std::move(templates));
        return *this;
    }
    RecordingActionsModelStage& sources(std::map<UUID, std::string> sources) {
        model_.sources_.set(std::move(sources));
        return *this;
    }
    RecordingActionsModelStage& results(std::vector<AssistantResult> results) {
        model_.results_.set(std::move(results));
        return *this;
    }
    RecordingActionsModelStage& run(std::optional<AssistantRun> run) {
        model_.run_.set(std::move(run));
        return *this;
    }
    RecordingActionsModelStage& running(std::optional<UUID> templateID) {
        model_.running_.set(std::move(templateID));
        return *this;
    }
    RecordingActionsModelStage& error(std::optional<std::string> text) {
        model_.error_.set(std::move(text));
        return *this;
    }

private:
    RecordingActionsModel& model_;
};

}  // namespace orvan::testing
