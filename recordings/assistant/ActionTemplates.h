#pragma once

// The observable store of the account's action templates: what the signed-in user may do with templates,
// the whole template list (read page by page), and creating, updating and retiring a template. Main thread
// only; the operations suspend only on their requests and resume on the caller's loop.
//
// An activation is a token and a generation: activate() with another token, or clear(), starts a new
// generation, and an operation that resumes under an older one publishes nothing. `busy` lets one refresh,
// save or retire run at a time. Nothing is retried; a failure publishes one message (see fail()). The
// operations' tasks hold the store's state, not the store, so releasing the store while one runs is safe
// (its result is dropped).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/Observable.h"
#include "base/UUID.h"
#include "base/async/Task.h"
#include "recordings/assistant/AssistantTemplateRecords.h"
#include "recordings/service/ServiceClient.h"

namespace orvan {

class ActionTemplates {
public:
    // The most templates a list page holds; a full page asks for the next one.
    static constexpr std::size_t kPageSize = 200;

    // The reply of a save; read so that a broken reply fails the save, not used further.
    struct TemplateReceipt {
        UUID id;                   // "id"
        std::int64_t version = 0;  // "version"
    };
    // The reply of a retire.
    struct TemplateDeleted {
        UUID id;               // "id"
        bool deleted = false;  // "deleted"
    };

    // `makeGeneration` gives each activation its identity (UUID::random unless a test injects another).
    explicit ActionTemplates(ServiceClient client, std::function<UUID()> makeGeneration = {});
    ~ActionTemplates();
    ActionTemplates(const ActionTemplates&) = delete;
    ActionTemplates& operator=(const ActionTemplates&) = delete;

    const ServiceClient& client() const;
    const std::optional<std::string>& token() const;
    const UUID& generation() const;

    // Published: the templates in the service's order (pages concatenated), a running operation, the last
    // failure's message, and the rights read from the account.
    const ObservableValue<std::vector<AssistantTemplate>>& templates() const;
    const ObservableValue<bool>& busy() const;
    const ObservableValue<std::optional<std::string>>& error() const;
    const ObservableValue<bool>& canManageTeam() const;
    const ObservableValue<bool>& canManage() const;
    const ObservableValue<bool>& available() const;
    const ObservableValue<bool>& loaded() const;

    // The same token again does nothing; another one clears the store first. Loads nothing.
    void activate(std::string token);
    // A new generation; no token; every published value back to its start.
    void clear();

    // Reads the account's rights ("me") and then the whole list.
    Task<void> refresh();
    // PUT "action-templates/<ID>" {"credential_id" (only when given), "effort": null, "expected_version",
    // "model", "name", "prompt", "scope"}, then refresh(). True only when the service accepted it, the
    // activation did not change and the refresh left no error. Refused silently (false, nothing sent) without
    // a token, the feature or the right, while busy, or for a listed template whose `canManage` is false.
    Task<bool> save(UUID id, std::string name, std::string prompt, std::string model, std::optional<UUID> credentialID,
                    std::int64_t expectedVersion, std::string scope);
    // DELETE "action-templates/<ID>"; on success the template leaves the list without a reload.
    Task<void> retire(AssistantTemplate value);

    // The message of a failed operation begun under `generation`: a service code of the table, else
    // `fallback`, else the generic text of a refusal or of an unreachable service. Nothing when the
    // generation has changed.
    void fail(std::exception_ptr error, const UUID& generation, std::optional<std::string> fallback);

    // The message for a failure (the table, then the fallbacks), without publishing it.
    static std::string message(std::exception_ptr error, const std::optional<std::string>& fallback);

    struct State;

private:
    std::shared_ptr<State> state_;
};

void from_json(const nlohmann::json& json, ActionTemplates::TemplateReceipt& receipt);
void from_json(const nlohmann::json& json, ActionTemplates::TemplateDeleted& deleted);

}  // namespace orvan
