#pragma once

// The Actions pane of the settings: the account's actions by place, each with its switch and an Edit
// button, a place filter, "New action" (asking where it runs when no place is filtered), and the one local
// setting of the area, the language the Mac's image actions translate into. The list and its loading state
// are the store's, what is edited and filtered the navigation's. Main thread only.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Observable.h"
#include "launcher/actions/AccountActionsStore.h"
#include "launcher/actions/ActionsNavigation.h"

namespace orvan {

class Executor;
class UserDefaults;

class ActionsPaneModel {
public:
    struct Services {
        AccountActionsStore* store = nullptr;
        ActionsNavigation* navigation = nullptr;
        std::shared_ptr<UserDefaults> defaults;
        // The display name of the account's automatic model for a purpose ("actions", "quick_actions", "chat").
        std::function<std::optional<std::string>(const std::string& purpose)> automaticModel;
        // Model id → display name (the first of an id wins).
        std::function<std::map<std::string, std::string>()> modelNames;
        // Reloads the account's access (plan, team, role); awaited after the list's reload.
        std::function<Task<void>()> refreshAccess;
        Executor* loop = nullptr;  // default RunLoop::main()
    };

    enum class Screen { list, placePicker, editor };
    enum class Content { error, loading, empty, rows };

    struct Row {
        AccountAction action;
        std::string line;
        bool showPlace = false;
        bool first = false;
        bool operator==(const Row&) const = default;
    };

    struct Language {
        std::string code;
        std::string name;
        bool checked = false;
    };

    static constexpr std::string_view kDefaultsKey = "orvan.actions.translateImagesTo";
    static constexpr std::string_view kStaleBanner = "Actions couldn’t be read again: this is the last list.";
    static constexpr std::string_view kEmptySubtitle =
        "Write a new one: it runs where you choose, and shows on all your devices.";
    static constexpr std::string_view kClosingNote =
        "Your switch is yours, on every device. Saving an Orvan action, or your team’s, makes your copy, with "
        "“Reset to the original”. A team’s actions are changed by its admins.";
    static constexpr std::string_view kPickerNote = "One action runs in one place; Duplicate to… copies it to another.";

    explicit ActionsPaneModel(Services services);
    ~ActionsPaneModel();
    ActionsPaneModel(const ActionsPaneModel&) = delete;
    ActionsPaneModel& operator=(const ActionsPaneModel&) = delete;

    Screen screen() const;
    // What the navigation edits now (the editor's target), if anything.
    std::optional<ActionEditTarget> navigationTarget() const { return services_.navigation->editing(); }
    // The pills: ("all" | place id, title), and the chosen id.
    std::vector<std::pair<std::string, std::string>> pills() const;
    std::string selectedPill() const;
    void choosePill(const std::string& id);

    bool showsStaleBanner() const;
    Content content() const;
    std::string emptyTitle() const;
    std::vector<Row> rows() const;
    bool showsTranslateRow() const;
    std::string translateLabel() const;
    std::vector<Language> languages() const;
    void chooseLanguage(const std::string& code);
    std::optional<std::string> problemNote() const;

    // Operations.
    void startNew();
    void edit(const AccountAction& action);
    void reload();
    void setEnabled(const AccountAction& action, bool enabled);
    void choosePlace(ActionPlace place);
    void closePicker();
    // The list screen was shown: reload, then refresh the account's access; ended when it goes.
    void appeared();
    void disappeared();

    Observable& changes() { return changes_; }

    // The English name of a language code; the code itself when there is none.
    static std::string languageName(const std::string& code);
    static std::string_view placeSymbol(ActionPlace place);
    static std::string_view automaticPurpose(ActionPlace place);

private:
    Executor& loop() const;

    Services services_;
    Observable changes_;
    Observable::Subscription storeSubscription_;
    Observable::Subscription navigationSubscription_;
    struct Tasks;
    std::unique_ptr<Tasks> tasks_;
};

}  // namespace orvan
