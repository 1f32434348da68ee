#include "recordings/assistant/ActionTemplates.h"

#include <set>
#include <utility>

#include <nlohmann/json.hpp>

#include "base/Json.h"
#include "base/async/Attempt.h"
#include "recordings/assistant/AssistantAccountRecords.h"
#include "recordings/assistant/AssistantReply.h"
#include "recordings/service/ServiceError.h"

namespace orvan {

struct ActionTemplates::State {
    State(ServiceClient c, std::function<UUID()> make) : client(std::move(c)), makeGeneration(std::move(make)) {
        if (!makeGeneration) makeGeneration = [] { return UUID::random(); };
        generation = makeGeneration();
    }

    bool current(const UUID& g) const { return generation == g; }
    void publishFailure(std::exception_ptr error, const UUID& g, std::optional<std::string> fallback);

    // The operations: each holds the state while it runs, so that one outliving its ActionTemplates still ends.
    static Task<std::optional<std::vector<AssistantTemplate>>> readAll(std::shared_ptr<State> s, UUID g,
                                                                       std::string token);
    static Task<void> refresh(std::shared_ptr<State> s);
    static Task<bool> save(std::shared_ptr<State> s, UUID id, std::string name, std::string prompt, std::string model,
                           std::optional<UUID> credentialID, std::int64_t expectedVersion, std::string scope);
    static Task<void> retire(std::shared_ptr<State> s, AssistantTemplate value);

    ServiceClient client;
    std::function<UUID()> makeGeneration;
    std::optional<std::string> token;
    UUID generation;
    ObservableValue<std::vector<AssistantTemplate>> templates;
    ObservableValue<bool> busy;
    ObservableValue<std::optional<std::string>> error;
    ObservableValue<bool> canManageTeam;
    ObservableValue<bool> canManage;
    ObservableValue<bool> available;
    ObservableValue<bool> loaded;
};

namespace {

std::string templatePath(const UUID& id) { return "action-templates/" + ServiceClient::pathSegment(id.uppercase()); }

}  // namespace

void ActionTemplates::State::publishFailure(std::exception_ptr e, const UUID& g, std::optional<std::string> fallback) {
    if (!current(g)) return;
    error.set(ActionTemplates::message(std::move(e), fallback));
}

// Every page of the list, in order. A page of exactly kPageSize asks for the next one after its last id; a
// cursor that comes round again ends the read with a failure rather than reading the same pages forever.
Task<std::optional<std::vector<AssistantTemplate>>> ActionTemplates::State::readAll(std::shared_ptr<State> s, UUID g,
                                                                                    std::string token) {
    std::vector<AssistantTemplate> list;
    std::optional<UUID> cursor;
    std::set<UUID> used;
    for (;;) {
        std::vector<AssistantTemplate> page = co_await s->client.assistant<std::vector<AssistantTemplate>>(
            "action-templates", token, "GET", std::nullopt, cursor);
        if (!s->current(g)) co_return std::nullopt;
        const std::size_t size = page.size();
        list.insert(list.end(), std::make_move_iterator(page.begin()), std::make_move_iterator(page.end()));
        if (size != ActionTemplates::kPageSize) break;
        const UUID next = list.back().id;
        if (cursor && next == *cursor) break;
        if (!used.insert(next).second) throw ServiceError::unavailable();
        cursor = next;
    }
    co_return std::move(list);
}

Task<void> ActionTemplates::State::refresh(std::shared_ptr<State> s) {
    if (!s->token || s->busy.get()) co_return;
    const UUID g = s->generation;
    const std::string token = *s->token;
    s->busy.set(true);
    Attempt<AssistantAccount> account = co_await attempt(s->client.assistant<AssistantAccount>("me", token, "GET"));
    if (!account.succeeded()) {
        s->publishFailure(account.failure, g, std::nullopt);
    } else if (s->current(g)) {
        const bool available = account.value->feature("actions");
        const bool canManage = available && !account.value->readOnly;
        s->available.set(available);
        s->canManage.set(canManage);
        s->canManageTeam.set(canManage && account.value->workspaceKind == "team" &&
                             (account.value->role == "admin" || account.value->role == "owner"));
        s->loaded.set(true);
        if (!available) {
            s->templates.set({});
        } else {
            Attempt<std::optional<std::vector<AssistantTemplate>>> list = co_await attempt(readAll(s, g, token));
            if (!list.succeeded()) {
                s->publishFailure(list.failure, g, std::nullopt);
            } else if (*list.value && s->current(g)) {
                s->templates.set(std::move(**list.value));
                s->error.set(std::nullopt);
            }
        }
    }
    if (s->current(g)) s->busy.set(false);
}

Task<bool> ActionTemplates::State::save(std::shared_ptr<State> s, UUID id, std::string name, std::string prompt,
                                        std::string model, std::optional<UUID> credentialID,
                                        std::int64_t expectedVersion, std::string scope) {
    if (!s->token || !s->available.get() || !s->canManage.get() || s->busy.get()) co_return false;
    for (const AssistantTemplate& t : s->templates.get())
        if (t.id == id && t.canManage == false) co_return false;
    const UUID g = s->generation;
    s->busy.set(true);
    nlohmann::json body = {{"name", std::move(name)},   {"prompt", std::move(prompt)},
                           {"model", std::move(model)}, {"expected_version", expectedVersion},
                           {"effort", nullptr},         {"scope", std::move(scope)}};
    if (credentialID) body["credential_id"] = credentialID->uppercase();
    Attempt<ActionTemplates::TemplateReceipt> receipt =
        co_await attempt(s->client.assistant<ActionTemplates::TemplateReceipt>(templatePath(id), *s->token, "PUT",
                                                                               toBytes(writeJson(body))));
    if (!receipt.succeeded()) {
        s->publishFailure(receipt.failure, g, std::nullopt);
        if (s->current(g)) s->busy.set(false);
        co_return false;
    }
    if (!s->current(g)) co_return false;
    s->busy.set(false);
    co_await refresh(s);
    const bool result = s->current(g) && !s->error.get();
    if (s->current(g)) s->busy.set(false);
    co_return result;
}

Task<void> ActionTemplates::State::retire(std::shared_ptr<State> s, AssistantTemplate value) {
    if (!s->token || !s->available.get() || !s->canManage.get() || value.canManage == false || s->busy.get()) co_return;
    const UUID g = s->generation;
    s->busy.set(true);
    Attempt<ActionTemplates::TemplateDeleted> deleted = co_await attempt(
        s->client.assistant<ActionTemplates::TemplateDeleted>(templatePath(value.id), *s->token, "DELETE"));
    if (deleted.succeeded()) {
        if (!s->current(g)) co_return;
        std::vector<AssistantTemplate> kept;
        for (const AssistantTemplate& t : s->templates.get())
            if (t.id != value.id) kept.push_back(t);
        s->templates.set(std::move(kept));
        s->error.set(std::nullopt);
        s->busy.set(false);
        co_return;
    }
    s->publishFailure(deleted.failure, g, "The template could not be retired. Try retiring it again.");
    if (s->current(g)) s->busy.set(false);
}

ActionTemplates::ActionTemplates(ServiceClient client, std::function<UUID()> makeGeneration)
    : state_(std::make_shared<State>(std::move(client), std::move(makeGeneration))) {}

// An operation still running keeps the state; a new generation makes it publish nothing.
ActionTemplates::~ActionTemplates() { state_->generation = state_->makeGeneration(); }

const ServiceClient& ActionTemplates::client() const { return state_->client; }
const std::optional<std::string>& ActionTemplates::token() const { return state_->token; }
const UUID& ActionTemplates::generation() const { return state_->generation; }

const ObservableValue<std::vector<AssistantTemplate>>& ActionTemplates::templates() const { return state_->templates; }
const ObservableValue<bool>& ActionTemplates::busy() const { return state_->busy; }
const ObservableValue<std::optional<std::string>>& ActionTemplates::error() const { return state_->error; }
const ObservableValue<bool>& ActionTemplates::canManageTeam() const { return state_->canManageTeam; }
const ObservableValue<bool>& ActionTemplates::canManage() const { return state_->canManage; }
const ObservableValue<bool>& ActionTemplates::available() const { return state_->available; }
const ObservableValue<bool>& ActionTemplates::loaded() const { return state_->loaded; }

void ActionTemplates::activate(std::string token) {
    if (state_->token == token) return;
    clear();
    state_->token = std::move(token);
}

void ActionTemplates::clear() {
    State& s = *state_;
    s.generation = s.makeGeneration();
    s.token.reset();
    s.templates.set({});
    s.busy.set(false);
    s.error.set(std::nullopt);
    s.canManage.set(false);
    s.canManageTeam.set(false);
    s.available.set(false);
    s.loaded.set(false);
}

Task<void> ActionTemplates::refresh() { return State::refresh(state_); }

Task<bool> ActionTemplates::save(UUID id, std::string name, std::string prompt, std::string model,
                                 std::optional<UUID> credentialID, std::int64_t expectedVersion, std::string scope) {
    return State::save(state_, id, std::move(name), std::move(prompt), std::move(model), credentialID, expectedVersion,
                       std::move(scope));
}

Task<void> ActionTemplates::retire(AssistantTemplate value) { return State::retire(state_, std::move(value)); }

void ActionTemplates::fail(std::exception_ptr error, const UUID& generation, std::optional<std::string> fallback) {
    state_->publishFailure(std::move(error), generation, std::move(fallback));
}

std::string ActionTemplates::message(std::exception_ptr error, const std::optional<std::string>& fallback) {
    try {
        std::rethrow_exception(std::move(error));
    } catch (const AssistantFailure& failure) {
        static constexpr std::pair<std::string_view, std::string_view> kTable[] = {
            {"team_admin_required", "Only team admins can edit templates."},
            {"template_version_conflict", "Someone else changed this template. Refresh and try again."},
            {"template_not_found", "This template no longer exists."},
            {"selection_unavailable", "That model is not available right now. Pick another one."},
            {"feature_unavailable", "Templates are not available in this workspace."},
        };
        for (const auto& [code, text] : kTable)
            if (failure.code == code) return std::string(text);
        return fallback.value_or("Templates could not be loaded. Try again.");
    } catch (...) {
        return fallback.value_or("Templates could not be reached. Check your connection.");
    }
}

void from_json(const nlohmann::json& json, ActionTemplates::TemplateReceipt& receipt) {
    const AssistantObject o(json);
    receipt.id = o.uuid("id");
    receipt.version = o.require<std::int64_t>("version");
}

void from_json(const nlohmann::json& json, ActionTemplates::TemplateDeleted& deleted) {
    const AssistantObject o(json);
    deleted.id = o.uuid("id");
    deleted.deleted = o.require<bool>("deleted");
}

}  // namespace orvan
