#pragma once

// The account's provider keys and the models on offer: listed, a key saved or deleted, a model hidden or
// shown. Main thread only. Every step first asks isCurrent(): the generation it began in, a grant inside its
// validity window (on the injected clock) and a token; anything else drops the result. `refreshing` guards
// the refresh and `busy` the writes; a write is followed by a refresh and never patches the lists itself.
//
// The secret of a key travels only in the "api_key" field of the save's body: it is not kept after the call,
// published, logged or put into any error text.

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Observable.h"
#include "base/UUID.h"
#include "base/async/Clock.h"
#include "base/async/Task.h"
#include "recordings/assistant/ProviderRecords.h"
#include "recordings/service/ServiceClient.h"
#include "recordings/store/Identity.h"

namespace orvan {

class ProviderSettings {
public:
    // The providers a key may be saved for.
    static constexpr std::array<std::string_view, 3> providers = {"anthropic", "openai", "google"};
    // The longest secret and label, in user-perceived characters.
    static constexpr std::size_t kMaxSecret = 8192;
    static constexpr std::size_t kMaxLabel = 80;

    struct Options {
        std::reference_wrapper<Clock> clock;  // "now" of the grant's validity window
        std::function<UUID()> makeGeneration = {};
    };

    ProviderSettings(ServiceClient client, Options options);
    ~ProviderSettings();
    ProviderSettings(const ProviderSettings&) = delete;
    ProviderSettings& operator=(const ProviderSettings&) = delete;

    const ServiceClient& client() const;
    const std::optional<std::string>& token() const;
    const std::optional<AccessGrant>& grant() const;
    const UUID& generation() const;

    // Published.
    const ObservableValue<std::vector<ProviderKey>>& keys() const;
    const ObservableValue<std::vector<ProviderModel>>& models() const;
    const ObservableValue<bool>& canManage() const;
    const ObservableValue<bool>& hosted() const;
    const ObservableValue<bool>& refreshing() const;
    const ObservableValue<bool>& busy() const;
    const ObservableValue<std::optional<std::string>>& error() const;

    // Run after the service revoked access (the settings have cleared themselves by then).
    void setOnAccessRevoked(std::function<void()> callback);

    // The same identity and token only replace the grant; anything else clears first. Loads nothing.
    void activate(AccessGrant grant, std::string token);
    // A new generation; grant, token and every published value back to their start (the callback stays).
    void clear();

    // GET "providers/models", then (unless the account runs on the platform's credit) "providers/credentials".
    Task<void> refresh();
    // PUT "providers/credentials/<ID>" {"api_key", "expected_version", "label", "provider"}, then a refresh.
    // Refused silently (false) without the right, on a hosted account, while busy, outside the grant, for
    // another provider, an empty secret, one over kMaxSecret or with white space, or an empty label or one
    // over kMaxLabel.
    Task<bool> saveKey(UUID id, std::string provider, std::string label, std::string secret,
                       std::int64_t expectedVersion);
    // DELETE "providers/credentials/<ID>", then a refresh.
    Task<void> deleteKey(ProviderKey key);
    // PUT "providers/models/<provider>/<model>/visibility" {"hidden"}, each id one encoded path segment.
    Task<void> visibility(ProviderModel model, bool hidden);

    bool isCurrent(const UUID& generation) const;
    // The failure's state and text: a revoked access clears and calls back; a service code its text.
    void handle(std::exception_ptr error, const UUID& generation);

    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace orvan
