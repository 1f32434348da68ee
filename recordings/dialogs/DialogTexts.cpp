/*
 * Builds the short texts and sizes the dialogs show. The stored sample ranges are summed first and
 * turned into megabytes once at the end, for one recording or a whole list, and the detail line of
 * an offline recording uses the same figure. The functions keep no state.
 */
#include "recordings/dialogs/DialogTexts.h"

#include <cmath>

#include "base/LocaleTexts.h"
#include "core/jobs/CopyTable.h"
#include "recordings/controller/RecordingsTexts.h"

namespace orvan {

namespace {
constexpr std::string_view kSeparator = " · ";

std::int64_t rangeSamples(const RecordingManifest& m) {
    std::int64_t samples = 0;
    for (const AudioRange& r : m.ranges) samples += r.endSample - r.startSample;
    return samples;
}

// Two bytes a sample: 2097152 samples give 4, and 262144 samples, half a megabyte, give 1.
std::int64_t megabytesOf(std::int64_t samples) {
    return static_cast<std::int64_t>(std::llround(static_cast<double>(samples) * 2.0 / 1048576.0));
}
}  // namespace

std::string statusWords(const CopyTable* copy, std::string_view key) {
    return copy ? copy->words(key, {}) : std::string(key);
}

std::string firstTwoParts(std::string_view text) {
    const std::size_t first = text.find(kSeparator);
    if (first == std::string_view::npos) return std::string(text);
    // Searches on from behind the first separator, so the same one is not found twice.
    const std::size_t second = text.find(kSeparator, first + kSeparator.size());
    return std::string(second == std::string_view::npos ? text : text.substr(0, second));
}

// Rounded once, after the sum: two recordings of 0.4 MB give 1, not 0.
std::int64_t offlineMegabytes(const std::vector<RecordingManifest>& recordings) {
    std::int64_t samples = 0;
    for (const RecordingManifest& m : recordings) samples += rangeSamples(m);
    return megabytesOf(samples);
}

std::int64_t offlineMegabytes(const RecordingManifest& recording) { return megabytesOf(rangeSamples(recording)); }

std::string offlineRowDetail(const RecordingManifest& recording, double elapsedSeconds, std::string_view locale) {
    std::string text = dayMonthText(recording.createdAt, locale);
    text += kSeparator;
    text += shortDurationText(elapsedSeconds);
    text += kSeparator;
    text += std::to_string(offlineMegabytes(recording)) + " MB";
    return text;
}

std::optional<UUID> entryServerID(const UUID& entry, const std::vector<RecordingManifest>& recordings,
                                  const std::vector<MeetingLibraryEntry>& entries) {
    for (const RecordingManifest& m : recordings) {
        // A local recording without a server id does not end the search; the meeting list may
        // still know one.
        if (m.id == entry && m.serverRecordingID) return m.serverRecordingID;
    }
    for (const MeetingLibraryEntry& e : entries) {
        if (e.id() == entry) return e.serverID;
    }
    return std::nullopt;
}

}  // namespace orvan
