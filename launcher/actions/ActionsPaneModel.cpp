/*
 * Turns the store's list and the navigation's target and filter into what the pane shows, and
 * sends presses back to them. The screen, content and labels are worked out when asked for; the
 * rows alone are kept, and publish() rebuilds them when the store or the navigation changes.
 * Operations either write to the navigation, whose change comes back through publish(), or start a
 * store coroutine in a task scope. The language is the exception: it lives in the user defaults,
 * and its change is announced directly.
 */
#include "launcher/actions/ActionsPaneModel.h"

#include "base/LocaleTexts.h"

#include "base/async/RunLoop.h"
#include "base/async/TaskScope.h"
#include "core/actions/ActionProblem.h"
#include "os/defaults/UserDefaults.h"

namespace orvan {

namespace {

// The order is the menu's, with English, the fallback when nothing is stored, in front. A stored
// code outside this list still gets a label, but no entry is ticked for it.
constexpr std::array<std::string_view, 12> kLanguages{"en", "de", "fr", "es", "it", "nl",
                                                      "pt", "fa", "tr", "ar", "zh", "ja"};

// The parameters are held in the coroutine's frame, so the function object stays alive across the
// first await. A reload that leaves the store failed still goes on to refresh the access.
Task<void> appearTask(AccountActionsStore* store, std::function<Task<void>()> refreshAccess) {
    co_await store->reload();
    if (refreshAccess) co_await refreshAccess();
}

}  // namespace

// Two scopes, so that leaving the list cancels its load without stopping a retry or a switch
// change still under way.
struct ActionsPaneModel::Tasks {
    explicit Tasks(Executor& loop) : appear(loop), work(loop) {}
    TaskScope appear;
    TaskScope work;
};

ActionsPaneModel::ActionsPaneModel(Services services)
    : services_(std::move(services)), tasks_(std::make_unique<Tasks>(loop())) {
    // Both sources lead to publish(), so observers needn't know which one moved. The rows are
    // filled once by hand below, for the state the services already have.
    storeSubscription_ = services_.store->changes().observe([this] { publish(); });
    navigationSubscription_ = services_.navigation->changes().observe([this] { publish(); });
    rows_.set(listRows());
}

ActionsPaneModel::~ActionsPaneModel() { tasks_.reset(); }

Executor& ActionsPaneModel::loop() const { return services_.loop != nullptr ? *services_.loop : RunLoop::main(); }

ActionsPaneModel::Screen ActionsPaneModel::screen() const {
    const auto& editing = services_.navigation->editing();
    if (!editing) return Screen::list;
    // A new action without a place goes to the picker; choosePlace() then sets a target that has
    // one, which leads to the editor.
    if (const auto* target = editing->newTarget(); target != nullptr && !target->place) return Screen::placePicker;
    return Screen::editor;
}

std::vector<std::pair<std::string, std::string>> ActionsPaneModel::pills() const {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& [place, title] : ActionWords::filters()) {
        out.emplace_back(place ? std::string(toString(*place)) : std::string("all"), std::string(title));
    }
    return out;
}

std::string ActionsPaneModel::selectedPill() const {
    const auto filter = services_.navigation->actionsFilter();
    return filter ? std::string(toString(*filter)) : std::string("all");
}

void ActionsPaneModel::choosePill(const std::string& id) {
    services_.navigation->setActionsFilter(parseActionPlace(id));
}

bool ActionsPaneModel::showsStaleBanner() const {
    const AccountActionsStore& store = *services_.store;
    return store.failed() && store.loaded() && !store.actions().empty();
}

ActionsPaneModel::Content ActionsPaneModel::content() const {
    const AccountActionsStore& store = *services_.store;
    // A failure with no actions has to be caught before loaded() is asked, or a first load that
    // failed could stay on loading. A failure with older actions at hand falls through and can
    // still show rows.
    if (store.failed() && store.actions().empty()) return Content::error;
    if (!store.loaded()) return Content::loading;
    if (ActionWords::filter(store.actions(), services_.navigation->actionsFilter()).empty()) return Content::empty;
    return Content::rows;
}

std::string ActionsPaneModel::emptyTitle() const {
    const auto filter = services_.navigation->actionsFilter();
    if (!filter) return "No actions yet";
    return "No " + std::string(label(*filter)) + " actions yet";
}

void ActionsPaneModel::publish() {
    rows_.set(listRows());
    changes_.notify();
}

std::vector<ActionsPaneModel::Row> ActionsPaneModel::listRows() const {
    if (content() != Content::rows) return {};
    const AccountActionsStore& store = *services_.store;
    const auto filter = services_.navigation->actionsFilter();
    const auto names = services_.modelNames ? services_.modelNames() : std::map<std::string, std::string>{};
    const bool banner = store.failed() && store.loaded();
    std::vector<Row> out;
    for (const AccountAction& action : ActionWords::filter(store.actions(), filter)) {
        std::optional<std::string> automatic;
        if (services_.automaticModel) automatic = services_.automaticModel(std::string(automaticPurpose(action.place)));
        // The first row goes without its divider only when no banner sits above it. out.empty() is
        // read before the push, so with two actions and no failure the flags are true, then false;
        // after a failed reload both are false.
        out.push_back({action, ActionWords::line(action, automatic, names), !filter, out.empty() && !banner});
    }
    return out;
}

bool ActionsPaneModel::showsTranslateRow() const {
    const auto filter = services_.navigation->actionsFilter();
    return !filter || *filter == ActionPlace::mac;
}

std::string ActionsPaneModel::translateLabel() const {
    const std::optional<std::string> stored =
        services_.defaults ? services_.defaults->string(kDefaultsKey) : std::nullopt;
    return languageName(stored.value_or("en"));
}

std::vector<ActionsPaneModel::Language> ActionsPaneModel::languages() const {
    const std::string stored =
        (services_.defaults ? services_.defaults->string(kDefaultsKey) : std::nullopt).value_or("en");
    std::vector<Language> out;
    for (std::string_view code : kLanguages) {
        out.push_back({std::string(code), languageName(std::string(code)), code == stored});
    }
    return out;
}

void ActionsPaneModel::chooseLanguage(const std::string& code) {
    if (!services_.defaults) return;
    services_.defaults->set(kDefaultsKey, code);
    // Neither the store nor the navigation changes here, so the observers are told directly. The
    // rows don't depend on the language and are left alone.
    changes_.notify();
}

std::optional<std::string> ActionsPaneModel::problemNote() const { return services_.store->problem(); }

void ActionsPaneModel::startNew() {
    services_.navigation->setEditing(ActionEditTarget::newAction(services_.navigation->actionsFilter()));
}

void ActionsPaneModel::edit(const AccountAction& action) {
    services_.navigation->setEditing(ActionEditTarget::editing(action));
}

void ActionsPaneModel::reload() { tasks_->work.spawn(services_.store->reload()); }

void ActionsPaneModel::setEnabled(const AccountAction& action, bool enabled) {
    tasks_->work.spawn(services_.store->setEnabled(action, enabled));
}

void ActionsPaneModel::choosePlace(ActionPlace place) {
    services_.navigation->setEditing(ActionEditTarget::newAction(place));
}

void ActionsPaneModel::closePicker() { services_.navigation->setEditing(std::nullopt); }

void ActionsPaneModel::appeared() {
    // Showing the list twice in a row must not leave two loads running.
    tasks_->appear.cancelAll();
    tasks_->appear.spawn(appearTask(services_.store, services_.refreshAccess));
}

void ActionsPaneModel::disappeared() { tasks_->appear.cancelAll(); }

std::string ActionsPaneModel::languageName(const std::string& code) { return englishLanguageName(code); }

std::string_view ActionsPaneModel::placeSymbol(ActionPlace place) {
    switch (place) {
        case ActionPlace::meetings: return "waveform";
        case ActionPlace::mac: return "laptopcomputer";
        case ActionPlace::keyboard: return "keyboard";
        case ActionPlace::iphone: return "iphone";
    }
    return "sparkles";
}

std::string_view ActionsPaneModel::automaticPurpose(ActionPlace place) {
    switch (place) {
        case ActionPlace::meetings: return "actions";
        case ActionPlace::mac: return "quick_actions";
        case ActionPlace::keyboard:
        case ActionPlace::iphone: return "chat";
    }
    return "chat";
}

}  // namespace orvan
