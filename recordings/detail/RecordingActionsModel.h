#pragma once

// The actions of one recording's page: the account's action templates with the results already saved for the
// recording, starting a run of a template on the recording, following that run through the service's event
// stream until it ends, and one user text for every failure. Runs and results live on the service; the model
// keeps nothing on disk and holds at most one unconfirmed start in memory, so that trying the same start again
// sends the same operation id.
//
// Main loop only. Made by create(); its tasks hold the model and live in its task scope, which close()
// cancels (the page calls it when it goes). The followers reload() starts are tasks of that scope too.

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/Observable.h"
#include "base/UUID.h"
#include "base/async/Executor.h"
#include "base/async/Task.h"
#include "base/async/TaskScope.h"
#include "recordings/assistant/AssistantTemplateRecords.h"
#include "recordings/service/ServiceClient.h"

namespace orvan {

namespace testing {
class RecordingActionsModelStage;
}  // namespace testing

class RecordingActionsModel : public std::enable_shared_from_this<RecordingActionsModel> {
public:
    // One entry of the template listing: the template's own keys at the top level, beside "source" and
    // "enabled". One entry that does not decode fails the whole listing.
    struct Listed {
        AssistantTemplate templ;
        std::optional<std::string> source;
        std::optional<bool> enabled;
    };

    // The listing's page size: a full page asks for the next one after its last id.
    static constexpr std::size_t kPageSize = 200;

    static constexpr const char* kLoadFailed = "Actions couldn't be loaded. Check your connection and try again.";
    static constexpr const char* kNotReady = "Actions run once the transcript is ready.";
    static constexpr const char* kMayNotHaveStarted =
        "The action may not have started. Try again: the same request is sent, never a second one.";

    static std::shared_ptr<RecordingActionsModel> create(Executor& main);
    ~RecordingActionsModel();
    RecordingActionsModel(const RecordingActionsModel&) = delete;
    RecordingActionsModel& operator=(const RecordingActionsModel&) = delete;

    // ---- Published (written by the operations only) ----
    // The templates shown for the recording, the source of each ("team", "personal"…) and the saved results.
    const ObservableValue<std::vector<AssistantTemplate>>& templates() const { return templates_; }
    const ObservableValue<std::map<UUID, std::string>>& sources() const { return sources_; }
    const ObservableValue<std::vector<AssistantResult>>& results() const { return results_; }
    // The run followed now (its words so far), and the template that runs until its run ends.
    const ObservableValue<std::optional<AssistantRun>>& run() const { return run_; }
    const ObservableValue<std::optional<UUID>>& running() const { return running_; }
    // The one user text of the last failure; none after a load or start that worked.
    const ObservableValue<std::optional<std::string>>& error() const { return error_; }

    // ---- Operations ----
    Task<void> load(UUID recordingID, ServiceClient service, std::optional<std::string> token);
    Task<void> reload();
    Task<void> follow();
    Task<void> runTemplate(AssistantTemplate templ);
    // The same operations started as tasks of the model's scope (what buttons and notices call).
    void reloadLater();
    void runLater(AssistantTemplate templ);
    // Cancels every task of the model; nothing starts afterwards.
    void close();

    bool isTeam(const AssistantTemplate& templ) const;
    const AssistantResult* result(const AssistantTemplate& templ) const;
    // The unconfirmed start: its template and operation id.
    const std::optional<std::pair<UUID, UUID>>& pendingStart() const { return pending_; }

    static std::vector<AssistantTemplate> shownTemplates(
        const std::vector<std::pair<AssistantTemplate, std::optional<bool>>>& listing,
        const std::set<UUID>& resultTemplateIDs);
    static std::optional<std::string> failureMessage(const std::optional<std::string>& code,
                                                     const AssistantTemplate* templ);

private:
    friend class testing::RecordingActionsModelStage;
    explicit RecordingActionsModel(Executor& main);

    static Task<void> reloadOn(std::shared_ptr<RecordingActionsModel> self, bool keepError);
    static Task<void> followOn(std::shared_ptr<RecordingActionsModel> self);
    static Task<void> runOn(std::shared_ptr<RecordingActionsModel> self, AssistantTemplate templ);
    static Task<void> endOfRun(std::shared_ptr<RecordingActionsModel> self);
    // Following stopped before the run's end: nothing of this model follows the run any more.
    void stoppedEarly();

    ObservableValue<std::vector<AssistantTemplate>> templates_;
    ObservableValue<std::map<UUID, std::string>> sources_;
    ObservableValue<std::vector<AssistantResult>> results_;
    ObservableValue<std::optional<AssistantRun>> run_;
    ObservableValue<std::optional<UUID>> running_;
    ObservableValue<std::optional<std::string>> error_;
    std::optional<ServiceClient> service_;
    std::optional<std::string> token_;
    std::optional<UUID> recordingID_;
    std::optional<std::pair<UUID, UUID>> pending_;  // template, operation
    bool closed_ = false;
    TaskScope tasks_;  // last
};

void from_json(const nlohmann::json& json, RecordingActionsModel::Listed& listed);

}  // namespace orvan
