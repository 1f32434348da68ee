/*
 * Plain value types for the home feeds, with one from_json overload for each. Pages own their
 * items and carry an optional cursor for the next request; what the service may leave out is a
 * std::optional, so absence stays apart from zero, false or empty text. Equality is memberwise
 * throughout, so a new field joins the comparison by itself, but it is filled only once its
 * from_json reads it.
 */
#pragma once

// The records of the home feeds as the recordings service sends them: the decisions feed, the action items
// feed with its counts, the monthly summary, the monthly insights and the weekly recap. Decoded strictly (a
// required key absent, null or of another type fails the whole reply; unknown keys are ignored; dates by the
// service's timestamp rule); never written.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/Bytes.h"
#include "base/Time.h"
#include "base/UUID.h"

namespace orvan {

struct DecisionsPage {
    struct Decision {
        // Taken as text, whatever its form, while recordingID has to parse as a UUID.
        std::string id;
        UUID recordingID;
        std::string meetingTitle;
        TimePoint meetingDate;
        TimePoint createdAt;
        std::string text;
        std::optional<std::string> proposedBy;
        std::optional<UUID> sourceSegmentID;
        std::optional<double> sourceStartSeconds;

        bool operator==(const Decision&) const = default;
    };

    std::string workspaceID;
    std::vector<Decision> decisions;
    std::optional<std::string> nextCursor;  // sent back as "after"

    bool operator==(const DecisionsPage&) const = default;
};

// Equality covers revision and version too, so two copies of one item that differ in either are
// unequal.
struct HomeActionItem {
    UUID id;
    UUID resultID;
    UUID recordingID;
    std::string meetingTitle;
    std::optional<std::string> meetingDate;
    std::string revision;
    std::int64_t stepIndex = 0;
    std::string title;
    std::optional<std::string> ownerLabel;
    std::optional<std::string> dueLabel;
    std::optional<std::string> dueDate;
    // The service's own verdict, copied as sent; the decoder does not work it out from dueDate,
    // and the same goes for noDueDate.
    bool overdue = false;
    bool noDueDate = false;
    bool dateNeedsReview = false;
    bool assignedToMe = false;
    bool completed = false;
    std::int64_t version = 0;
    std::optional<std::string> ownerSpeakerBinding;
    // Compare the value, not the optional: a plain if (ownerIsMe) is also true when the service
    // sent false. The same holds for canEdit.
    std::optional<bool> ownerIsMe;
    std::optional<bool> canEdit;
    std::optional<UUID> sourceSegmentID;
    std::optional<double> sourceStartSeconds;

    bool operator==(const HomeActionItem&) const = default;
};

struct HomeActionItemsPage {
    // Sent beside the items and not derived from them. The items are one page, so items.size() may
    // be 50 while open is 120.
    struct Counts {
        std::int64_t open = 0;
        std::optional<std::int64_t> everyoneOpen;
        std::int64_t overdue = 0;
        std::int64_t noDueDate = 0;
        std::int64_t dateNeedsReview = 0;

        bool operator==(const Counts&) const = default;
    };

    std::string workspaceID;
    Counts counts;
    std::vector<HomeActionItem> items;
    std::optional<std::string> nextCursor;  // sent back as "after"

    // As from_json over the parsed body, with the same errors, reading each item as the parser reaches it.
    static HomeActionItemsPage decodeBody(const Bytes& body);

    bool operator==(const HomeActionItemsPage&) const = default;
};

// The decoder assigns by name, so its order may differ from the declaration order here; positional
// initialisation would follow the declaration.
struct HomeSummary {
    std::string workspaceID;
    TimePoint monthStart;
    TimePoint monthEnd;
    std::optional<std::int64_t> completedMeetingCount;
    std::int64_t meetingCount = 0;
    std::int64_t meetingsThisMonth = 0;
    // Compared exactly by ==, as doubles are: a sum of 0.1 and 0.2 is not equal to 0.3.
    double transcribedSeconds = 0;
    std::int64_t actionItemsThisMonth = 0;
    bool showTotals = false;

    bool operator==(const HomeSummary&) const = default;
};

struct MeetingInsights {
    struct Week {
        // Start and end stay text, so they cannot be compared with the TimePoint members of the
        // other records without parsing.
        std::string start;
        std::string end;
        double seconds = 0;

        bool operator==(const Week&) const = default;
    };
    struct Speaker {
        std::string name;
        double seconds = 0;

        bool operator==(const Speaker&) const = default;
    };
    struct Language {
        std::string code;
        // Passed on as sent; the decoder neither scales nor clamps it.
        double share = 0;

        bool operator==(const Language&) const = default;
    };

    std::string workspaceID;
    std::string month;
    std::optional<std::string> firstMonth;
    std::int64_t meetingCount = 0;
    double transcribedSeconds = 0;
    std::int64_t actionItemCount = 0;
    std::vector<Week> weeks;
    std::vector<std::int64_t> weekdays;
    std::vector<Speaker> speakers;
    std::vector<Language> languages;
    bool estimatedSpeech = false;

    bool operator==(const MeetingInsights&) const = default;
};

// Days and decisions are owned copies, so a recap stays valid after the JSON it came from is gone.
struct WeeklyRecap {
    struct Day {
        std::string date;
        double transcribedSeconds = 0;
        std::int64_t meetings = 0;

        bool operator==(const Day&) const = default;
    };
    struct Decision {
        std::string id;
        UUID recordingID;
        std::string meetingTitle;
        TimePoint meetingDate;
        std::string text;

        bool operator==(const Decision&) const = default;
    };

    std::string workspaceID;
    TimePoint weekStart;
    TimePoint weekEnd;
    std::int64_t meetingCount = 0;
    double transcribedSeconds = 0;
    std::int64_t actionItemCount = 0;
    std::vector<Day> days;
    // Text like Day::date; empty when the reply names no such day.
    std::optional<std::string> busiestDate;
    // Sent on its own. When nextDecisionCursor is set, decisions is just a part of the list, so
    // its size is no substitute for this count.
    std::int64_t decisionCount = 0;
    std::vector<Decision> decisions;
    std::optional<std::string> nextDecisionCursor;  // sent back as "after" with "limit" "100"

    bool operator==(const WeeklyRecap&) const = default;
};

// These stay in namespace orvan, where argument-dependent lookup finds them for the nested types
// too. Taking json by reference lets the header make do with the forward declarations.
void from_json(const nlohmann::json& json, DecisionsPage::Decision& decision);
void from_json(const nlohmann::json& json, DecisionsPage& page);
void from_json(const nlohmann::json& json, HomeActionItem& item);
void from_json(const nlohmann::json& json, HomeActionItemsPage::Counts& counts);
void from_json(const nlohmann::json& json, HomeActionItemsPage& page);
void from_json(const nlohmann::json& json, HomeSummary& summary);
void from_json(const nlohmann::json& json, MeetingInsights::Week& week);
void from_json(const nlohmann::json& json, MeetingInsights::Speaker& speaker);
void from_json(const nlohmann::json& json, MeetingInsights::Language& language);
void from_json(const nlohmann::json& json, MeetingInsights& insights);
void from_json(const nlohmann::json& json, WeeklyRecap::Day& day);
void from_json(const nlohmann::json& json, WeeklyRecap::Decision& decision);
void from_json(const nlohmann::json& json, WeeklyRecap& recap);

}  // namespace orvan
