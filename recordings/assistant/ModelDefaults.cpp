/*
 * Loads and saves the default model and credential for each purpose and shows them as observable
 * values. The public methods forward to coroutines that share ownership of the State, so it
 * outlives the ModelDefaults while a request is running. Nothing is sent until activate() has
 * given a token, and busy admits one operation at a time. Clearing, changing the token or
 * destroying the object renews the generation; a coroutine compares it after an await and stops
 * when it no longer matches.
 */
#include "recordings/assistant/ModelDefaults.h"

#include <algorithm>
#include <utility>

#include "base/async/Attempt.h"
#include "recordings/service/ServiceError.h"

namespace orvan {

struct ModelDefaults::State {
    State(ServiceClient c, std::function<UUID()> make) : client(std::move(c)), makeGeneration(std::move(make)) {
        // Calling an empty std::function throws, so the fallback has to be in place before the
        // first generation is made.
        if (!makeGeneration) makeGeneration = [] { return UUID::random(); };
        generation = makeGeneration();
    }

    ServiceClient client;
    std::function<UUID()> makeGeneration;
    std::optional<std::string> token;
    UUID generation;
    ObservableValue<std::map<std::string, std::string>> selections;
    ObservableValue<std::map<std::string, UUID>> credentialIDs;
    ObservableValue<std::map<std::string, std::string>> reasons;
    ObservableValue<bool> busy;
    ObservableValue<std::optional<std::string>> error;

    // The operations: each holds the state while it runs, so that one outliving its ModelDefaults still ends.
    static Task<void> refresh(std::shared_ptr<State> s);
    static Task<bool> set(std::shared_ptr<State> s, std::string model, std::string purpose,
                          std::optional<UUID> credentialID);
};

namespace {

std::string preferencePath(const std::string& purpose) {
    return "model-preferences/" + ServiceClient::pathSegment(purpose);
}

// Changes one entry on a copy and sets the whole map, so observers get a complete new value. An
// empty optional removes the key: a purpose without a default has no entry, rather than an empty
// one.
template <class T>
void put(ObservableValue<std::map<std::string, T>>& map, const std::string& key, std::optional<T> value) {
    std::map<std::string, T> next = map.get();
    if (value) next[key] = std::move(*value);
    else next.erase(key);
    map.set(std::move(next));
}

// Rethrowing is how the type behind an exception_ptr is reached. Failures other than
// AssistantFailure, such as a lost connection, match no code. The pointer must not be null, which
// holds because the callers ask after succeeded() was false.
bool failedWith(const std::exception_ptr& error, std::string_view code) {
    try {
        std::rethrow_exception(error);
    } catch (const AssistantFailure& failure) {
        return failure.code == code;
    } catch (...) {
        return false;
    }
}

}  // namespace

Task<void> ModelDefaults::State::refresh(std::shared_ptr<State> s) {
    if (!s->token || s->busy.get()) co_return;
    const UUID g = s->generation;
    // Copied because clear() may reset the stored token while a request is awaited.
    const std::string token = *s->token;
    s->error.set(std::nullopt);
    s->busy.set(true);
    for (std::string_view name : ModelDefaults::purposes) {
        const std::string purpose(name);
        Attempt<ModelPreference> reply =
            co_await attempt(s->client.assistant<ModelPreference>(preferencePath(purpose), token, "GET"));
        // Leaves before touching the state, busy included: clear() has already reset busy, and a
        // newer operation may have set it again since.
        if (s->generation != g) co_return;
        if (reply.succeeded()) {
            const ModelPreference& preference = *reply.value;
            put(s->selections, purpose,
                preference.selection ? std::optional(preference.selection->model) : std::nullopt);
            put(s->credentialIDs, purpose, preference.selection ? preference.selection->credentialId : std::nullopt);
            put(s->reasons, purpose, preference.reason);
        } else if (!failedWith(reply.failure, "feature_unavailable")) {
            // The loop goes on, so one failed purpose does not keep the others from loading. Its
            // earlier entries stay, as they do for feature_unavailable, which is passed over
            // without an error.
            s->error.set("Model defaults could not be loaded.");
        }
    }
    s->busy.set(false);
}

Task<bool> ModelDefaults::State::set(std::shared_ptr<State> s, std::string model, std::string purpose,
                                     std::optional<UUID> credentialID) {
    // These refusals return false without setting an error, and an unknown purpose is not sent to
    // the service.
    if (!s->token || s->busy.get() || model.empty() ||
        std::find(ModelDefaults::purposes.begin(), ModelDefaults::purposes.end(), purpose) ==
            ModelDefaults::purposes.end())
        co_return false;
    const UUID g = s->generation;
    s->busy.set(true);
    Attempt<ModelPreference> reply = co_await attempt(s->client.assistant<ModelPreference>(
        preferencePath(purpose), *s->token, "PUT", ModelPreference::body(credentialID, model)));
    if (s->generation != g) co_return false;
    bool saved = false;
    // Success takes more than a good status: the reply must name a selection. Its model and
    // credential are stored rather than the arguments, so the maps show what the service
    // confirmed.
    if (reply.succeeded() && reply.value->selection) {
        put(s->selections, purpose, std::optional(reply.value->selection->model));
        put(s->credentialIDs, purpose, reply.value->selection->credentialId);
        put<std::string>(s->reasons, purpose, std::nullopt);
        s->error.set(std::nullopt);
        saved = true;
    } else if (reply.succeeded()) {
        s->error.set("The default was not confirmed saved. Refresh before trying again.");
    } else if (failedWith(reply.failure, "selection_unavailable")) {
        s->error.set("That model is not available right now. Pick another one.");
    } else {
        s->error.set("The default could not be saved. Check your connection.");
    }
    s->busy.set(false);
    co_return saved;
}

ModelDefaults::ModelDefaults(ServiceClient client, std::function<UUID()> makeGeneration)
    : state_(std::make_shared<State>(std::move(client), std::move(makeGeneration))) {}

// Renewing the generation makes a coroutine that is still waiting stop at its next check; its own
// pointer keeps the State alive until then.
ModelDefaults::~ModelDefaults() { state_->generation = state_->makeGeneration(); }

const ServiceClient& ModelDefaults::client() const { return state_->client; }
const std::optional<std::string>& ModelDefaults::token() const { return state_->token; }
const UUID& ModelDefaults::generation() const { return state_->generation; }
const ObservableValue<std::map<std::string, std::string>>& ModelDefaults::selections() const {
    return state_->selections;
}
const ObservableValue<std::map<std::string, UUID>>& ModelDefaults::credentialIDs() const {
    return state_->credentialIDs;
}
const ObservableValue<std::map<std::string, std::string>>& ModelDefaults::reasons() const { return state_->reasons; }
const ObservableValue<bool>& ModelDefaults::busy() const { return state_->busy; }
const ObservableValue<std::optional<std::string>>& ModelDefaults::error() const { return state_->error; }

void ModelDefaults::activate(std::string token) {
    if (state_->token == token) return;
    // Must come before the assignment, since clear() resets the token.
    clear();
    state_->token = std::move(token);
}

void ModelDefaults::clear() {
    State& s = *state_;
    s.generation = s.makeGeneration();
    s.token.reset();
    s.selections.set({});
    s.credentialIDs.set({});
    s.reasons.set({});
    // The operation cut off by the new generation will not reset this itself.
    s.busy.set(false);
    s.error.set(std::nullopt);
}

Task<void> ModelDefaults::refresh() { return State::refresh(state_); }

Task<bool> ModelDefaults::set(std::string model, std::string purpose, std::optional<UUID> credentialID) {
    return State::set(state_, std::move(model), std::move(purpose), credentialID);
}

}  // namespace orvan
