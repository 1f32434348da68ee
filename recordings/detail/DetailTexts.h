#pragma once

// The words a person reads on a recording's page, its menus, its actions tab and the preview beside the home
// list, in one place. Texts keyed in the status-text table come from that table; these are the others. Texts
// with values are made by the functions below.

#include <cstddef>
#include <string>
#include <string_view>

namespace orvan {

namespace DetailTexts {

// The header.
inline constexpr const char* backToRecordings = "Back to Recordings";
inline constexpr const char* titleMenu = "Rename or pin";
inline constexpr const char* titleMenuMark = "  \u25be";
inline constexpr const char* transcriptTab = "Transcript";
inline constexpr const char* actionsTab = "Actions";
// "Actions  2" once the recording has results.
inline std::string actionsTabWithResults(std::size_t results) {
    return results >= 1 ? std::string(actionsTab) + "  " + std::to_string(results) : std::string(actionsTab);
}
inline constexpr const char* chatAbout = "Chat about this";
inline constexpr const char* translate = "Translate";
inline constexpr const char* share = "Share";
inline constexpr const char* more = "More";

// The title menu and the More menu.
inline constexpr const char* renameItem = "Rename\u2026";
inline constexpr const char* copyLinkItem = "Copy link";
// A menu item with its key after a tab, as a menu shows one.
inline std::string withKeys(std::string_view item, std::string_view keys) {
    return keys.empty() ? std::string(item) : std::string(item) + "\t" + std::string(keys);
}
inline constexpr const char* translateItem = "Translate\u2026";
inline constexpr const char* shareItem = "Share\u2026";
inline constexpr const char* retryUploadItem = "Retry upload";
inline constexpr const char* deleteHereItem = "Delete from this computer\u2026";
inline constexpr const char* deleteItem = "Delete\u2026";
inline constexpr const char* renameTitle = "Rename recording";

// The cards and the attention row.
inline constexpr const char* stoppedTag = "Stopped";
inline constexpr const char* retryUpload = "Retry upload";
inline constexpr const char* thisRecording = "This recording";
inline constexpr const char* signInAgain = "Sign in again";
inline constexpr const char* openAccount = "Open Orvan Account";
inline constexpr const char* retryTranscription = "Retry transcription";

// The transcript pane.
inline constexpr const char* showTranslation = "Show translation";
inline constexpr const char* hideTranslation = "Hide translation";

// The actions tab.
inline constexpr const char* aboutActions = "About actions";
inline constexpr const char* aboutActionsText =
    "An action is a reusable instruction with a model. Its result is saved for this recording and stays if the "
    "action is later removed.";
inline constexpr const char* actionsNeedTheAccount = "Actions run once the recording is on your account.";
inline constexpr const char* run = "Run";
inline constexpr const char* runningOnTranscript = "Running on the transcript\u2026";
inline constexpr const char* notRunHere = "Not run on this recording yet.";
inline constexpr const char* noActions = "No meeting actions are switched on. Choose them in Settings \u2192 Actions.";
inline constexpr const char* openActionsSettings = "Open Settings \u2192 Actions";
inline constexpr const char* shareResult = "Share";
inline constexpr const char* shareResultItem = "Share\u2026";
inline constexpr const char* copyAsMarkdown = "Copy as Markdown";
inline constexpr const char* copyAsPlainText = "Copy as plain text";
inline constexpr const char* copy = "Copy";
inline constexpr const char* runAgain = "Run again";
// "Insert into Notes", or "Insert into the app" when the app in front is not known.
inline std::string insertInto(std::string_view app) {
    return "Insert into " + (app.empty() ? std::string("the app") : std::string(app));
}

// The preview.
inline constexpr const char* open = "Open";
inline constexpr const char* audio = "Audio";
inline constexpr const char* language = "Language";

}  // namespace DetailTexts

}  // namespace orvan
