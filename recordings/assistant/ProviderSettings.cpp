/*
 * Keeps the state behind ProviderSettings and runs its requests as coroutines that share that
 * state. A write checks its preconditions, sends one request and then runs a refresh, which is
 * what brings the new lists in. Every operation remembers the generation it began in and asks
 * isCurrent() again after each wait, so a reply for an earlier account or an expired grant changes
 * nothing. Failures meet in handle(), which turns them into the published error text or, when
 * access was revoked, into a full clear.
 */
#include "recordings/assistant/ProviderSettings.h"

#include <algorithm>
#include <utility>

#include <nlohmann/json.hpp>

#include "base/Json.h"
#include "base/Text.h"
#include "base/async/Attempt.h"
#include "recordings/assistant/AssistantChatRecords.h"
#include "recordings/service/ServiceError.h"

namespace orvan {

struct ProviderSettings::State {
    State(ServiceClient c, Options o) : client(std::move(c)), options(std::move(o)) {
        // Has to come before the first generation is drawn, since calling an empty std::function
        // throws.
        if (!options.makeGeneration) options.makeGeneration = [] { return UUID::random(); };
        generation = options.makeGeneration();
    }

    // The clock is read at each call, so a grant that runs out between request and reply makes the
    // reply outdated even though the generation is unchanged.
    bool isCurrent(const UUID& g) const {
        return g == generation && grant && grant->permits(options.clock.get().wallNow()) && token;
    }

    void clear() {
        // From here on, an operation still waiting under the old generation fails isCurrent() and
        // publishes nothing.
        generation = options.makeGeneration();
        grant.reset();
        token.reset();
        keys.set({});
        models.set({});
        canManage.set(false);
        hosted.set(false);
        // Both flags are reset here because the operation that set them skips its own reset once
        // its generation is outdated.
        busy.set(false);
        refreshing.set(false);
        error.set(std::nullopt);
    }

    // Rethrows the failure to sort it by type. One from an outdated generation is dropped without
    // text or callback.
    void handle(std::exception_ptr failure, const UUID& g) {
        if (!isCurrent(g)) return;
        try {
            std::rethrow_exception(std::move(failure));
        } catch (const ServiceError& e) {
            if (e.kind() == ServiceError::Kind::unauthorized) {
                // The callback comes after clear(), so a new activate() made inside it is not
                // wiped again.
                clear();
                if (onAccessRevoked) onAccessRevoked();
                return;
            }
            error.set("Connection interrupted. Refresh to check whether the change was saved.");
        } catch (const AssistantFailure& e) {
            static constexpr std::pair<std::string_view, std::string_view> kTable[] = {
                {"team_admin_required", "Only team admins can change provider settings."},
                {"credential_version_conflict", "This key changed elsewhere. Refresh before replacing it."},
                {"invalid_provider_key", "Enter a key without whitespace, up to 8192 characters."},
                {"invalid_key_label", "Use a label without leading/trailing spaces or control characters."},
            };
            // A listed code gets its sentence; any other is shown as it is, so "x" becomes
            // "Provider settings could not be updated (x)."
            for (const auto& [code, text] : kTable) {
                if (e.code == code) {
                    error.set(std::string(text));
                    return;
                }
            }
            error.set("Provider settings could not be updated (" + e.code + ").");
        } catch (...) {
            error.set("Connection interrupted. Refresh to check whether the change was saved.");
        }
    }

    ServiceClient client;
    Options options;
    std::optional<std::string> token;
    std::optional<AccessGrant> grant;
    UUID generation;
    ObservableValue<std::vector<ProviderKey>> keys;
    ObservableValue<std::vector<ProviderModel>> models;
    ObservableValue<bool> canManage;
    ObservableValue<bool> hosted;
    ObservableValue<bool> refreshing;
    ObservableValue<bool> busy;
    ObservableValue<std::optional<std::string>> error;
    std::function<void()> onAccessRevoked;

    // The operations: each holds the state while it runs, so that one outliving its ProviderSettings still ends.
    static Task<void> refresh(std::shared_ptr<State> s);
    // Reply appears in no parameter, so callers must name it, as in write<ProviderAck>.
    template <class Reply>
    static Task<bool> write(std::shared_ptr<State> s, std::string path, std::string method, std::optional<Bytes> body);
    static Task<bool> saveKey(std::shared_ptr<State> s, UUID id, std::string provider, std::string label,
                              std::string secret, std::int64_t expectedVersion);
    static Task<void> deleteKey(std::shared_ptr<State> s, ProviderKey key);
    static Task<void> visibility(std::shared_ptr<State> s, ProviderModel model, bool hidden);
};

namespace {

std::string keyPath(const UUID& id) { return "providers/credentials/" + ServiceClient::pathSegment(id.uppercase()); }

// Walks Unicode scalars and not bytes, so a white-space character of several bytes is seen whole.
bool hasWhiteSpace(std::string_view text) {
    for (char32_t c : text::scalars(text))
        if (text::isWhitespace(c)) return true;
    return false;
}

}  // namespace

Task<void> ProviderSettings::State::refresh(std::shared_ptr<State> s) {
    if (!s->token || !s->isCurrent(s->generation) || s->refreshing.get()) co_return;
    // Copies, because clear() or activate() may replace both while a request is awaited. The
    // second request must use the same token as the first, and replies are judged against this
    // generation.
    const UUID g = s->generation;
    const std::string token = *s->token;
    s->refreshing.set(true);
    Attempt<ProviderModels> models =
        co_await attempt(s->client.assistant<ProviderModels>("providers/models", token, "GET"));
    if (!models.succeeded()) {
        s->handle(models.failure, g);
    } else if (s->isCurrent(g)) {
        // An account on the platform's credit has no keys to list, so the second request is left
        // out. `canManage` is still set, because visibility() needs it; saveKey() and deleteKey()
        // refuse on `hosted` instead.
        if (models.value->costSource == ProviderModels::platformCredit) {
            s->hosted.set(true);
            s->keys.set({});
            s->canManage.set(true);
            s->models.set(std::move(models.value->models));
            s->error.set(std::nullopt);
        } else {
            // The models are held back until the keys have arrived, so both lists change together.
            // If this request fails, the earlier lists stay and only the error changes, unless
            // access was revoked.
            Attempt<ProviderKeys> keys =
                co_await attempt(s->client.assistant<ProviderKeys>("providers/credentials", token, "GET"));
            if (!keys.succeeded()) {
                s->handle(keys.failure, g);
            } else if (s->isCurrent(g)) {
                s->hosted.set(false);
                s->keys.set(std::move(keys.value->credentials));
                s->canManage.set(keys.value->canManage);
                s->models.set(std::move(models.value->models));
                s->error.set(std::nullopt);
            }
        }
    }
    // After a clear() the flag may already belong to a newer refresh, which an outdated one must
    // not end.
    if (s->isCurrent(g)) s->refreshing.set(false);
}

// A write: `send` under the remembered generation, then the refresh that shows its effect. True when the
// write succeeded and the settings are still current after the refresh.
template <class Reply>
Task<bool> ProviderSettings::State::write(std::shared_ptr<State> s, std::string path, std::string method,
                                          std::optional<Bytes> body) {
    const UUID g = s->generation;
    s->busy.set(true);
    // The token is dereferenced without a test here: each caller has to check it, and `busy`,
    // before calling.
    Attempt<Reply> reply =
        co_await attempt(s->client.assistant<Reply>(std::move(path), *s->token, std::move(method), std::move(body)));
    bool result = false;
    if (!reply.succeeded()) {
        s->handle(reply.failure, g);
    } else if (s->isCurrent(g)) {
        co_await refresh(s);
        // Only currency counts here. If the write went through but the refresh lost its
        // connection, the result is still true and the error text tells of the refresh.
        result = s->isCurrent(g);
    }
    if (s->isCurrent(g)) s->busy.set(false);
    co_return result;
}

Task<bool> ProviderSettings::State::saveKey(std::shared_ptr<State> s, UUID id, std::string provider, std::string label,
                                            std::string secret, std::int64_t expectedVersion) {
    // Lengths are counted in graphemes, so a label of 80 accented letters passes however many
    // bytes it takes, and one of 81 does not. The secret's UTF-8 is checked before its graphemes
    // are counted.
    const bool allowed =
        s->canManage.get() && !s->hosted.get() && !s->busy.get() && s->isCurrent(s->generation) && s->token &&
        std::find(ProviderSettings::providers.begin(), ProviderSettings::providers.end(), provider) !=
            ProviderSettings::providers.end() &&
        !secret.empty() && text::isValidUTF8(secret) && text::graphemeCount(secret) <= ProviderSettings::kMaxSecret &&
        !hasWhiteSpace(secret) && !label.empty() && text::graphemeCount(label) <= ProviderSettings::kMaxLabel;
    if (!allowed) co_return false;
    std::optional<Bytes> body;
    std::exception_ptr unwritten;
    try {  // a plain call, not a task: a body that cannot be written is said before anything is sent
        body = toBytes(writeJson(
            {{"provider", provider}, {"label", label}, {"api_key", secret}, {"expected_version", expectedVersion}}));
    } catch (...) {
        unwritten = std::current_exception();
    }
    // Overwrites this coroutine's own copy of the secret. It stands after the try block so that it
    // runs whether or not the body could be built, and before the request is awaited.
    std::fill(secret.begin(), secret.end(), '\0');
    if (unwritten) {
        const UUID g = s->generation;
        s->handle(unwritten, g);
        co_return false;
    }
    co_return co_await write<ProviderKey>(s, keyPath(id), "PUT", std::move(body));
}

// Takes the key by value so that it lives in the coroutine through the wait. The write's result is
// not passed on; callers see the outcome in the published lists and error.
Task<void> ProviderSettings::State::deleteKey(std::shared_ptr<State> s, ProviderKey key) {
    if (!s->canManage.get() || s->hosted.get() || s->busy.get() || !s->isCurrent(s->generation) || !s->token) co_return;
    co_await write<ProviderAck>(s, keyPath(key.id), "DELETE", std::nullopt);
}

Task<void> ProviderSettings::State::visibility(std::shared_ptr<State> s, ProviderModel model, bool hidden) {
    // Unlike the key operations this does not test `hosted`: an account on the platform's credit
    // may hide and show models too.
    if (!s->canManage.get() || s->busy.get() || !s->isCurrent(s->generation) || !s->token) co_return;
    std::string path;
    try {
        // Each id is encoded by itself, so a slash inside a model id does not split the path. A
        // failure to encode is reported through handle() and nothing is sent.
        path = "providers/models/" + ServiceClient::pathSegment(model.provider) + "/" +
               ServiceClient::pathSegment(model.model) + "/visibility";
    } catch (...) {
        s->handle(std::current_exception(), s->generation);
        co_return;
    }
    co_await write<ProviderAck>(s, std::move(path), "PUT", toBytes(writeJson({{"hidden", hidden}})));
}

ProviderSettings::ProviderSettings(ServiceClient client, Options options)
    : state_(std::make_shared<State>(std::move(client), std::move(options))) {}

// A running operation may keep the state alive past this object. The new generation makes it drop
// its result; the published values are not reset, as clear() would do.
ProviderSettings::~ProviderSettings() { state_->generation = state_->options.makeGeneration(); }

const ServiceClient& ProviderSettings::client() const { return state_->client; }
const std::optional<std::string>& ProviderSettings::token() const { return state_->token; }
const std::optional<AccessGrant>& ProviderSettings::grant() const { return state_->grant; }
// Refers to the live value, which clear() replaces in place; copy it to compare later.
const UUID& ProviderSettings::generation() const { return state_->generation; }
const ObservableValue<std::vector<ProviderKey>>& ProviderSettings::keys() const { return state_->keys; }
const ObservableValue<std::vector<ProviderModel>>& ProviderSettings::models() const { return state_->models; }
const ObservableValue<bool>& ProviderSettings::canManage() const { return state_->canManage; }
const ObservableValue<bool>& ProviderSettings::hosted() const { return state_->hosted; }
const ObservableValue<bool>& ProviderSettings::refreshing() const { return state_->refreshing; }
const ObservableValue<bool>& ProviderSettings::busy() const { return state_->busy; }
const ObservableValue<std::optional<std::string>>& ProviderSettings::error() const { return state_->error; }

void ProviderSettings::setOnAccessRevoked(std::function<void()> callback) {
    state_->onAccessRevoked = std::move(callback);
}

void ProviderSettings::activate(AccessGrant grant, std::string token) {
    State& s = *state_;
    // With the same user, workspace and token the generation stays, so running requests carry on
    // under the renewed grant. A new token for the same user already counts as a change and clears
    // everything first.
    if (s.grant && s.grant->identity.userID == grant.identity.userID &&
        s.grant->identity.workspaceID == grant.identity.workspaceID && s.token == token) {
        s.grant = std::move(grant);
        return;
    }
    s.clear();
    s.grant = std::move(grant);
    s.token = std::move(token);
}

void ProviderSettings::clear() { state_->clear(); }

// Passes the shared pointer by value, which gives the task its own hold on the state.
Task<void> ProviderSettings::refresh() { return State::refresh(state_); }

Task<bool> ProviderSettings::saveKey(UUID id, std::string provider, std::string label, std::string secret,
                                     std::int64_t expectedVersion) {
    return State::saveKey(state_, id, std::move(provider), std::move(label), std::move(secret), expectedVersion);
}

Task<void> ProviderSettings::deleteKey(ProviderKey key) { return State::deleteKey(state_, std::move(key)); }

Task<void> ProviderSettings::visibility(ProviderModel model, bool hidden) {
    return State::visibility(state_, std::move(model), hidden);
}

bool ProviderSettings::isCurrent(const UUID& generation) const { return state_->isCurrent(generation); }

void ProviderSettings::handle(std::exception_ptr error, const UUID& generation) {
    state_->handle(std::move(error), generation);
}

}  // namespace orvan
