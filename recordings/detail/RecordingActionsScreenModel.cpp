/*
 * Turns the values published by the actions model into the head, the rows and the pane of the
 * actions tab. Each change of a value, of the selection or of the server id ends in refresh(),
 * which builds all three parts anew from the current state. User actions go the other way, as
 * tasks started on the model, and their effects come back through the observers.
 */
#include "recordings/detail/RecordingActionsScreenModel.h"

#include "recordings/detail/DetailModels.h"
#include "recordings/detail/DetailTexts.h"
#include "recordings/detail/RecordingActionsModel.h"

namespace orvan {

RecordingActionsScreenModel::RecordingActionsScreenModel(std::shared_ptr<RecordingActionsModel> actions,
                                                         std::string locale,
                                                         std::function<std::optional<std::string>()> frontAppName,
                                                         std::optional<UUID> serverID)
    : actions_(std::move(actions)),
      locale_(std::move(locale)),
      frontAppName_(std::move(frontAppName)),
      serverID_(serverID) {
    // The observers hold this, so the object must stay at its address while watch_ keeps them. The
    // refresh() at the end gives the parts their first state.
    const auto follow = [this] { refresh(); };
    watch_.push_back(actions_->templates().observe(follow));
    watch_.push_back(actions_->sources().observe(follow));
    watch_.push_back(actions_->results().observe(follow));
    watch_.push_back(actions_->run().observe(follow));
    watch_.push_back(actions_->running().observe(follow));
    watch_.push_back(actions_->error().observe(follow));
    refresh();
}

void RecordingActionsScreenModel::setServerID(std::optional<UUID> serverID) {
    if (serverID_ == serverID) return;
    serverID_ = serverID;
    refresh();
}

void RecordingActionsScreenModel::select(const UUID& templateID) {
    // Kept as given, even if it isn't listed; each refresh resolves it against the current
    // templates.
    selected_ = templateID;
    refresh();
}

void RecordingActionsScreenModel::run(const UUID& templateID) {
    for (const AssistantTemplate& t : actions_->templates().get())
        if (t.id == templateID) {
            actions_->runLater(t);
            return;
        }
}

void RecordingActionsScreenModel::runShown() {
    if (const AssistantTemplate* t = shownTemplate()) actions_->runLater(*t);
}

void RecordingActionsScreenModel::reload() { actions_->reloadLater(); }

// The pointer is taken from the published list and is good only until that list is replaced, so
// callers use it at once. Null means there is nothing to show.
const AssistantTemplate* RecordingActionsScreenModel::shownTemplate() const {
    return currentTemplate(actions_->templates().get(), selected_, actions_->results().get());
}

void RecordingActionsScreenModel::refresh() {
    const std::vector<AssistantTemplate>& templates = actions_->templates().get();
    const std::optional<UUID>& running = actions_->running().get();
    // One running template turns off Run for all of them, and so does a missing server id.
    const bool canRun = !running && serverID_.has_value();
    const AssistantTemplate* shown = shownTemplate();

    head_.set({actionsCount(templates.size()), !serverID_});

    std::vector<ActionListRow> rows;
    rows.reserve(templates.size());
    for (const AssistantTemplate& t : templates) {
        const AssistantResult* result = actions_->result(t);
        const bool runningThis = running == t.id;
        rows.push_back({.id = t.id,
                        .name = t.name,
                        .status = actionStatusLine(runningThis, result, actions_->isTeam(t), locale_),
                        .offersRun = result == nullptr,
                        .runEnabled = canRun,
                        .current = shown && shown->id == t.id});
    }
    rows_.set(std::move(rows));

    ActionPane pane;
    pane.shown = shown != nullptr;
    if (!shown) {
        // With no template to show, a failure takes the place of the "no actions" text; otherwise
        // it goes to pane.error.
        pane.emptyText = actions_->error().get().value_or(DetailTexts::noActions);
        pane_.set(std::move(pane));
        return;
    }
    const AssistantResult* result = actions_->result(*shown);
    const bool runningThis = running == shown->id;
    pane.title = shown->name;
    pane.subtitle = actionSubtitle(*shown);
    pane.headerRun = !result && !runningThis;
    pane.headerRunEnabled = canRun;
    if (runningThis) {
        const std::optional<AssistantRun>& run = actions_->run().get();
        // An empty partial counts as no words yet: markdown stays unset, and the running line
        // below stays on until the first text.
        if (run && run->partial && !run->partial->empty()) pane.markdown = *run->partial;
    } else if (result) {
        pane.markdown = resultText(result);
    }
    pane.runningLine = runningThis && !pane.markdown;
    pane.notRunLine = !runningThis && !result;
    pane.error = actions_->error().get();
    // The app's name is read here and nowhere else, so a change of the front app shows with the
    // next refresh. No function and no name both end as an empty string.
    if (result && !runningThis) {
        const std::optional<std::string> app = frontAppName_ ? frontAppName_() : std::nullopt;
        pane.footer = ActionResultFooterState{resultText(result), DetailTexts::insertInto(app.value_or("")),
                                              !running.has_value()};
    }
    pane_.set(std::move(pane));
}

}  // namespace orvan
