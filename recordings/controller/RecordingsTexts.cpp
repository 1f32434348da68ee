/*
 * Builds display strings from plain values and keeps no state between calls. Both date functions
 * go through one ICU formatter helper and differ only in the date style they pass; the default
 * title is built on the longer of the two. Errors arrive as an exception pointer, are rethrown to
 * find their type, and are then mapped by kind to a notice, with one general sentence for whatever
 * has no text of its own.
 */
#include "recordings/controller/RecordingsTexts.h"

#include <cmath>
#include <memory>

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "recordings/capture/AudioSource.h"
#include "recordings/service/ServiceError.h"
#include "recordings/store/Identity.h"
#include "recordings/store/RecordingError.h"

namespace orvan {

std::string shortDurationText(double seconds) {
    // Rounding comes before the unit is chosen, so 59.6 becomes 60 and reads "1 min", not "60 s".
    // After that, whole units are cut off, not rounded: 7509.6 becomes 7510, which gives 2 h and
    // 125 % 60 = 5, so "2 h 5 min" with the last 10 seconds dropped.
    const double rounded = std::isfinite(seconds) ? std::round(seconds) : 0;
    const auto s = static_cast<std::int64_t>(rounded);
    if (s < 60) return std::to_string(s) + " s";
    if (s < 3600) return std::to_string(s / 60) + " min";
    return std::to_string(s / 3600) + " h " + std::to_string((s / 60) % 60) + " min";
}

namespace {

// In the process's time zone (ICU's default, from TZ).
std::string formatted(TimePoint time, std::string_view locale, icu::DateFormat::EStyle date,
                      icu::DateFormat::EStyle timeStyle) {
    icu::Locale loc(std::string(locale).c_str());
    // A locale name ICU can't use falls back to the root locale, so a bad setting still yields a
    // date.
    if (loc.isBogus()) loc = icu::Locale::getRoot();
    std::unique_ptr<icu::DateFormat> format(icu::DateFormat::createDateTimeInstance(date, timeStyle, loc));
    // ICU returns null when it can't create the formatter; the text is then the RFC 3339 form,
    // whichever styles were asked for.
    if (!format) return formatRFC3339(time);
    icu::UnicodeString out;
    // ICU dates count milliseconds since the Unix epoch, hence the factor of 1000.
    format->format(toUnixSeconds(time) * 1000.0, out);
    std::string utf8;
    out.toUTF8String(utf8);
    return utf8;
}

}  // namespace

std::string shortTimeOfDay(TimePoint time, std::string_view locale) {
    return formatted(time, locale, icu::DateFormat::kNone, icu::DateFormat::kShort);
}

std::string abbreviatedDateTime(TimePoint time, std::string_view locale) {
    return formatted(time, locale, icu::DateFormat::kMedium, icu::DateFormat::kShort);
}

std::string defaultRecordingTitle(bool offline, TimePoint time, std::string_view locale) {
    return std::string(offline ? "Offline recording \u00b7 " : "Recording ") + abbreviatedDateTime(time, locale);
}

namespace {

constexpr std::string_view kNoInput = "No microphone input is available. Check the input, then try again.";

CaptureNotice plain(std::string_view text) { return CaptureNotice{std::string(text), false}; }

CaptureNotice serviceNotice(const ServiceError& e, bool starting) {
    using K = ServiceError::Kind;
    switch (e.kind()) {
        case K::unavailable: return plain("Recordings aren't available right now. The audio saved here is unchanged.");
        case K::unauthorized:
            return CaptureNotice{"Your sign-in was not accepted. Sign in again with your Orvan Account.", false, true};
        case K::validationRequired:
            return plain(
                "The audio is saved. Check your account again before sending: the upload authorization expired.");
        case K::insufficientCredit:
            // Only a failed start explains the credit a meeting needs; at other times the notice
            // says where the audio stays.
            if (starting)
                return plain(
                    "A live meeting needs \u20ac1 of available credit, covering up to four hours. You pay only for "
                    "recorded audio.");
            return plain(std::string(AccessNotice::noCredit) + ". The audio stays on this computer.");
        case K::usageLimitReached:
            return plain("This month's audio limit is reached. Review your monthly limits in your Orvan Account.");
        case K::seatRequired: return plain(AccessNotice::readOnlySeat);
        // Same sentence as the fallback in captureNotice; change both together.
        default: return plain("That didn't finish. The audio saved here is kept; try again.");
    }
}

}  // namespace

CaptureNotice captureNotice(std::exception_ptr error, bool starting) {
    const CaptureNotice fallback = plain("That didn't finish. The audio saved here is kept; try again.");
    // Rethrowing a null exception pointer is undefined behaviour, so null is answered first.
    if (!error) return fallback;
    try {
        std::rethrow_exception(error);
    } catch (const ServiceError& e) {
        return serviceNotice(e, starting);
    } catch (const RecordingError& e) {
        if (e.kind() == RecordingError::Kind::lowStorage)
            return plain("This computer is out of space. The audio recorded so far is kept.");
        if (e.kind() == RecordingError::Kind::noInput) return plain(kNoInput);
        return fallback;
    } catch (const CaptureError& e) {
        // Must stand before the general permissionDenied test below, which would otherwise blame
        // the microphone and leave meetingAudioRefused false.
        if (e.kind() == CaptureError::Kind::permissionDenied && e.source() == SourceKind::meetingAudio)
            return CaptureNotice{
                "Orvan can't record meeting audio: the sound server gives it no monitor of what this computer "
                "plays. Choose an output device in the desktop's sound settings, then try again.",
                true};
        if (e.kind() == CaptureError::Kind::permissionDenied)
            return CaptureNotice{
                "Orvan can't use the microphone: the sound server gives it no input. Choose an input device in "
                "the desktop's sound settings, then try again.",
                false};
        if (e.kind() == CaptureError::Kind::noInput) return plain(kNoInput);
        return fallback;
    } catch (...) {
        // Exceptions of other types end here too, so callers get a notice instead of a throw.
        return fallback;
    }
}

}  // namespace orvan
