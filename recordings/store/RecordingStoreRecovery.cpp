// Recovery after an interrupted run, and the three ways audio leaves this machine on request.

#include <algorithm>

#include "base/Files.h"
#include "recordings/store/HeldAudio.h"
#include "recordings/store/RecordingStore.h"

namespace orvan {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(RecordingError::Kind kind) { throw RecordingError(kind); }

constexpr std::string_view kInterruptedText = "Recording interrupted. Saved audio is preserved.";
constexpr std::string_view kUnverifiedText =
    "Some local audio could not be verified. Completion has not been confirmed.";
constexpr std::string_view kPendingDeletedText = "Local pending audio deleted. Existing server text was not deleted.";

std::vector<UUID> idsOf(const std::vector<AudioRange>& ranges) {
    std::vector<UUID> ids;
    ids.reserve(ranges.size());
    for (const AudioRange& r : ranges) ids.push_back(r.id);
    return ids;
}

}  // namespace

std::vector<RecordingManifest> RecordingStore::recover() {
    std::vector<RecordingManifest> manifests = list();
    if (manifests.empty()) return list();
    for (RecordingManifest& listed : manifests) {
        RecordingLock lock = lockRecording(listed.id);
        RecordingManifest m = loadLocked(listed.id);  // as it stands now, under the recording's lock
        const bool delivered = m.canRemoveAudio() && !m.localAudioRemoved;
        if (delivered) {
            if (!retainsDeliveredAudio_) deleteAudioFiles(m);
            continue;
        }
        if (m.deletedLocally) {
            removeRangeFiles(m, m.ranges);
            deleteImportedSource(m);
            continue;
        }
        dropLostHeldRanges(m);
        if (m.capture == CaptureState::recording || m.capture == CaptureState::paused ||
            m.capture == CaptureState::importing) {
            m.capture = CaptureState::interrupted;
            m.processing = ProcessingState::pending;
            m.lastError = std::string(kInterruptedText);
            ++m.revision;
        }
        if (!m.localAudioRemoved) {
            for (const AudioRange& range : m.ranges) {
                if (range.held.value_or(false)) continue;
                try {
                    rangeAudio(m, range);  // the stored range, read and proven against its digest
                } catch (const std::exception&) {
                    m.processing = ProcessingState::needsAttention;
                    m.lastError = std::string(kUnverifiedText);
                    break;
                }
            }
        }
        save(m);
    }
    return list();
}

RecordingManifest RecordingStore::removeLocalAudio(const UUID& recording) {
    RecordingLock lock = lockRecording(recording);
    RecordingManifest m = loadLocked(recording);
    // Audio of a capture that may still append stays: only a finished or interrupted recording loses it.
    if (m.capture != CaptureState::stopped && m.capture != CaptureState::interrupted)
        fail(RecordingError::Kind::invalidTransition);
    if (!m.serverRecordingID) fail(RecordingError::Kind::invalidTransition);
    for (const AudioRange& r : m.ranges)
        if (!m.durableRangeIDs.contains(r.id)) fail(RecordingError::Kind::invalidTransition);
    deleteAudioFiles(m);
    return m;
}

void RecordingStore::deletePendingAudio(const UUID& recording) {
    RecordingLock lock = lockRecording(recording);
    RecordingManifest m = loadLocked(recording);
    std::vector<AudioRange> pending;
    std::vector<AudioRange> kept;
    for (const AudioRange& r : m.ranges) (m.durableRangeIDs.contains(r.id) ? kept : pending).push_back(r);
    if (!pending.empty()) {
        m.ranges = kept;
        for (const AudioRange& r : pending)
            m.gaps.push_back(TimelineGap{r.startSample, r.endSample, std::string(gapkind::lost)});
        sortGapsByStart(m.gaps);
    }
    if (!m.totalSamples) m.totalSamples = m.endSample();
    m.deletedLocally = true;
    m.capture = CaptureState::stopped;
    m.processing = ProcessingState::needsAttention;
    m.lastError = std::string(kPendingDeletedText);
    ++m.revision;
    save(m);
    std::vector<AudioRange> all = kept;
    all.insert(all.end(), pending.begin(), pending.end());
    HeldAudio::shared().release(idsOf(all));
    removeRangeFiles(m, all);
    deleteImportedSource(m);
}

void RecordingStore::discardEmpty(const UUID& recording) {
    RecordingLock lock = lockRecording(recording);
    const RecordingManifest m = loadLocked(recording);
    if (!m.ranges.empty() || (m.capture != CaptureState::stopped && m.capture != CaptureState::interrupted))
        fail(RecordingError::Kind::invalidTransition);
    std::error_code error;
    fs::remove_all(recordingFolder(recording), error);
    if (error) throw FileError("remove", recordingFolder(recording), error.value());
    forgetCached(recording);
}

}  // namespace orvan
