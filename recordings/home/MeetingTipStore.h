#pragma once

// The guidance store: the active identity's tip record (MeetingTipState), the one tip to show now, and the
// exchange with the recordings service's guidance flags, so that a tip shown, used or dismissed on one device
// is not offered on another, a reset reaches every device, and one device claims each release's what's-new.
// Without a service (or when it cannot be reached) it works, and claims, locally.
//
// Main thread only. One exchange (synchronisation, claim or reset) runs at a time; `fence` is renewed on
// every change of identity, token or whole state, and an exchange that finds it renewed after a wait drops
// its reply. The one task the store starts itself, the follow-up synchronisation a busy synchronize() asked
// for, lives in its task scope.

#include <compare>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "base/Bytes.h"
#include "base/Observable.h"
#include "base/UUID.h"
#include "base/async/Attempt.h"
#include "base/async/Task.h"
#include "base/async/TaskScope.h"
#include "recordings/home/MeetingTips.h"
#include "recordings/home/ReleaseVersions.h"
#include "recordings/service/ServiceClient.h"

namespace orvan {

class UserDefaults;

// The guidance record as the service keeps it. Tip names pass as they stand (a newer client's too).
struct MeetingTipFlags {
    std::int64_t generation = 0;
    std::set<std::string> used;
    std::set<std::string> shown;
    std::set<std::string> dismissed;
    std::optional<std::string> lastShownAt;  // ISO 8601
    std::optional<std::string> lastWhatsNewVersion;

    static MeetingTipFlags from(const MeetingTipState& state);
    // The wire object ("generation", "used", "shown", "dismissed", "last_shown_at", "last_whats_new_version").
    Bytes body() const;
    std::optional<TimePoint> date() const;

    bool operator==(const MeetingTipFlags&) const = default;
};

void from_json(const nlohmann::json& json, MeetingTipFlags& flags);

struct WhatsNewClaimResult {
    bool claimed = false;
    MeetingTipFlags flags;
};

void from_json(const nlohmann::json& json, WhatsNewClaimResult& result);

// Flags older than the state's generation change nothing; a newer generation empties the local tip sets and
// the last-shown date before uniting.
bool flagsAreStale(const MeetingTipState& state, const MeetingTipFlags& flags);
void merge(MeetingTipState& state, const MeetingTipFlags& flags);

class MeetingTipStore {
public:
    MeetingTipStore(UserDefaults& defaults, std::optional<ServiceClient> client, Executor& executor);

    void activate(Identity identity, std::string token);
    void activate(Identity identity);
    void clear();

    void update(const std::function<void(MeetingTipState&)>& change);
    void select(const MeetingTipState::Context& context, TimePoint now);
    void shown(MeetingTip tip, TimePoint now);
    void dismiss(MeetingTip tip);
    void openGuide(MeetingTip tip);

    Task<void> synchronize();
    // True when this device is to present the release's what's-new.
    Task<bool> claimWhatsNew(std::string version);
    void whatsNewPresented(const std::string& version);
    // True when the service reset the guidance and its new flags were applied.
    Task<bool> reset();

    const ObservableValue<MeetingTipState>& state() const { return state_; }
    const ObservableValue<std::optional<MeetingTip>>& selected() const { return selected_; }
    const std::optional<Identity>& identity() const { return identity_; }
    bool isSynchronizing() const { return syncing_; }

private:
    void renew();
    void applyFlags(const MeetingTipFlags& flags);
    void finishSynchronizing(const UUID& fence);
    void claimLocally(const std::string& version);
    Task<MeetingTipFlags> readFlags(std::string token) const;

    UserDefaults& defaults_;
    std::optional<ServiceClient> client_;
    ObservableValue<MeetingTipState> state_;
    ObservableValue<std::optional<MeetingTip>> selected_;
    std::optional<Identity> identity_;
    std::set<std::string> sessionAccounts_;
    std::optional<std::string> token_;
    UUID fence_ = UUID::random();
    bool syncing_ = false;
    bool syncRequested_ = false;
    TaskScope tasks_;  // last: the follow-up synchronisation ends before the rest goes
};

}  // namespace orvan
