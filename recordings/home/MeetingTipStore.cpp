/*
 * Keeps one identity's tip record in step with the service by reading its flags, uniting them with
 * the local state and writing the union back. Local changes go through update(), which publishes
 * and saves them, and replies go through applyFlags(), which also decides whether the selected tip
 * may stay. An exchange copies the fence and token before its first wait and compares the fence
 * after each one, because identity, token and state can all change while it is suspended. The
 * syncing_ flag admits one exchange at a time, and each path out of an exchange must release it
 * unless the fence has moved on.
 */
#include "recordings/home/MeetingTipStore.h"

#include <nlohmann/json.hpp>

#include "base/Json.h"
#include "os/defaults/UserDefaults.h"

namespace orvan {

namespace {

// Read as a list and then turned into a set, so a repeated name collapses into one.
std::set<std::string> namesAt(const nlohmann::json& json, const char* key) {
    const std::vector<std::string> names = jsonRequire<std::vector<std::string>>(json, key);
    return {names.begin(), names.end()};
}

}  // namespace

// Generation and the three lists are required, and a missing one throws; the two last_ fields may
// be absent. Fields are assigned one by one, so a throw leaves the target partly filled.
void from_json(const nlohmann::json& json, MeetingTipFlags& flags) {
    flags.generation = jsonRequire<std::int64_t>(json, "generation");
    flags.used = namesAt(json, "used");
    flags.shown = namesAt(json, "shown");
    flags.dismissed = namesAt(json, "dismissed");
    flags.lastShownAt = jsonOptional<std::string>(json, "last_shown_at");
    flags.lastWhatsNewVersion = jsonOptional<std::string>(json, "last_whats_new_version");
}

void from_json(const nlohmann::json& json, WhatsNewClaimResult& result) {
    result.claimed = jsonRequire<bool>(json, "claimed");
    result.flags = jsonRequire<MeetingTipFlags>(json, "flags");
}

// An unknown generation goes out as 0. The pending what's-new version is not copied, so it stays
// on this device.
MeetingTipFlags MeetingTipFlags::from(const MeetingTipState& state) {
    MeetingTipFlags flags;
    flags.generation = state.serverGeneration.value_or(0);
    flags.used = state.used;
    flags.shown = state.shown;
    flags.dismissed = state.dismissed;
    if (state.lastShownAt) flags.lastShownAt = formatRFC3339(*state.lastShownAt);
    flags.lastWhatsNewVersion = state.lastWhatsNewVersion;
    return flags;
}

Bytes MeetingTipFlags::body() const {
    nlohmann::ordered_json json;
    json["generation"] = generation;
    json["used"] = used;
    json["shown"] = shown;
    json["dismissed"] = dismissed;
    // An absent value leaves its key out instead of writing null.
    if (lastShownAt) json["last_shown_at"] = *lastShownAt;
    if (lastWhatsNewVersion) json["last_whats_new_version"] = *lastWhatsNewVersion;
    return toBytes(json.dump());  // throws on a text that is no UTF-8
}

std::optional<TimePoint> MeetingTipFlags::date() const {
    if (!lastShownAt) return std::nullopt;
    return tryParseRFC3339(*lastShownAt);
}

// While no generation is known, only a negative one is stale, so a first reply with generation 0
// is accepted.
bool flagsAreStale(const MeetingTipState& state, const MeetingTipFlags& flags) {
    return state.serverGeneration ? flags.generation < *state.serverGeneration : flags.generation < 0;
}

void merge(MeetingTipState& state, const MeetingTipFlags& flags) {
    if (flagsAreStale(state, flags)) return;
    const std::int64_t g = flags.generation;
    // An unknown generation counts as 0 here: tips recorded before the first contact are united
    // with generation 0 but dropped for a higher one. With state 2 holding "chat" and flags 3
    // holding "search", only "search" remains.
    if ((!state.serverGeneration && g != 0) || (state.serverGeneration && *state.serverGeneration < g)) {
        state.used.clear();
        state.shown.clear();
        state.dismissed.clear();
        state.lastShownAt.reset();
    }
    // The release version outlives a change of generation, and the newer of the two wins: "0.9.0"
    // and "0.10.0" give "0.10.0".
    if (state.lastWhatsNewVersion && flags.lastWhatsNewVersion)
        state.lastWhatsNewVersion = newerVersion(*state.lastWhatsNewVersion, *flags.lastWhatsNewVersion);
    else if (flags.lastWhatsNewVersion) state.lastWhatsNewVersion = flags.lastWhatsNewVersion;
    state.serverGeneration = g;
    state.used.insert(flags.used.begin(), flags.used.end());
    state.shown.insert(flags.shown.begin(), flags.shown.end());
    state.dismissed.insert(flags.dismissed.begin(), flags.dismissed.end());
    if (!flags.lastShownAt) return;
    const std::optional<TimePoint> date = flags.date();
    if (!date) return;
    // Within a generation the date only moves forward; an earlier or unreadable one changes
    // nothing.
    if (!state.lastShownAt || *state.lastShownAt < *date) state.lastShownAt = date;
}

MeetingTipStore::MeetingTipStore(UserDefaults& defaults, std::optional<ServiceClient> client, Executor& executor)
    : defaults_(defaults), client_(std::move(client)), tasks_(executor) {}

// An exchange in flight still holds the old fence, so its finishSynchronizing() will do nothing.
// The busy flag must therefore be released here, or the store would stay busy.
void MeetingTipStore::renew() {
    fence_ = UUID::random();
    syncing_ = false;
    syncRequested_ = false;
}

void MeetingTipStore::activate(Identity identity, std::string token) {
    if (identity_ && identity_->userID == identity.userID && identity_->workspaceID == identity.workspaceID &&
        token_ == token)
        return;
    renew();
    // For an unchanged identity this returns early, and state and selection survive a mere change
    // of token. The token is set afterwards because a change of identity clears it.
    activate(std::move(identity));
    token_ = std::move(token);
}

void MeetingTipStore::activate(Identity identity) {
    if (identity_ && identity_->userID == identity.userID && identity_->workspaceID == identity.workspaceID) return;
    renew();
    token_.reset();
    identity_ = identity;
    selected_.set(std::nullopt);
    state_.set(MeetingTipPreferences::load(identity, defaults_));
}

// Sets the state directly instead of through update(), so the saved record is not overwritten with
// an empty one. sessionAccounts_ is kept, so signing in again does not earn a second tip.
void MeetingTipStore::clear() {
    renew();
    token_.reset();
    identity_.reset();
    selected_.set(std::nullopt);
    state_.set(MeetingTipState());
}

void MeetingTipStore::update(const std::function<void(MeetingTipState&)>& change) {
    if (!identity_) return;
    MeetingTipState copy = state_.get();
    change(copy);
    // A change without effect is neither published nor saved.
    if (copy == state_.get()) return;
    state_.set(copy);
    if (selected_.get() && copy.used.contains(std::string(rawValue(*selected_.get())))) selected_.set(std::nullopt);
    MeetingTipPreferences::save(copy, *identity_, defaults_);
}

void MeetingTipStore::select(const MeetingTipState::Context& context, TimePoint now) {
    if (!identity_) return;
    // Tested before the existing selection, so a recording or another hint withdraws a tip already
    // on show.
    if (context.recording || context.otherHint) {
        selected_.set(std::nullopt);
        return;
    }
    if (selected_.get()) return;
    selected_.set(state_.get().next(context, sessionAccounts_.contains(identity_->storageID()), now));
}

void MeetingTipStore::shown(MeetingTip tip, TimePoint now) {
    if (!identity_ || selected_.get() != tip) return;
    // The session's one tip is spent here and not in select(), so a tip chosen but never shown
    // costs nothing. A repeated call stops here and leaves the recorded date alone.
    if (!sessionAccounts_.insert(identity_->storageID()).second) return;
    update([&](MeetingTipState& state) { state.markShown(tip, now); });
}

void MeetingTipStore::dismiss(MeetingTip tip) {
    if (selected_.get() != tip) return;
    update([&](MeetingTipState& state) { state.dismiss(tip); });
    selected_.set(std::nullopt);
}

void MeetingTipStore::openGuide(MeetingTip tip) {
    if (selected_.get() == tip) selected_.set(std::nullopt);
}

void MeetingTipStore::applyFlags(const MeetingTipFlags& flags) {
    if (flagsAreStale(state_.get(), flags)) return;
    const std::int64_t before = state_.get().serverGeneration.value_or(0);
    const std::optional<MeetingTip> chosen = selected_.get();
    // Must be worked out before the merge, which adds the service's names to the local set and
    // would hide the difference.
    const bool shownElsewhere = chosen && flags.shown.contains(std::string(rawValue(*chosen))) &&
                                !state_.get().shown.contains(std::string(rawValue(*chosen)));
    update([&](MeetingTipState& state) { merge(state, flags); });
    const MeetingTipState& now = state_.get();
    // The selection survives only within the same generation, with at most two tips dismissed, and
    // if the tip was not newly shown, used or dismissed elsewhere.
    const bool keep = flags.generation == before && !shownElsewhere && now.dismissed.size() <= 2 && chosen &&
                      !now.used.contains(std::string(rawValue(*chosen))) &&
                      !now.dismissed.contains(std::string(rawValue(*chosen)));
    if (!keep) selected_.set(std::nullopt);
}

void MeetingTipStore::finishSynchronizing(const UUID& fence) {
    if (fence != fence_) return;
    // Cleared before the spawn, or the follow-up would find the store busy and merely queue itself
    // again. Requests share one flag, so several made meanwhile yield one run.
    syncing_ = false;
    if (syncRequested_) {
        syncRequested_ = false;
        tasks_.spawn(synchronize());
    }
}

Task<MeetingTipFlags> MeetingTipStore::readFlags(std::string token) const {
    return client_->assistant<MeetingTipFlags>("guidance", std::move(token), "GET");
}

Task<void> MeetingTipStore::synchronize() {
    if (!client_ || !token_ || !identity_) co_return;
    if (syncing_) {
        syncRequested_ = true;
        co_return;
    }
    const UUID fence = fence_;
    const std::string token = *token_;
    syncing_ = true;
    Attempt<MeetingTipFlags> read = co_await attempt(readFlags(token));
    if (read.failure || fence != fence_) {
        finishSynchronizing(fence);
        co_return;
    }
    // Merged before the body is built, so the PUT carries the union and not just the local tips.
    applyFlags(*read.value);
    std::optional<Bytes> body;
    // body() can throw on invalid text; letting that escape would leave syncing_ set.
    try {
        body = MeetingTipFlags::from(state_.get()).body();
    } catch (const std::exception&) {
        finishSynchronizing(fence);
        co_return;
    }
    Attempt<MeetingTipFlags> written =
        co_await attempt(client_->assistant<MeetingTipFlags>("guidance", token, "PUT", std::move(body)));
    if (!written.failure && fence == fence_) applyFlags(*written.value);
    finishSynchronizing(fence);
}

void MeetingTipStore::claimLocally(const std::string& version) {
    update([&](MeetingTipState& state) {
        state.lastWhatsNewVersion =
            state.lastWhatsNewVersion ? newerVersion(*state.lastWhatsNewVersion, version) : version;
        state.pendingWhatsNewVersion = version;
    });
}

Task<bool> MeetingTipStore::claimWhatsNew(std::string version) {
    if (!identity_) co_return false;
    // Comes before the busy test, so a claim already won but not yet presented is confirmed even
    // during another exchange.
    if (state_.get().pendingWhatsNewVersion == version) co_return true;
    if (syncing_) co_return false;
    // Reads the state afresh at each call: once before any request, and again after the service's
    // flags are merged.
    const auto seen = [&] {
        const std::optional<std::string>& last = state_.get().lastWhatsNewVersion;
        return last && compareVersions(version, *last) != std::strong_ordering::greater;
    };
    if (seen()) co_return false;
    const UUID fence = fence_;
    syncing_ = true;
    if (!client_ || !token_) {
        claimLocally(version);
        finishSynchronizing(fence);
        co_return true;
    }
    const std::string token = *token_;
    // A refusal (revoked access, 409, 403) is final; any other failure claims on this device.
    const auto failed = [&](const std::exception_ptr& error) {
        bool refused = false;
        try {
            // Rethrowing is how the type held by an exception_ptr is recovered.
            std::rethrow_exception(error);
        } catch (const ServiceError& service) {
            refused = service.kind() == ServiceError::Kind::unauthorized;
        } catch (const AssistantFailure& failure) {
            refused = failure.status == 409 || failure.status == 403;
        } catch (...) {}
        // After a change of identity or token the claim must not be recorded against the new
        // state.
        const bool local = !refused && fence == fence_;
        if (local) claimLocally(version);
        finishSynchronizing(fence);
        return local;
    };
    Attempt<MeetingTipFlags> read = co_await attempt(readFlags(token));
    if (read.failure) co_return failed(read.failure);
    if (fence != fence_) {
        finishSynchronizing(fence);
        co_return false;
    }
    applyFlags(*read.value);
    if (seen()) {
        finishSynchronizing(fence);
        co_return false;
    }
    nlohmann::ordered_json body;
    // The claim names the generation just read from the service.
    body["generation"] = read.value->generation;
    body["version"] = version;
    Attempt<WhatsNewClaimResult> claim = co_await attempt(
        client_->assistant<WhatsNewClaimResult>("guidance/whats-new/claim", token, "POST", toBytes(body.dump())));
    if (claim.failure) co_return failed(claim.failure);
    if (fence != fence_) {
        finishSynchronizing(fence);
        co_return false;
    }
    applyFlags(claim.value->flags);
    if (claim.value->claimed) update([&](MeetingTipState& state) { state.pendingWhatsNewVersion = version; });
    finishSynchronizing(fence);
    co_return claim.value->claimed;
}

void MeetingTipStore::whatsNewPresented(const std::string& version) {
    if (state_.get().pendingWhatsNewVersion != version) return;
    update([](MeetingTipState& state) { state.pendingWhatsNewVersion.reset(); });
}

Task<bool> MeetingTipStore::reset() {
    if (!client_ || !token_ || !identity_ || syncing_) co_return false;
    const UUID fence = fence_;
    const std::string token = *token_;
    syncing_ = true;
    Attempt<MeetingTipFlags> read = co_await attempt(readFlags(token));
    if (read.failure) {
        // With a renewed fence the busy flag may belong to a newer exchange, so it is left alone.
        if (fence == fence_) syncing_ = false;
        co_return false;
    }
    if (fence != fence_) co_return false;
    nlohmann::ordered_json body;
    body["generation"] = read.value->generation;
    Attempt<MeetingTipFlags> reply =
        co_await attempt(client_->assistant<MeetingTipFlags>("guidance/reset", token, "POST", toBytes(body.dump())));
    if (fence != fence_) co_return false;
    if (reply.failure) {
        syncing_ = false;
        co_return false;
    }
    applyFlags(*reply.value);
    selected_.set(std::nullopt);
    // Does not go through finishSynchronizing(), so a synchronisation requested meanwhile stays
    // queued until a later exchange ends.
    syncing_ = false;
    co_return true;
}

}  // namespace orvan
