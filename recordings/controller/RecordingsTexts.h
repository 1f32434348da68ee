#pragma once

// Texts of the recordings controller that hold numbers, dates and times, and the notice table that turns
// capture, store and service errors into one-line notices.

#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "base/Time.h"

namespace orvan {

// Seconds as "42 s", "12 min" or "1 h 5 min" (rounded to the nearest second, halves away from zero; a value
// that is not finite counts as 0).
std::string shortDurationText(double seconds);

// The time of day in the locale's short style, without a date, in the process's time zone ("3:04 PM").
std::string shortTimeOfDay(TimePoint time, std::string_view locale);
// The date in the locale's abbreviated style and the time in its short style ("Dec 19, 2026, 3:04 PM").
std::string abbreviatedDateTime(TimePoint time, std::string_view locale);

// The default title of a capture started without one: "Recording <date and time>", or for an offline one
// "Offline recording · <date and time>".
std::string defaultRecordingTitle(bool offline, TimePoint time, std::string_view locale);

// A notice for an error: its text and the settings page it points to (none for most).
struct CaptureNotice {
    std::string text;
    // Meeting-audio recording was refused: the "allowed" flag is to read false from now on.
    bool meetingAudioRefused = false;
    // The service refused the sign-in: signing in again is the way on.
    bool signIn = false;
    bool operator==(const CaptureNotice&) const = default;
};

// The notice for `error`; `starting`: the error ended the start of a capture.
CaptureNotice captureNotice(std::exception_ptr error, bool starting);

namespace RecordingsNotice {
inline constexpr std::string_view checkAccount = "Check your account before recording.";
inline constexpr std::string_view finishUploads =
    "Finish the uploads waiting on your account before starting a meeting.";
inline constexpr std::string_view accessEnded =
    "Access ended. Audio waiting to upload stays on this computer, locked to its account.";
// On the sign-in window, after the end of access cut a running recording short.
inline constexpr std::string_view cutShortBySignOut =
    "A recording was running when you were signed out. Its audio is saved on this computer and is sent once you "
    "sign in again.";
inline constexpr std::string_view nothingRecorded =
    "Nothing was recorded: no sound reached the microphone. Check the input, then record again.";
inline constexpr std::string_view finalUpdateUnsaved =
    "The recording stopped. Its latest update could not be saved; free space on this computer, then Finish to "
    "keep what was recorded.";
inline constexpr std::string_view connectToCheck = "Connect to check your account.";
inline constexpr std::string_view waitingForConnection = "Waiting for a connection. The audio stays on this computer.";
// A live recording's audio step once the service said it no longer has the recording (deleted there, or lost).
inline constexpr std::string_view goneFromService =
    "The recordings service no longer has this recording. Its audio stays on this computer; Retry upload sends it "
    "again.";
// The service confirmed the account without the authorization that audio uploads carry: nothing can be sent.
inline constexpr std::string_view noUploadAuthorization =
    "The recordings service doesn't allow uploads from this computer for this account yet. The audio stays on "
    "this computer.";
// The same, as the recording's audio step says it.
inline constexpr std::string_view noUploadAuthorizationStep =
    "Not sent \u00b7 the service allows no uploads from this computer";
}  // namespace RecordingsNotice

}  // namespace orvan
