/*
 * Holds fixed English words as compile-time constants, and builds the texts that carry a value
 * with small functions returning a new string. The functions only join what they are given: times,
 * durations, key names and language names arrive already formatted, and nothing is trimmed,
 * checked or translated here. Counts are the exception, since they come in as numbers and pick the
 * singular or plural noun. There is no state, so the order of calls doesn't matter.
 */
#pragma once

// The words a person reads on the live recorder page and in the transcript views, in one place. Texts keyed in
// the status-text table ("recorder.pill.paused", ...) come from that table; these are the others. Texts with
// values are made by the functions below.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/CountText.h"

namespace orvan {

namespace RecorderTexts {

// The title and the controls.
inline constexpr const char* titlePlaceholder = "Title";
inline constexpr const char* rename = "Rename";
inline constexpr const char* pause = "Pause";
inline constexpr const char* resume = "Resume";
inline constexpr const char* finish = "Finish";
// RecorderView uses this for the tooltip of the Finish button: with "Ctrl+Shift+F" it gives
// "Finish (Ctrl+Shift+F)". The brackets stay even when keys is empty.
inline std::string finishWithKeys(std::string_view keys) {
    return std::string(finish) + " (" + std::string(keys) + ")";
}
// An ellipsis alone says nothing to a screen reader, so the button showing this label takes `more`
// as its accessible name.
inline constexpr const char* moreLabel = "\u2026";
inline constexpr const char* more = "More";
inline constexpr const char* backToRecordings = "Back to Recordings";

// The recovery actions under the status, and in More.
inline constexpr const char* continueOffline = "Continue offline";
inline constexpr const char* stayLive = "Stay live";
inline constexpr const char* goLiveAgain = "Go live again";
inline constexpr const char* tryAgain = "Try again";
inline constexpr const char* signInAgain = "Sign in again";

// The status.
inline constexpr const char* sleptPill = "Paused while this computer slept";
// With "10:02" and "10:40" this reads "Capture paused at 10:02 while the computer slept · resumed
// 10:40".
inline std::string sleptLine(std::string_view pausedAt, std::string_view resumedAt) {
    return "Capture paused at " + std::string(pausedAt) + " while the computer slept \u00b7 resumed " +
           std::string(resumedAt);
}
inline constexpr const char* offlineModePill = "Recording \u00b7 offline mode";
inline constexpr const char* offlineModeLine =
    "Saved on this device only. No upload, no live text. Finish closes the file here.";

// The banner across the page.
inline constexpr const char* offlineBold = "Offline.";
inline constexpr const char* offlineBanner =
    "Recording continues and audio keeps saving on this computer. Upload and live text resume by themselves when "
    "the connection returns \u2014 nothing to do.";
inline constexpr const char* noCreditBold = "Out of credit.";
inline constexpr const char* noCreditBanner =
    "Recording continues and audio is kept on this computer. Transcription and translation are paused until the "
    "workspace has credit.";

// The sources card.
inline constexpr const char* microphone = "Microphone";
inline constexpr const char* meetingAudio = "Meeting audio";
inline constexpr const char* meetingAudioNote = "What this computer plays, from any app";
inline constexpr const char* notUploading = "Not uploading";
inline std::string savedOffline(std::string_view duration) {
    return "You chose Record offline \u00b7 " + std::string(duration) + " saved on this computer so far";
}
inline constexpr const char* offlineTag = "Offline";
inline constexpr const char* uploadWaits = "Upload waits for the connection";
inline constexpr const char* waitingTag = "Waiting";
inline constexpr const char* uploading = "Uploading as you go";
// Repeats the words of `uploading` in full, so a change of wording has to be made in both.
inline constexpr const char* uploadingLive = "Uploading as you go \u00b7 live text on";
// "3 of 10 parts sent".
inline std::string partsSent(std::int64_t sent, std::int64_t total) {
    // The noun follows total, not sent: 1 sent of 10 still reads "1 of 10 parts sent".
    return std::to_string(sent) + " of " + std::to_string(total) + " " + countNoun(total, "part") + " sent";
}
// "3 of 10 parts sent · 7 parts saved on this computer".
inline std::string partsSentAndSaved(std::int64_t sent, std::int64_t total) {
    // The saved count is the difference, 10 - 3 = 7 in the example, so sent must not be greater
    // than total. When the two are equal the second half is still there, with a count of zero.
    return partsSent(sent, total) + " \u00b7 " + countText(total - sent, "part") + " saved on this computer";
}

// What Finish does.
inline constexpr const char* finishOffline =
    "Finish keeps the recording on this computer under Offline recordings. Queue for transcription sends it when "
    "you choose; Delete from this computer removes it for good.";
inline constexpr const char* finishWithoutConnection =
    "Finish works offline: the file closes here and uploads later. You can quit Orvan; the audio stays on this "
    "computer and appears under Retry upload.";
inline constexpr const char* finishLive =
    "Pause keeps the file open; Finish uploads the rest and starts the final transcript. You can open other chats "
    "and canvases \u2014 the red pill in the sidebar brings you back.";

}  // namespace RecorderTexts

namespace TranscriptTexts {

// A passage.
inline constexpr const char* speaker = "Speaker";
inline constexpr const char* passageActions = "Passage actions";
inline std::string play(std::string_view at) { return "Play " + std::string(at); }
inline constexpr const char* copy = "Copy";
// Differs from renameSpeaker only by the ellipsis; the two are separate constants and must be
// reworded together.
inline constexpr const char* renameSpeakerItem = "Rename speaker\u2026";
inline constexpr const char* renameSpeaker = "Rename speaker";
inline constexpr const char* renameSpeakerNote = "The name is a label for this recording.";
// Before the upper-casing of the whole header: "French · translation".
inline std::string translationHeader(std::string_view languageName) {
    return std::string(languageName) + " \u00b7 translation";
}

// The live pane.
inline constexpr const char* liveTranscript = "Live transcript";
inline constexpr const char* aboutLiveTranscript = "About the live transcript";
inline constexpr const char* liveTranscriptTip =
    "Grey italic text is a draft and may still change. Translations follow finalized passages by a few seconds.";
inline constexpr const char* showTranslation = "Show translation";
inline constexpr const char* translationOn = "On";
inline constexpr const char* followLive = "Follow live";
// "1 speaker so far", "3 speakers so far".
inline std::string speakersSoFar(std::size_t n) {
    // Only exactly 1 takes the singular, so zero reads "0 speakers so far".
    return std::to_string(n) + " speaker" + (n == 1 ? "" : "s") + " so far";
}
inline constexpr const char* afterUpload = "The transcript is made after the recording uploads.";
// Names the action "Queue for transcription" in the same words as finishOffline; keep the two
// alike.
inline constexpr const char* offlineNote =
    "No live text in offline mode. The transcript appears after Queue for transcription.";

}  // namespace TranscriptTexts

}  // namespace orvan
