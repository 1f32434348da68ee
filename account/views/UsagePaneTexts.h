/*
 * Holds the pane's fixed wording as constants, plus one helper that picks a figure's singular or
 * plural. Some strings carry escaped typographic characters, so they need decoding as UTF-8 when
 * turned into Qt strings.
 */
#pragma once

// The words a person reads in the time-saved pane and its reset confirmation, in one place.

namespace orvan::UsagePaneTexts {

inline constexpr const char* windowTitle = "Time saved";
// Stands in the large total until the first render; an empty month reads the same.
inline constexpr const char* totalPlaceholder = "0 m";
inline constexpr const char* savedLine = "saved with Orvan, give or take";
inline constexpr const char* actions = "actions";
inline constexpr const char* chats = "chats";
inline constexpr const char* answersInserted = "answers inserted";
// The singular partners of the three plurals above. figureLabel() takes both forms and uses the
// singular for exactly 1, so 0 reads "chats".
inline constexpr const char* action = "action";
inline constexpr const char* chat = "chat";
inline constexpr const char* answerInserted = "answer inserted";

// A figure's label as its count reads: "1" over "chat", "2" over "chats".
inline const char* figureLabel(long long count, const char* one, const char* other) { return count == 1 ? one : other; }

inline constexpr const char* breakdownTitle = "Where the time went";
// Names the two columns at the right of each row: its count and its estimated time.
inline constexpr const char* breakdownNote = "count \u00B7 estimate";
inline constexpr const char* nothingCounted = "Nothing counted this month yet";

inline constexpr const char* countedTitle = "How it\u2019s counted";
inline constexpr const char* aboutCounting = "About how it\u2019s counted";
// Serves both as the switch's own name and as the title of its row.
inline constexpr const char* countOnlyWhenUsed = "Count a chat only when an answer is used";
inline constexpr const char* countOnlyWhenUsedNote = "Inserted, copied or shared";
inline constexpr const char* resetStatistics = "Reset statistics\u2026";
inline constexpr const char* editEstimates = "Edit estimates\u2026";
inline constexpr const char* editEstimatesTitle = "Edit estimates";

inline constexpr const char* resetTitle = "Reset statistics?";
inline constexpr const char* resetBody = "The counts go on every device, for good. Estimates stay as they are.";
inline constexpr const char* cancel = "Cancel";
inline constexpr const char* reset = "Reset";

}  // namespace orvan::UsagePaneTexts
