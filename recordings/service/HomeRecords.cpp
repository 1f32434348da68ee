/*
 * Turns the JSON replies of the home feeds into the structs of HomeRecords.h, throwing at the
 * first member that fails to decode. A page's decoder asks for a vector of its item type, and the
 * from_json overload for that type does the rest. Members are read in statement order, which
 * decides the error reported when a reply has several bad members. Action items take a quicker
 * route: one lookup finds an object's keys together, and decodeBody handles the items while the
 * body is still being parsed. That route has to keep the order and the error paths of the plain
 * one.
 */
#include "recordings/service/HomeRecords.h"

#include <array>
#include <nlohmann/json.hpp>

#include "base/Json.h"
#include "base/JsonStreaming.h"
#include "recordings/service/ServiceReply.h"

namespace orvan {

namespace {

// These short forms differ in the type they ask for and in whether the key may be missing. Errors
// of the required ones pass straight through to the caller.
std::string text(const nlohmann::json& json, const char* key) { return jsonRequire<std::string>(json, key); }
std::optional<std::string> optionalText(const nlohmann::json& json, const char* key) {
    return jsonOptional<std::string>(json, key);
}
std::int64_t integer(const nlohmann::json& json, const char* key) { return jsonRequire<std::int64_t>(json, key); }
double number(const nlohmann::json& json, const char* key) { return jsonRequire<double>(json, key); }
bool flag(const nlohmann::json& json, const char* key) { return jsonRequire<bool>(json, key); }

}  // namespace

// A throw part-way leaves the decision partly filled, so code that catches the error must drop the
// object.
void from_json(const nlohmann::json& json, DecisionsPage::Decision& decision) {
    decision.id = text(json, "id");
    decision.text = text(json, "text");
    decision.recordingID = requireUUID(json, "recording_id");
    decision.meetingTitle = text(json, "meeting_title");
    decision.meetingDate = requireServiceTime(json, "meeting_date");
    decision.createdAt = requireServiceTime(json, "created_at");
    // The last three may be missing from a reply; an empty optional keeps that apart from empty
    // text or a start at 0 seconds.
    decision.proposedBy = optionalText(json, "proposed_by");
    decision.sourceSegmentID = optionalUUID(json, "source_segment_id");
    decision.sourceStartSeconds = jsonOptional<double>(json, "source_start_seconds");
}

void from_json(const nlohmann::json& json, DecisionsPage& page) {
    // Decisions come before the page's own members, so a reply with a bad decision and no
    // "workspace_id" reports the decision. One bad decision fails the page; none is skipped.
    page.decisions = jsonRequire<std::vector<DecisionsPage::Decision>>(json, "decisions");
    page.workspaceID = text(json, "workspace_id");
    page.nextCursor = optionalText(json, "next_cursor");
}

// A page holds many items: their keys are found in one walk beside the object's own (sorted) members.
constexpr std::array<std::string_view, 22> kActionItemKeys = {
    "assigned_to_me", "can_edit",    "completed",         "date_needs_review",     "due_date",
    "due_label",      "id",          "meeting_date",      "meeting_title",         "no_due_date",
    "overdue",        "owner_is_me", "owner_label",       "owner_speaker_binding", "recording_id",
    "result_id",      "revision",    "source_segment_id", "source_start_seconds",  "step_index",
    "title",          "version"};

// The place of a key in kActionItemKeys, found while compiling.
consteval std::size_t actionItemKey(std::string_view key) {
    // Runs in the compiler, so the linear search costs nothing at run time: "id" becomes index 6
    // and "version" index 21.
    for (std::size_t i = 0; i < kActionItemKeys.size(); ++i) {
        if (kActionItemKeys[i] == key) return i;
    }
    // Reaching a throw during constant evaluation is a compile error, so a misspelt key stops the
    // build instead of reading a wrong slot.
    throw "not a key of an action item";
}

void from_json(const nlohmann::json& json, HomeActionItem& item) {
    // Slot i of m belongs to kActionItemKeys[i]. The walk relies on ascending order on both sides,
    // so a new key goes in at its sorted place and the array's size grows with it.
    const auto m = jsonMembers(json, kActionItemKeys);
// Expands to two arguments, the slot and the key's text: "id" gives m[6], "id". Writing the key
// once keeps the two from drifting apart.
#define ORVAN_MEMBER(key) m[actionItemKey(key)], key
    item.id = requireUUIDMember(ORVAN_MEMBER("id"));
    item.resultID = requireUUIDMember(ORVAN_MEMBER("result_id"));
    item.recordingID = requireUUIDMember(ORVAN_MEMBER("recording_id"));
    item.meetingTitle = jsonRequireMember<std::string>(ORVAN_MEMBER("meeting_title"));
    // Kept as the text sent, without the timestamp rule that a decision's meeting date goes
    // through; due_date is treated likewise.
    item.meetingDate = jsonOptionalMember<std::string>(ORVAN_MEMBER("meeting_date"));
    item.revision = jsonRequireMember<std::string>(ORVAN_MEMBER("revision"));
    item.stepIndex = jsonRequireMember<std::int64_t>(ORVAN_MEMBER("step_index"));
    item.title = jsonRequireMember<std::string>(ORVAN_MEMBER("title"));
    item.ownerLabel = jsonOptionalMember<std::string>(ORVAN_MEMBER("owner_label"));
    item.dueLabel = jsonOptionalMember<std::string>(ORVAN_MEMBER("due_label"));
    item.dueDate = jsonOptionalMember<std::string>(ORVAN_MEMBER("due_date"));
    item.overdue = jsonRequireMember<bool>(ORVAN_MEMBER("overdue"));
    item.noDueDate = jsonRequireMember<bool>(ORVAN_MEMBER("no_due_date"));
    item.dateNeedsReview = jsonRequireMember<bool>(ORVAN_MEMBER("date_needs_review"));
    item.assignedToMe = jsonRequireMember<bool>(ORVAN_MEMBER("assigned_to_me"));
    item.completed = jsonRequireMember<bool>(ORVAN_MEMBER("completed"));
    item.version = jsonRequireMember<std::int64_t>(ORVAN_MEMBER("version"));
    item.ownerSpeakerBinding = jsonOptionalMember<std::string>(ORVAN_MEMBER("owner_speaker_binding"));
    // An absent flag stays empty, so the code that uses it has to choose what unknown means.
    item.ownerIsMe = jsonOptionalMember<bool>(ORVAN_MEMBER("owner_is_me"));
    item.canEdit = jsonOptionalMember<bool>(ORVAN_MEMBER("can_edit"));
    item.sourceSegmentID = optionalUUIDMember(ORVAN_MEMBER("source_segment_id"));
    item.sourceStartSeconds = jsonOptionalMember<double>(ORVAN_MEMBER("source_start_seconds"));
#undef ORVAN_MEMBER
}

void from_json(const nlohmann::json& json, HomeActionItemsPage::Counts& counts) {
    counts.open = integer(json, "open");
    // May be missing, and an empty value is not a count of 0.
    counts.everyoneOpen = jsonOptional<std::int64_t>(json, "everyone_open");
    counts.overdue = integer(json, "overdue");
    counts.noDueDate = integer(json, "no_due_date");
    counts.dateNeedsReview = integer(json, "date_needs_review");
}

// decodeBody repeats this sequence by hand: workspace, counts, items, cursor. A change here needs
// the same change there, or the two would treat one reply differently.
void from_json(const nlohmann::json& json, HomeActionItemsPage& page) {
    page.workspaceID = text(json, "workspace_id");
    page.counts = jsonRequire<HomeActionItemsPage::Counts>(json, "counts");
    page.items = jsonRequire<std::vector<HomeActionItem>>(json, "items");
    page.nextCursor = optionalText(json, "next_cursor");
}

HomeActionItemsPage HomeActionItemsPage::decodeBody(const Bytes& body) {
    // The items are decoded as they are read; the first failure among them is reported where from_json would
    // report it, after the members read before "items".
    std::vector<HomeActionItem> items;
    // Holds the first item error until the members ahead of "items" are checked, since the body
    // may carry the items before them.
    std::exception_ptr failure;
    // The callbacks capture items and failure by reference, so both locals must outlive the parse.
    StreamedMember member{.key = "items",
                          .begin =
                              [&] {
                                  // A new array drops the items and the error an earlier one left,
                                  // so with a repeated "items" key the last array counts.
                                  items.clear();
                                  failure = nullptr;
                              },
                          .element =
                              [&](std::size_t index, nlohmann::json&& element) {
                                  // Once an item has failed, later ones are passed over, but
                                  // parsing goes on: a syntax error further down still comes out
                                  // of parseJson, ahead of the item error.
                                  if (failure) return;
                                  try {
                                      items.push_back(jsonDecode<HomeActionItem>(element));
                                  } catch (const JsonError& e) {
                                      // The path is built from the inside out, index first and
                                      // then key, so a failure at index 2 lies under "items", then
                                      // 2, then the item's own key.
                                      failure =
                                          std::make_exception_ptr(e.prefixedWithIndex(index).prefixedWithKey("items"));
                                  }
                              }};
    const nlohmann::json json = parseJson(body, member);
    HomeActionItemsPage page;
    // From here the order is that of from_json: with bad counts and a bad item, the error of the
    // counts wins.
    page.workspaceID = text(json, "workspace_id");
    page.counts = jsonRequire<HomeActionItemsPage::Counts>(json, "counts");
    // Nothing was streamed, as when "items" is absent; reading it the plain way raises the error
    // from_json would raise.
    if (!member.streamed) {
        page.items = jsonRequire<std::vector<HomeActionItem>>(json, "items");
    } else if (failure) {
        std::rethrow_exception(failure);
    } else {
        page.items = std::move(items);
    }
    // Comes after the items, so a bad cursor is reported only when the items were good.
    page.nextCursor = optionalText(json, "next_cursor");
    return page;
}

void from_json(const nlohmann::json& json, HomeSummary& summary) {
    summary.workspaceID = text(json, "workspace_id");
    summary.monthStart = requireServiceTime(json, "month_start");
    summary.monthEnd = requireServiceTime(json, "month_end");
    summary.meetingCount = integer(json, "meeting_count");
    summary.completedMeetingCount = jsonOptional<std::int64_t>(json, "completed_meeting_count");
    summary.meetingsThisMonth = integer(json, "meetings_this_month");
    summary.transcribedSeconds = number(json, "transcribed_seconds");
    summary.actionItemsThisMonth = integer(json, "action_items_this_month");
    summary.showTotals = flag(json, "show_totals");
}

void from_json(const nlohmann::json& json, MeetingInsights::Week& week) {
    week.start = text(json, "start");
    week.end = text(json, "end");
    week.seconds = number(json, "seconds");
}

void from_json(const nlohmann::json& json, MeetingInsights::Speaker& speaker) {
    speaker.name = text(json, "name");
    speaker.seconds = number(json, "seconds");
}

void from_json(const nlohmann::json& json, MeetingInsights::Language& language) {
    language.code = text(json, "code");
    language.share = number(json, "share");
}

void from_json(const nlohmann::json& json, MeetingInsights& insights) {
    insights.month = text(json, "month");
    insights.weeks = jsonRequire<std::vector<MeetingInsights::Week>>(json, "weeks");
    // Taken at whatever length the reply has, so readers should go by size().
    insights.weekdays = jsonRequire<std::vector<std::int64_t>>(json, "weekdays");
    insights.speakers = jsonRequire<std::vector<MeetingInsights::Speaker>>(json, "speakers");
    insights.languages = jsonRequire<std::vector<MeetingInsights::Language>>(json, "languages");
    insights.workspaceID = text(json, "workspace_id");
    insights.firstMonth = optionalText(json, "first_month");
    insights.meetingCount = integer(json, "meeting_count");
    insights.transcribedSeconds = number(json, "transcribed_seconds");
    insights.actionItemCount = integer(json, "action_item_count");
    insights.estimatedSpeech = flag(json, "estimated_speech");
}

void from_json(const nlohmann::json& json, WeeklyRecap::Day& day) {
    day.date = text(json, "date");
    day.transcribedSeconds = number(json, "transcribed_seconds");
    day.meetings = integer(json, "meetings");
}

// Has no creation time, proposer or source, unlike DecisionsPage::Decision, so the two types need
// separate overloads.
void from_json(const nlohmann::json& json, WeeklyRecap::Decision& decision) {
    decision.id = text(json, "id");
    decision.recordingID = requireUUID(json, "recording_id");
    decision.meetingTitle = text(json, "meeting_title");
    decision.meetingDate = requireServiceTime(json, "meeting_date");
    decision.text = text(json, "text");
}

void from_json(const nlohmann::json& json, WeeklyRecap& recap) {
    recap.workspaceID = text(json, "workspace_id");
    recap.weekStart = requireServiceTime(json, "week_start");
    recap.weekEnd = requireServiceTime(json, "week_end");
    recap.meetingCount = integer(json, "meeting_count");
    recap.transcribedSeconds = number(json, "transcribed_seconds");
    recap.actionItemCount = integer(json, "action_item_count");
    recap.days = jsonRequire<std::vector<WeeklyRecap::Day>>(json, "days");
    recap.busiestDate = optionalText(json, "busiest_date");
    recap.decisionCount = integer(json, "decision_count");
    // A week without decisions has to arrive as an empty array; leaving the key out fails the
    // reply.
    recap.decisions = jsonRequire<std::vector<WeeklyRecap::Decision>>(json, "decisions");
    recap.nextDecisionCursor = optionalText(json, "next_decision_cursor");
}

}  // namespace orvan
