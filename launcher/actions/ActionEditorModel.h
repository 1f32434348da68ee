#pragma once

// The action editor: a person writes a new account action or changes, copies, resets, duplicates or deletes
// one. It works on an ActionDraft of the action it was opened on and writes through the account actions
// store; it ends by changing the navigation's edit target. The rows' rules (limits, model and input choices,
// the two-letter code, the shortcut and its recorder) live here too; the view only renders and forwards.
// Main thread only.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Observable.h"
#include "core/actions/ActionDraft.h"
#include "core/actions/ActionProblem.h"
#include "core/platform/PlatformAccount.h"
#include "core/service/AccountSettings.h"
#include "launcher/actions/AccountActionsStore.h"
#include "core/actions/ActionsNavigation.h"
#include "os/hotkeys/Shortcut.h"

namespace orvan {

class Executor;

// The app's shared recorder of one key combination, as the shortcut row uses it.
class ActionKeyRecorder {
public:
    using Handler = std::function<std::optional<std::string>(const Shortcut&)>;
    virtual ~ActionKeyRecorder() = default;
    virtual std::optional<std::string> recording() const = 0;
    virtual void start(std::string name, Handler handler) = 0;
    virtual void stop() = 0;
    virtual const Observable& changes() const = 0;
};

class ActionEditorModel {
public:
    struct Services {
        AccountActionsStore* store = nullptr;
        ActionsNavigation* navigation = nullptr;
        ActionKeyRecorder* recorder = nullptr;  // may be null: no recording
        std::function<std::optional<OrvanBackend::Me>()> me;
        std::function<std::vector<PlatformAccount::Model>()> models;
        // The app's own keys: normal form → what uses it.
        std::function<std::map<std::string, std::string>()> appKeys;
        // The desktop's own enabled bindings (such a key never reaches the launcher); none when unreadable.
        // Reading them may block (it can run a program): the editor reads them on `work` when a recording
        // starts, and judges keys against the last table read.
        std::function<std::optional<std::vector<Shortcut>>()> desktopBindings;
        Executor* work = nullptr;  // blocking work; default blockingExecutor()
        // Asks the delete question (message, informative text); `confirmed` runs only for "Delete".
        std::function<void(std::string message, std::string informative, std::function<void()> confirmed)>
            confirmDelete;
        Executor* loop = nullptr;  // default RunLoop::main()
        // A new idempotency key (default: a lowercase random UUID).
        std::function<std::string()> makeKey;
    };

    struct Choice {
        std::string title;
        bool checked = false;
        std::function<void()> choose;  // empty: a separator
    };

    static constexpr std::string_view kRecorderName = "action";
    static constexpr std::string_view kNeedsModifier = "A shortcut needs Ctrl or Super.";
    static constexpr std::string_view kDesktopTaken = "The desktop keeps that shortcut for itself: choose another.";

    ActionEditorModel(Services services, std::optional<AccountAction> action, ActionPlace place);
    // The editor of a navigation target: an existing action in its place, or a new action in the target's
    // place (Mac when it names none: the place picker comes first then).
    static std::unique_ptr<ActionEditorModel> forTarget(Services services, const ActionEditTarget& target);
    ~ActionEditorModel();
    ActionEditorModel(const ActionEditorModel&) = delete;
    ActionEditorModel& operator=(const ActionEditorModel&) = delete;

    ActionPlace place() const;
    const std::optional<AccountAction>& action() const;
    const ActionDraft& draft() const;
    std::int64_t revision() const;
    const std::string& key() const;
    const std::optional<ActionProblem>& problem() const;
    std::optional<std::int64_t> conflictRevision() const;
    bool busy() const;
    const Observable& changes() const;

    // ---- what it shows ----
    std::string title() const;
    std::string subtitle() const;
    std::optional<std::string> ownerNotice() const;
    bool isTeamAdmin() const;
    bool canSave() const;
    bool showsInput() const { return place() != ActionPlace::meetings; }
    bool showsCodeAndShortcut() const { return place() == ActionPlace::mac; }
    bool showsAutoRun() const { return place() == ActionPlace::meetings; }
    bool showsReset() const;
    bool showsDelete() const;
    std::vector<ActionPlace> duplicatePlaces() const;
    std::string modelLabel() const;
    std::vector<Choice> modelChoices();
    std::string inputLabel() const;
    std::vector<Choice> inputChoices();
    std::string instructionsLabel() const;
    std::string shortcutButtonText() const;
    // The banner's tone: amber when it offers buttons, red otherwise.
    bool problemOffersButtons() const;

    // ---- the rows ----
    void setName(const std::string& text);
    void setDescription(const std::string& text);
    void setInstructions(const std::string& text);
    void setInput(const std::string& value);
    void setShape(const std::string& value);
    void setModel(std::optional<std::string> model);
    void setCode(const std::string& typed);
    void clearShortcut();
    void setAutoRun(bool on);
    void setTeam(bool on);
    // Starts recording the shortcut, or stops a recording of this row.
    void pressShortcutButton();
    // The recorder's judgement of one key: a refusal text, or none after storing the shortcut.
    std::optional<std::string> shortcutKey(const Shortcut& pressed);

    // ---- operations ----
    void save();      // at `revision`
    void saveMine();  // at the conflict's revision, else `revision`
    void reload();
    void resetToOriginal();
    void duplicate(ActionPlace to);
    void confirmDelete();
    void close();
    // Turns an error into the banner's problem.
    void show(std::exception_ptr error);

    struct State;

private:
    std::shared_ptr<State> state_;
};

// The app's keys as the editor checks them: the in-window commands (their keys: the person's override, else
// the default), then the launcher's own keys titled "the launcher".
std::map<std::string, std::string> actionEditorAppKeys(const std::map<std::string, std::string>& overrides);

}  // namespace orvan
