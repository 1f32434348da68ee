/*
 * Derives progress figures from a recording's manifest and applies the import limit, working on
 * its arguments alone. RecordingProgress::of decides when audio counts as sent, and the sign-out
 * count relies on that answer, so the two cannot disagree.
 */
#include "recordings/store/RecordingProgress.h"

#include <cmath>

namespace orvan {

std::optional<RecordingImportLimit::Refusal> RecordingImportLimit::check(std::int64_t soundTracks, double duration) {
    // NaN must be caught first: it compares false with everything, so the length check below would
    // let it through.
    if (!std::isfinite(duration) || !(duration > 0)) return Refusal::unreadable;
    if (soundTracks < 1) return Refusal::noSound;
    // Exactly 14400 seconds is still accepted.
    if (duration > maximumSeconds) return Refusal::tooLong;
    return std::nullopt;
}

RecordingProgress RecordingProgress::of(const RecordingManifest& manifest) {
    std::int64_t total = 0;
    std::int64_t sent = 0;
    for (const AudioRange& range : manifest.ranges) {
        // An empty or reversed range counts as zero, so it cannot lower the total.
        const std::int64_t length = range.endSample > range.startSample ? range.endSample - range.startSample : 0;
        total += length;
        if (manifest.durableRangeIDs.contains(range.id)) sent += length;
    }
    const std::int64_t rate = manifest.sampleRate > 1 ? manifest.sampleRate : 1;
    RecordingProgress p;
    p.savedSeconds = static_cast<double>(total) / static_cast<double>(rate);
    p.sentFraction = total > 0 ? std::min(static_cast<double>(sent) / static_cast<double>(total), 1.0) : 0.0;
    // A manifest without samples is not sent, although 0 == 0.
    p.audioSent = total > 0 && sent == total;
    return p;
}

std::int64_t SignOutImpact::pendingRecordings(const std::vector<RecordingManifest>& manifests,
                                              const std::optional<UUID>& activeID) {
    std::int64_t count = 0;
    for (const RecordingManifest& m : manifests) {
        if (activeID && m.id == *activeID) continue;
        if (m.deletedLocally || m.localAudioRemoved || m.ranges.empty()) continue;
        if (RecordingProgress::of(m).audioSent) continue;
        ++count;
    }
    return count;
}

}  // namespace orvan
