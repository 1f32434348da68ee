/*
 * Holds one action's draft while a person edits it and carries out saving, reloading, resetting,
 * duplicating and deleting through the store. Setters and menu choices change the draft and notify
 * `changes`; `save` checks locally and then hands over to a task on the loop. The state is shared:
 * tasks own it and may finish after the editor is gone, while menu and dialog callbacks hold it
 * weakly. A task's result moves the navigation only while that still shows this editor's target. A
 * failure becomes `problem`, and after a revision conflict the person can go on with `saveMine` or
 * `reload`.
 */
#include "launcher/actions/ActionEditorModel.h"

#include <algorithm>

#include "base/Encoding.h"
#include "base/Text.h"
#include "base/UUID.h"
#include "base/async/Attempt.h"
#include "base/async/BlockingExecutor.h"
#include "base/async/Offload.h"
#include "base/async/RunLoop.h"
#include "base/async/Spawn.h"
#include "core/actions/ActionShortcut.h"
#include "core/service/OrvanAPIError.h"
#include "ui/keys/OrvanKeyMap.h"

namespace orvan {

// Tasks hold this by shared pointer, so whatever they need after a wait has to live here and not
// in the editor object.
struct ActionEditorModel::State {
    Services services;
    ActionPlace place;
    std::optional<AccountAction> action;
    ActionDraft draft;
    // The revision the draft is based on, sent as the expected one with a save; 0 for a new
    // action.
    std::int64_t revision = 0;
    // Made once per editor and sent with each of its saves, so a second try after a failure
    // carries the same key as the first.
    std::string key;
    std::optional<ActionProblem> problem;
    // The revision the service reported with the last conflict; `saveMine` sends it in place of
    // `revision`.
    std::optional<std::int64_t> conflictRevision;
    bool busy = false;
    // The target this editor was opened on: its late results move the navigation only while it still holds
    // this target.
    ActionEditTarget target;
    // Cleared by the destructor, since a running task can keep this state alive longer than the
    // editor.
    bool open = true;
    // The desktop's bindings as last read, for the recorder's keys.
    std::optional<std::vector<Shortcut>> desktopTable;
    Observable changes;
    // The recorder's own changes (a recording started, or stopped after a key or Escape) change the row too.
    Observable::Subscription recorderChanges;

    void changed() { changes.notify(); }

    // The navigation may have moved to another action while a request ran; without the comparison
    // a late result would close or replace the other editor.
    bool stillShown() const {
        return open && services.navigation != nullptr && services.navigation->editing() == target;
    }
    void navigate(std::optional<ActionEditTarget> next) {
        if (!stillShown()) return;
        services.navigation->setEditing(std::move(next));
    }
    // Tasks run on the loop passed in the services, or else on the main run loop.
    Executor& loop() const { return services.loop != nullptr ? *services.loop : RunLoop::main(); }
};

namespace {

using EditorState = ActionEditorModel::State;

// The decimal whole number of a detail text ("+17", "-3"); none for anything else or out of range.
std::optional<std::int64_t> wholeNumber(const std::optional<std::string>& text) {
    return text ? parseDecimalInteger(*text) : std::nullopt;
}

// Turns a failure into the problem shown. Service errors keep their code and details; everything
// else, whatever its type, is shown as a network problem.
void showError(EditorState& s, std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const OrvanAPIError& api) {
        s.problem = ActionProblem::fromCode(api.code(), [&api](std::string_view key) { return api.detail(key); });
        // A missing or unreadable "revision" detail leaves none here, and `saveMine` then falls
        // back to the editor's own revision. A detail of "17" gives 17.
        if (api.code() == "action_revision_conflict") s.conflictRevision = wholeNumber(api.detail("revision"));
    } catch (...) {
        s.problem = ActionProblem::fromCode("network", {});
    }
    s.changed();
}

Task<void> saveEdits(std::shared_ptr<EditorState> s, std::int64_t expectedRevision) {
    // The outcome is put into locals and handled after the try block, so that `busy` is cleared in
    // one place for all three endings.
    std::exception_ptr failure;
    std::optional<AccountActionsStore::SavedThenRefused> refused;
    try {  // a catch of its own: a save refused after it was stored hands back what was stored
        co_await s->services.store->save(s->action, s->place, s->draft, expectedRevision, s->key);
    } catch (const AccountActionsStore::SavedThenRefused& error) {
        refused = error;
    } catch (...) {
        failure = std::current_exception();
    }
    s->busy = false;
    if (refused) {
        // The service has stored the action although its preference was refused. Taking it over
        // makes the next save an edit at the right revision instead of a second create: a new
        // action stored as revision 1 is from now on edited with 1 expected. The draft keeps the
        // refused value for the person to change.
        s->action = refused->saved;
        s->revision = refused->saved.revision;
        showError(*s, refused->cause);
        co_return;
    }
    if (failure) {
        showError(*s, failure);
        co_return;
    }
    s->changed();
    // Comes last because clearing the target may end the editor; the task's own pointer still
    // keeps the state alive.
    s->navigate(std::nullopt);
}

}  // namespace

namespace {

Task<void> reloadTask(std::shared_ptr<EditorState> s) {
    const std::string id = s->action->id;
    const std::optional<AccountAction> fetched = (co_await attemptUnlessCancelled(s->services.store->fetch(id))).value;
    // The fetch failed, so there is nothing current to edit and the editor closes, if it is still
    // shown.
    if (!fetched) {
        s->navigate(std::nullopt);
        co_return;
    }
    // The editor may have ended during the fetch; its state is then left as it is.
    if (!s->open) co_return;
    s->action = *fetched;
    // The draft is rebuilt from the fetched action, so unsaved edits are dropped. Draft, revision
    // and conflict have to change together, or the next save would name a revision that the draft
    // is not based on.
    s->draft = ActionDraft::make(&*fetched, s->place);
    s->revision = fetched->revision;
    s->conflictRevision.reset();
    s->changed();
}

// Reset, duplicate and delete: the store's call, then the editor moves on: to the resulting action, or closed.
Task<void> finishTask(std::shared_ptr<EditorState> s, Task<std::optional<ActionEditTarget>> call) {
    Attempt<std::optional<ActionEditTarget>> finished = co_await attempt(std::move(call));
    // The value is an optional inside an optional. After this step a failed call and a call that
    // asks to close both read as "no target", so the failure has to be tested before the
    // navigation is touched.
    std::optional<ActionEditTarget> next = std::move(finished.value).value_or(std::nullopt);
    const std::exception_ptr failure = finished.failure;
    s->busy = false;
    if (failure) {
        showError(*s, failure);
        co_return;
    }
    s->changed();
    s->navigate(std::move(next));
}

Task<std::optional<ActionEditTarget>> movingTo(Task<AccountAction> call) {
    // The action returned by the store becomes the next target, which moves the editor on to it.
    co_return ActionEditTarget::editing(co_await std::move(call));
}

Task<std::optional<ActionEditTarget>> closingAfter(Task<void> call) {
    co_await std::move(call);
    // No target means that the editor closes.
    co_return std::nullopt;
}

std::string lowercaseUUID() { return UUID::random().lowercase(); }

}  // namespace

ActionEditorModel::ActionEditorModel(Services services, std::optional<AccountAction> action, ActionPlace place)
    : state_(std::make_shared<EditorState>()) {
    EditorState& s = *state_;
    s.services = std::move(services);
    s.place = place;
    s.action = std::move(action);
    // Built from the state's own copy of the action, which was moved in just before; a null
    // pointer gives the draft of a new action.
    s.draft = ActionDraft::make(s.action ? &*s.action : nullptr, place);
    s.revision = s.action ? s.action->revision : 0;
    // Without a key maker in the services, a random UUID is used.
    s.key = s.services.makeKey ? s.services.makeKey() : lowercaseUUID();
    // Must equal what the navigation holds for this editor, since `stillShown` compares the two.
    s.target = s.action ? ActionEditTarget::editing(*s.action) : ActionEditTarget::newAction(place);
    // The plain reference is enough because the state owns the subscription. A shared pointer here
    // would make the state keep itself alive.
    if (s.services.recorder != nullptr)
        s.recorderChanges = s.services.recorder->changes().observe([&s] { s.changed(); });
}

std::unique_ptr<ActionEditorModel> ActionEditorModel::forTarget(Services services, const ActionEditTarget& target) {
    if (const AccountAction* action = target.action()) {
        return std::make_unique<ActionEditorModel>(std::move(services), *action, action->place);
    }
    // A target for a new action may leave its place open; it then becomes a Mac action.
    return std::make_unique<ActionEditorModel>(std::move(services), std::nullopt,
                                               target.newTarget()->place.value_or(ActionPlace::mac));
}

ActionEditorModel::~ActionEditorModel() {
    // Tasks that still hold the state see at once that the editor is gone. The subscription ends
    // before the recorder is stopped, so that stop no longer notifies this editor's observers.
    state_->open = false;
    state_->recorderChanges.reset();
    // Only this editor's recording ends with it; another row's goes on.
    ActionKeyRecorder* recorder = state_->services.recorder;
    if (recorder != nullptr && recorder->recording() == kRecorderName) recorder->stop();
}

ActionPlace ActionEditorModel::place() const { return state_->place; }
const std::optional<AccountAction>& ActionEditorModel::action() const { return state_->action; }
const ActionDraft& ActionEditorModel::draft() const { return state_->draft; }
std::int64_t ActionEditorModel::revision() const { return state_->revision; }
const std::string& ActionEditorModel::key() const { return state_->key; }
const std::optional<ActionProblem>& ActionEditorModel::problem() const { return state_->problem; }
std::optional<std::int64_t> ActionEditorModel::conflictRevision() const { return state_->conflictRevision; }
bool ActionEditorModel::busy() const { return state_->busy; }
const Observable& ActionEditorModel::changes() const { return state_->changes; }

std::string ActionEditorModel::title() const {
    // A name of nothing but spaces counts as empty, and the stored name is then shown in its
    // place.
    const std::string name = text::trimWhitespace(state_->draft.name);
    if (!name.empty()) return name;
    if (state_->action) return state_->action->name;
    return "New action";
}

std::string ActionEditorModel::subtitle() const {
    std::string out(label(state_->place));
    if (state_->action) {
        const ActionWords::OwnerWords words = ActionWords::owner(*state_->action);
        out += " · " + words.tag;
        if (words.from) out += " " + *words.from;
    }
    return out;
}

std::optional<std::string> ActionEditorModel::ownerNotice() const {
    const auto& action = state_->action;
    // New actions and those the person may edit directly need no notice; for the others, saving
    // makes a copy.
    if (!action || action->canEdit) return std::nullopt;
    if (action->owner == ActionOwner::orvan) {
        return "“" + action->name +
               "” is Orvan’s. Saving makes your copy, from Orvan, which takes its place on all your devices; for "
               "everyone else it stays as it is.";
    }
    return "“" + action->name +
           "” is your team’s. Saving makes your copy, from your team, which takes its place on all your devices; "
           "for the team it stays as it is.";
}

bool ActionEditorModel::isTeamAdmin() const {
    // Without account information the person does not count as an admin.
    const std::optional<OrvanBackend::Me> me = state_->services.me ? state_->services.me() : std::nullopt;
    return me && me->role == "admin";
}

bool ActionEditorModel::canSave() const { return !state_->busy && state_->draft.ready(state_->place); }

// Reset is offered for copies of another action and delete for the rest, so the two are not shown
// together: this one needs `basedOn`, `showsDelete` needs it to be absent.
bool ActionEditorModel::showsReset() const { return state_->action && state_->action->basedOn; }

bool ActionEditorModel::showsDelete() const {
    return state_->action && !state_->action->basedOn && state_->action->canEdit;
}

std::vector<ActionPlace> ActionEditorModel::duplicatePlaces() const {
    std::vector<ActionPlace> places;
    if (!state_->action) return places;
    // All places but the editor's own; a new action has nothing stored to duplicate and gets an
    // empty list.
    for (ActionPlace p : ActionPlaces::allCases) {
        if (p != state_->place) places.push_back(p);
    }
    return places;
}

std::string ActionEditorModel::modelLabel() const {
    const auto& model = state_->draft.model;
    if (!model) return "Automatic";
    const auto models = state_->services.models ? state_->services.models() : std::vector<PlatformAccount::Model>{};
    // Searches the whole list without the filter of `modelChoices`, so a chosen model that is now
    // hidden keeps its name. An id not in the list is shown as it is.
    for (const PlatformAccount::Model& m : models) {
        if (m.id == *model) return m.displayName;
    }
    return *model;
}

std::vector<ActionEditorModel::Choice> ActionEditorModel::modelChoices() {
    // The menu may outlive the editor; a choice made after the state is gone then does nothing.
    std::weak_ptr<EditorState> weak = state_;
    auto choose = [weak](std::optional<std::string> model) {
        return [weak, model] {
            if (auto s = weak.lock()) {
                s->draft.model = model;
                s->changed();
            }
        };
    };
    std::vector<Choice> choices;
    const auto& current = state_->draft.model;
    choices.push_back({"Automatic", !current, choose(std::nullopt)});
    choices.push_back({"", false, {}});
    const auto models = state_->services.models ? state_->services.models() : std::vector<PlatformAccount::Model>{};
    // Whether the chosen model passed the filter below.
    bool listed = false;
    for (const PlatformAccount::Model& m : models) {
        if (m.kind != "chat" || !m.callable || m.hidden) continue;
        // Meeting actions take only models that can give structured output.
        if (state_->place == ActionPlace::meetings &&
            std::find(m.capabilities.begin(), m.capabilities.end(), "structured_output") == m.capabilities.end()) {
            continue;
        }
        listed = listed || (current && m.id == *current);
        choices.push_back({m.displayName, current && m.id == *current, choose(m.id)});
    }
    // The chosen model is known but was filtered out, for instance because it is now hidden. It is
    // added at the end with its mark, so that the menu still shows the current choice.
    if (current && !listed) {
        for (const PlatformAccount::Model& m : models) {
            if (m.id == *current) {
                choices.push_back({m.displayName, true, choose(m.id)});
                break;
            }
        }
    }
    return choices;
}

std::string ActionEditorModel::inputLabel() const {
    for (const ActionInputChoice& choice : inputs(state_->place)) {
        if (choice.value == state_->draft.input) return std::string(choice.label);
    }
    // A value without a label for this place is shown raw.
    return state_->draft.input;
}

std::vector<ActionEditorModel::Choice> ActionEditorModel::inputChoices() {
    std::vector<Choice> choices;
    std::weak_ptr<EditorState> weak = state_;
    for (const ActionInputChoice& choice : inputs(state_->place)) {
        // The callback keeps its own string of the value and sets it on the draft through a weak
        // pointer, as for the models.
        choices.push_back(
            {std::string(choice.label), choice.value == state_->draft.input, [weak, value = std::string(choice.value)] {
                 if (auto s = weak.lock()) {
                     s->draft.input = value;
                     s->changed();
                 }
             }});
    }
    return choices;
}

std::string ActionEditorModel::instructionsLabel() const {
    std::string text = "Instructions · up to 16,000 characters";
    // The placeholder is mentioned only for inputs that are text, such as a selection, and left
    // out for the others.
    if (ActionWords::textInputs().contains(state_->draft.input)) text += " · {{input}} is where the text goes";
    return text;
}

std::string ActionEditorModel::shortcutButtonText() const {
    ActionKeyRecorder* recorder = state_->services.recorder;
    // A running recording of this row comes before the stored shortcut; another row's recording
    // does not change this text.
    if (recorder != nullptr && recorder->recording() == kRecorderName) return "Type a key…";
    if (state_->draft.shortcut.empty()) return "None";
    return ActionShortcut::words(ActionShortcut::normalize(state_->draft.shortcut));
}

bool ActionEditorModel::problemOffersButtons() const {
    return state_->problem && (state_->problem->conflict || state_->problem->reload);
}

void ActionEditorModel::setName(const std::string& value) {
    // The cut counts visible characters and not bytes, so an accented letter or an emoji at the
    // limit is kept or dropped whole. The limit depends on the place.
    state_->draft.name = text::graphemePrefix(value, nameLimit(state_->place));
    state_->changed();
}

void ActionEditorModel::setDescription(const std::string& value) {
    state_->draft.description = text::graphemePrefix(value, ActionWords::descriptionLimit);
    state_->changed();
}

void ActionEditorModel::setInstructions(const std::string& value) {
    state_->draft.instructions = text::graphemePrefix(value, ActionWords::instructionsLimit);
    state_->changed();
}

void ActionEditorModel::setInput(const std::string& value) {
    state_->draft.input = value;
    state_->changed();
}

void ActionEditorModel::setShape(const std::string& value) {
    state_->draft.shape = value;
    state_->changed();
}

void ActionEditorModel::setModel(std::optional<std::string> model) {
    state_->draft.model = std::move(model);
    state_->changed();
}

void ActionEditorModel::setCode(const std::string& typed) {
    // Keeps the first two ASCII letters in lower case and skips everything else: "A1bC" becomes
    // "ab", since the digit is passed over and the loop ends at the second letter.
    std::string code;
    for (char c : typed) {
        const char lower = text::asciiLowercase(c);
        if (lower >= 'a' && lower <= 'z') code += lower;
        if (code.size() == 2) break;
    }
    state_->draft.code = code;
    state_->changed();
}

void ActionEditorModel::clearShortcut() {
    state_->draft.shortcut.clear();
    state_->changed();
}

void ActionEditorModel::setAutoRun(bool on) {
    state_->draft.autoRun = on;
    state_->changed();
}

void ActionEditorModel::setTeam(bool on) {
    // Only switching on needs an admin; switching off is open to everyone. A refused call leaves
    // the draft alone and notifies nobody.
    if (on && !isTeamAdmin()) return;
    state_->draft.team = on;
    state_->changed();
}

namespace {

// Reads the desktop's bindings off the main loop for the recording that starts now.
Task<void> readDesktopTable(std::shared_ptr<EditorState> s) {
    // A copy of the function goes to the worker, so the code that runs there does not touch the
    // state.
    std::function<std::optional<std::vector<Shortcut>>()> read = s->services.desktopBindings;
    Executor& work = s->services.work != nullptr ? *s->services.work : blockingExecutor();
    // The table is kept in the state for `shortcutKey`. A read that throws leaves none, and the
    // check against the desktop is then skipped.
    s->desktopTable = co_await offload(work, [read]() -> std::optional<std::vector<Shortcut>> {
        try {
            return read();
        } catch (const std::exception&) {
            return std::nullopt;  // unreadable, as on a desktop without a table
        }
    });
}

}  // namespace

void ActionEditorModel::pressShortcutButton() {
    ActionKeyRecorder* recorder = state_->services.recorder;
    if (recorder == nullptr) return;
    // The same button starts and stops: a press during this row's recording ends it without
    // changing the draft.
    if (recorder->recording() == kRecorderName) {
        recorder->stop();
    } else {
        // Read anew for each recording, since the desktop's bindings can change in between. It is
        // not awaited, so the recorder starts at once.
        if (state_->services.desktopBindings) spawn(state_->loop(), readDesktopTable(state_));
        std::weak_ptr<EditorState> weak = state_;
        recorder->start(std::string(kRecorderName),
                        [this, weak](const Shortcut& pressed) -> std::optional<std::string> {
                            if (weak.expired()) return std::nullopt;
                            return shortcutKey(pressed);
                        });
    }
    state_->changed();
}

// Answers the recorder with the reason why a key is refused, or with none once it has been put
// into the draft. The checks go from the key's form to clashes with other actions and the app,
// then to the desktop; the draft stays untouched until all have passed.
std::optional<std::string> ActionEditorModel::shortcutKey(const Shortcut& pressed) {
    const std::optional<std::string> text = OrvanKeyMap::keyText(pressed);
    if (!text) return std::string(kNeedsModifier);
    const std::optional<std::string> normal = ActionShortcut::normalize(*text);
    if (!normal) return std::string(kNeedsModifier);
    const auto appKeys = state_->services.appKeys ? state_->services.appKeys() : std::map<std::string, std::string>{};
    // Tells the conflict check which action is being edited; a new action has no id to name.
    const std::optional<std::string> editing = state_->action ? std::optional(state_->action->id) : std::nullopt;
    if (auto clash = ActionShortcut::conflict(normal, editing, state_->services.store->actions(), appKeys)) {
        return clash;
    }
    // Compares the key as pressed, not its normal text, because the desktop's table holds
    // `Shortcut` values.
    if (const auto& table = state_->desktopTable;
        table && std::find(table->begin(), table->end(), pressed) != table->end()) {
        return std::string(kDesktopTaken);
    }
    state_->draft.shortcut = *normal;
    state_->changed();
    return std::nullopt;
}

void ActionEditorModel::save() {
    EditorState& s = *state_;
    // The message of an earlier try goes away before the new one begins.
    s.problem.reset();
    if (s.place == ActionPlace::mac) {
        // The key was checked when it was recorded, but the store's list may have changed since
        // then.
        const std::optional<std::string> shortcut = ActionShortcut::normalize(s.draft.shortcut);
        // An unchanged shortcut is not checked, so it cannot block the saving of other edits: with
        // "cmd+j" both stored and in the draft, the check is skipped. For a new action, having a
        // shortcut at all counts as a change.
        const bool differs = s.action ? shortcut != s.action->shortcut : shortcut.has_value();
        if (differs) {
            const auto appKeys = s.services.appKeys ? s.services.appKeys() : std::map<std::string, std::string>{};
            const std::optional<std::string> editing = s.action ? std::optional(s.action->id) : std::nullopt;
            if (auto clash = ActionShortcut::conflict(shortcut, editing, s.services.store->actions(), appKeys)) {
                // Both flags are false, so the problem comes without the buttons for a revision
                // conflict; the person has to pick another key.
                s.problem = ActionProblem{*clash, false, false};
                s.changed();
                return;
            }
        }
    }
    if (s.action) {
        const AccountAction* original = &*s.action;
        // Fields and preferences are compared separately because the store saves them in separate
        // steps. With neither changed, the editor closes without a request.
        if (s.draft.fieldChanges(original, s.place).empty() && s.draft.preferenceChanges(original, s.place).empty()) {
            s.changed();
            close();
            return;
        }
    }
    // Set before the task starts, so that `canSave` is already false when the observers are told.
    s.busy = true;
    s.changed();
    spawn(s.loop(), saveEdits(state_, s.revision));
}

void ActionEditorModel::saveMine() {
    // Saves the draft over the newer version by naming that version's revision: opened at 3 with a
    // conflict reporting 5, it sends 5 as expected. If the action changed yet again, the service
    // can refuse once more. The local checks of `save` are not repeated.
    const std::int64_t revision = state_->conflictRevision.value_or(state_->revision);
    EditorState& s = *state_;
    s.problem.reset();
    s.busy = true;
    s.changed();
    spawn(s.loop(), saveEdits(state_, revision));
}

void ActionEditorModel::reload() {
    state_->problem.reset();
    state_->changed();
    // A new action has nothing to fetch; the call then just clears the problem.
    if (!state_->action) return;
    spawn(state_->loop(), reloadTask(state_));
}

void ActionEditorModel::resetToOriginal() {
    if (!state_->action) return;
    state_->problem.reset();
    state_->busy = true;
    state_->changed();
    // The store takes the action by value, so the running call does not depend on what happens to
    // the editor's copy.
    spawn(state_->loop(), finishTask(state_, movingTo(state_->services.store->resetAction(*state_->action))));
}

void ActionEditorModel::duplicate(ActionPlace to) {
    if (!state_->action) return;
    state_->problem.reset();
    state_->busy = true;
    state_->changed();
    // Derived from the editor's key, so that a repeated try for the same place sends the same key,
    // while another place or a save sends a different one. With "key-1" it starts with
    // "key-1:duplicate:" and ends with the place.
    const std::string key = state_->key + ":duplicate:" + std::string(toString(to));
    spawn(state_->loop(), finishTask(state_, movingTo(state_->services.store->duplicate(*state_->action, to, key))));
}

void ActionEditorModel::confirmDelete() {
    // Without a way to ask, nothing is deleted. The removal itself starts only in the callback,
    // once the person has agreed.
    if (!state_->action || !state_->services.confirmDelete) return;
    std::string informative = "The action itself is removed at once, on every device.";
    if (state_->place == ActionPlace::meetings)
        informative = "Results it already made stay with their recordings. " + informative;
    std::weak_ptr<EditorState> weak = state_;
    state_->services.confirmDelete("Delete “" + state_->action->name + "”?", informative, [weak] {
        auto s = weak.lock();
        // The question may stay open for a while, so the editor and its action are looked up again
        // when the answer comes.
        if (!s || !s->action) return;
        s->busy = true;
        s->changed();
        spawn(s->loop(), finishTask(s, closingAfter(s->services.store->remove(*s->action))));
    });
}

void ActionEditorModel::close() {
    // Acts at once on whatever the navigation shows, without the target check that late results go
    // through.
    if (state_->services.navigation != nullptr) state_->services.navigation->setEditing(std::nullopt);
}

void ActionEditorModel::show(std::exception_ptr error) { showError(*state_, std::move(error)); }

std::map<std::string, std::string> actionEditorAppKeys(const std::map<std::string, std::string>& overrides) {
    // Maps each taken key in its normal form to the name shown when an action's shortcut clashes
    // with it.
    std::map<std::string, std::string> keys;
    for (OrvanKeyMap::Command command : OrvanKeyMap::allCommands()) {
        const std::string raw(OrvanKeyMap::rawValue(command));
        auto it = overrides.find(raw);
        // An override replaces the default entirely. If its text has no normal form, the command
        // gets no entry, and its default key counts as free.
        const std::string text =
            it != overrides.end() ? it->second : std::string(OrvanKeyMap::defaultShortcut(command));
        if (auto normal = ActionShortcut::normalize(text)) keys[*normal] = std::string(OrvanKeyMap::title(command));
    }
    for (const std::string& text : OrvanKeyMap::launcherKeys()) {
        // `emplace` keeps an entry that is already there, so a key used by both a command and the
        // launcher carries the command's title.
        if (auto normal = ActionShortcut::normalize(text)) keys.emplace(*normal, "the launcher");
    }
    return keys;
}

}  // namespace orvan
