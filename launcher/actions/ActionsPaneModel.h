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
#include "core/actions/ActionsNavigation.h"
#include "ui/design/KeyedRows.h"

namespace orvan {

// The words of the Actions pane.
namespace ActionsPaneTexts {
inline constexpr std::string_view newAction = "New action";
inline constexpr std::string_view edit = "Edit";
inline constexpr std::string_view tryAgain = "Try again";
inline constexpr std::string_view staleBanner = "Actions couldn’t be read again: this is the last list.";
inline constexpr std::string_view loadFailed = "Actions couldn’t load.";
inline constexpr std::string_view checkConnection = "Check your connection.";
inline constexpr std::string_view loading = "Reading the actions…";
inline constexpr std::string_view emptySubtitle =
    "Write a new one: it runs where you choose, and shows on all your devices.";
inline constexpr std::string_view translateTitle = "Translate images to";
inline constexpr std::string_view translateSubtitle = "Used by the image actions that translate · this computer";
inline constexpr std::string_view closingNote =
    "Your switch is yours, on every device. Saving an Orvan action, or your team’s, makes your copy, with "
    "“Reset to the original”. A team’s actions are changed by its admins.";
inline constexpr std::string_view pickerTitle = "Where does it run?";
inline constexpr std::string_view pickerNote = "One action runs in one place; Duplicate to… copies it to another.";
inline constexpr std::string_view cancel = "Cancel";
// "Edit <name>": what a row's Edit button is called for assistive technology.
inline std::string editLabel(std::string_view name) { return std::string(edit) + " " + std::string(name); }
}  // namespace ActionsPaneTexts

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
    // The list's rows, keyed by action id (none unless the content is rows), published on every change of the
    // store or the navigation before the other observers hear of it; row observers read `rows().lastDiff()`.
    const ui::KeyedRows<Row>& rows() const { return rows_; }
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

    const Observable& changes() const { return changes_; }

    // The English name of a language code; the code itself when there is none.
    static std::string languageName(const std::string& code);
    static std::string_view placeSymbol(ActionPlace place);
    static std::string_view automaticPurpose(ActionPlace place);

private:
    Executor& loop() const;
    // The rows as the store and the navigation give them now.
    std::vector<Row> listRows() const;
    // Publishes the rows, then tells every observer.
    void publish();

    Services services_;
    ui::KeyedRows<Row> rows_{[](const Row& row) { return row.action.id; }};
    Observable changes_;
    Observable::Subscription storeSubscription_;
    Observable::Subscription navigationSubscription_;
    struct Tasks;
    std::unique_ptr<Tasks> tasks_;
};

}  // namespace orvan
