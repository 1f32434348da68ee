/*
 * Decides which milestone to offer an identity and remembers it in a JSON ledger in UserDefaults.
 * update reads the ledger, keeps a pending milestone or picks a newly reached one, and writes the
 * result back as pending; later calls return the same milestone until dismiss removes it or its
 * condition no longer holds. claimAnimation uses a separate set in the same ledger, so that a
 * milestone animates once. No call keeps the ledger in memory afterwards.
 */
#include "recordings/home/MeetingMilestones.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/Bytes.h"
#include "base/Json.h"
#include "base/Text.h"
#include "os/defaults/UserDefaults.h"

namespace orvan {

// These texts are what the ledger stores; a changed one would make ledgers that hold the old text
// count as unreadable.
std::string_view rawValue(MeetingMilestone milestone) {
    switch (milestone) {
        case MeetingMilestone::firstTranscript: return "firstTranscript";
        case MeetingMilestone::tenHours: return "tenHours";
        case MeetingMilestone::fiftyHours: return "fiftyHours";
        case MeetingMilestone::hundredMeetings: return "hundredMeetings";
    }
    return {};
}

std::optional<MeetingMilestone> meetingMilestone(std::string_view text) {
    for (MeetingMilestone m : allMeetingMilestones)
        if (rawValue(m) == text) return m;
    return std::nullopt;
}

std::string_view title(MeetingMilestone milestone) {
    switch (milestone) {
        case MeetingMilestone::firstTranscript: return "Your first transcript is ready";
        case MeetingMilestone::tenHours: return "10 hours transcribed";
        case MeetingMilestone::fiftyHours: return "50 hours transcribed";
        case MeetingMilestone::hundredMeetings: return "100 meetings captured";
    }
    return {};
}

std::string_view milestoneDetail(MeetingMilestone milestone) {
    switch (milestone) {
        case MeetingMilestone::firstTranscript: return "Your conversation is ready to search and ask about.";
        case MeetingMilestone::tenHours: return "That\u2019s 10 hours of conversations you can search and ask about.";
        case MeetingMilestone::fiftyHours: return "That\u2019s 50 hours of conversations you can search and ask about.";
        case MeetingMilestone::hundredMeetings: return "A hundred conversations, together in Orvan.";
    }
    return {};
}

namespace MeetingMilestones {
namespace {

struct Ledger {
    std::int64_t completedHighWater = 0;
    // Milestones already offered, and those passed over in favour of one further on in the list.
    std::set<MeetingMilestone> shown;
    std::set<MeetingMilestone> animated;
    std::optional<MeetingMilestone> pending;
};

std::string milestonesKey(const Identity& identity) { return "milestones." + identity.storageID(); }

std::set<MeetingMilestone> milestonesOf(const nlohmann::json& array) {
    std::set<MeetingMilestone> out;
    for (const nlohmann::json& item : array) {
        std::optional<MeetingMilestone> m = meetingMilestone(item.get<std::string>());
        // Caught in read, where one unknown text makes the whole ledger the initial one.
        if (!m) throw std::invalid_argument("not a milestone");
        out.insert(*m);
    }
    return out;
}

// An absent or unreadable ledger is the initial one.
Ledger read(const Identity& identity, const UserDefaults& defaults) {
    const std::optional<Bytes> data = defaults.data(milestonesKey(identity));
    if (!data) return {};
    try {
        const nlohmann::json json = parseJson(*data);
        const nlohmann::json& high = json.at("completedHighWater");
        // get would convert a fraction such as 2.5 without complaint, so the type is tested first.
        if (!high.is_number_integer()) return {};
        const nlohmann::json& shown = json.at("shown");
        const nlohmann::json& animated = json.at("animated");
        if (!shown.is_array() || !animated.is_array()) return {};
        Ledger ledger{high.get<std::int64_t>(), milestonesOf(shown), milestonesOf(animated), std::nullopt};
        if (json.contains("pending") && !json["pending"].is_null()) {
            ledger.pending = meetingMilestone(json["pending"].get<std::string>());
            if (!ledger.pending) return {};
        }
        return ledger;
    } catch (const std::exception&) {
        return {};
    }
}

void write(const Ledger& ledger, const Identity& identity, UserDefaults& defaults) {
    nlohmann::ordered_json json;
    json["completedHighWater"] = ledger.completedHighWater;
    json["shown"] = nlohmann::ordered_json::array();
    for (MeetingMilestone m : ledger.shown) json["shown"].push_back(std::string(rawValue(m)));
    json["animated"] = nlohmann::ordered_json::array();
    for (MeetingMilestone m : ledger.animated) json["animated"].push_back(std::string(rawValue(m)));
    if (ledger.pending) json["pending"] = std::string(rawValue(*ledger.pending));
    defaults.set(milestonesKey(identity), toBytes(json.dump()));
}

bool holds(MeetingMilestone milestone, const HomeSummary& summary, std::int64_t completed) {
    switch (milestone) {
        case MeetingMilestone::firstTranscript: return completed >= 1;
        // 10 hours of 3600 s are 36,000 and 50 hours are 180,000; the exact limit counts as
        // reached.
        case MeetingMilestone::tenHours: return summary.transcribedSeconds >= 36'000.0;
        case MeetingMilestone::fiftyHours: return summary.transcribedSeconds >= 180'000.0;
        case MeetingMilestone::hundredMeetings: return summary.meetingCount >= 100;
    }
    return false;
}

}  // namespace

std::optional<MeetingMilestone> update(const HomeSummary& summary, const Identity& identity, UserDefaults& defaults) {
    if (text::fold(summary.workspaceID, true, false) != text::fold(identity.workspaceID, true, false))
        return std::nullopt;
    // Returns before the ledger is touched, so a summary without the count leaves a pending
    // milestone as it was.
    if (!summary.completedMeetingCount) return std::nullopt;
    Ledger ledger = read(identity, defaults);
    const std::int64_t completed = *summary.completedMeetingCount;
    // Kept as a maximum, so a count that falls and climbs back to its old height does not start
    // the search again.
    const std::int64_t highWater = std::max(completed, ledger.completedHighWater);
    std::optional<MeetingMilestone> result;
    bool decided = false;
    if (ledger.pending) {
        // A pending firstTranscript settles the call either way: with no completed meeting it
        // yields none and stops being pending. Another one whose condition fails lets the search
        // below run.
        if (*ledger.pending == MeetingMilestone::firstTranscript) {
            if (completed >= 1) result = MeetingMilestone::firstTranscript;
            decided = true;
        } else if (holds(*ledger.pending, summary, completed)) {
            result = ledger.pending;
            decided = true;
        }
    }
    // The search needs a new high in completed meetings. If the hours pass 10 while the count
    // stays at 5, 5 < 5 is false and tenHours waits until the count is 6.
    if (!decided && completed >= 1 && ledger.completedHighWater < completed) {
        std::vector<MeetingMilestone> reached;
        for (MeetingMilestone m : allMeetingMilestones)
            if (holds(m, summary, completed)) reached.push_back(m);
        // Goes from the end of the list, so of several new milestones the last is offered. It and
        // the reached ones before it are marked shown, so those do not turn up afterwards. One
        // reached late can still be offered when a later one in the list was shown already.
        for (auto it = reached.rbegin(); it != reached.rend(); ++it) {
            if (ledger.shown.contains(*it)) continue;
            result = *it;
            for (auto below = it; below != reached.rend(); ++below) ledger.shown.insert(*below);
            break;
        }
    }
    ledger.completedHighWater = highWater;
    ledger.pending = result;
    write(ledger, identity, defaults);
    return result;
}

void dismiss(const Identity& identity, UserDefaults& defaults) {
    Ledger ledger = read(identity, defaults);
    // The milestone stays in shown, so the search in update does not pick it again.
    ledger.pending.reset();
    write(ledger, identity, defaults);
}

bool claimAnimation(MeetingMilestone milestone, const Identity& identity, UserDefaults& defaults) {
    Ledger ledger = read(identity, defaults);
    // insert tells whether the milestone was new; a repeated claim returns without writing.
    if (!ledger.animated.insert(milestone).second) return false;
    write(ledger, identity, defaults);
    return true;
}

}  // namespace MeetingMilestones

}  // namespace orvan
