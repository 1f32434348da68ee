#pragma once

// The four milestones of a user's meetings and the ledger per identity (user defaults, "milestones." +
// storage id) that announces each at most once, keeps the announced one pending until it is dismissed, and
// grants each animation once.

#include <array>
#include <optional>
#include <string_view>

#include "recordings/service/HomeRecords.h"
#include "recordings/store/Identity.h"

namespace orvan {

class UserDefaults;

enum class MeetingMilestone { firstTranscript, tenHours, fiftyHours, hundredMeetings };

inline constexpr std::array<MeetingMilestone, 4> allMeetingMilestones{
    MeetingMilestone::firstTranscript, MeetingMilestone::tenHours, MeetingMilestone::fiftyHours,
    MeetingMilestone::hundredMeetings};

std::string_view rawValue(MeetingMilestone milestone);
std::optional<MeetingMilestone> meetingMilestone(std::string_view rawValue);
std::string_view title(MeetingMilestone milestone);
std::string_view milestoneDetail(MeetingMilestone milestone);

namespace MeetingMilestones {

// The milestone to show now: the pending one while it still holds, else, when the completed count rose past
// every earlier summary, the highest newly reached one (the lower ones reached with it are passed over).
// None for a summary of another workspace or without a completed count; the ledger is then left alone.
std::optional<MeetingMilestone> update(const HomeSummary& summary, const Identity& identity, UserDefaults& defaults);
void dismiss(const Identity& identity, UserDefaults& defaults);
// True the first time it is asked for a milestone and identity.
bool claimAnimation(MeetingMilestone milestone, const Identity& identity, UserDefaults& defaults);

}  // namespace MeetingMilestones

}  // namespace orvan
