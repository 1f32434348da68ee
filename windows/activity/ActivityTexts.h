#pragma once

// The words a person reads on the Activity page that are not worked out from its rows, in one place. The
// summary and the cards' empty lines come from ActivityPageRules, the Stop button's label from the status-text
// table.

namespace orvan::ActivityTexts {

inline constexpr const char* title = "Activity";
inline constexpr const char* more = "More";
inline constexpr const char* refresh = "Refresh";
inline constexpr const char* emptyExplanation =
    "Answers, research, recordings and uploads appear here while they run, on this computer and on your account.";
inline constexpr const char* macCard = "On this computer";
inline constexpr const char* macCardSubtitle = "jobs this computer runs itself";
inline constexpr const char* serverCard = "On the server";
inline constexpr const char* serverCardSubtitle = "answers, research, transcription and actions run on your account";
inline constexpr const char* footer =
    "Stop ends a job on this computer at once. A server job that is already finishing cannot be stopped — the "
    "confirmation says so. No money here: usage is in your Orvan Account.";
// The tag of an import at its last step, which no Stop can end any more.
inline constexpr const char* importLastStep = "Finishing · it can no longer be stopped";
inline constexpr const char* open = "Open";
inline constexpr const char* retry = "Retry";

// The footer's key hints.
inline constexpr const char* activityHint = "Activity";
inline constexpr const char* stopHint = "Stop selected";
inline constexpr const char* openHint = "Open";

}  // namespace orvan::ActivityTexts
