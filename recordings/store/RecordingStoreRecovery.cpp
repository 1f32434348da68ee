// Recovery after an interrupted run, and the three ways audio leaves this machine on request.

#include <sys/stat.h>

#include <algorithm>
#include <set>

#include "base/Files.h"
#include "recordings/store/HeldAudio.h"
#include "recordings/store/RecordingStore.h"

namespace orvan {

namespace fs = std::filesystem;

namespace {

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
            sweepUnnamedRangeFiles(m);
            continue;
        }
        if (m.deletedLocally) {
            removeRangeFiles(m, m.ranges);
            deleteImportedSource(m);
            sweepUnnamedRangeFiles(m);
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
        sweepUnnamedRangeFiles(m);
    }
    return list();
}

void RecordingStore::sweepUnnamedRangeFiles(const RecordingManifest& manifest) {
    RecordingLock lock = lockRecording(manifest.id);
    const fs::path folder = recordingFolder(manifest.id);
    // Records kept aside after damage may name files the manifest does not: leave such a folder as it is.
    if (fs::exists(folder / damagedJournalFileName)) return;
    // The recording's last record: the journal's last frame, or the manifest that a save folded the journal into.
    std::optional<std::int64_t> last;
    for (const fs::path& file : {folder / journalFileName, folder / manifestFileName})
        if (auto key = fileKey(file))
            last = std::max(last.value_or(key->modifiedNanoseconds), key->modifiedNanoseconds);
    if (!last) return;
    std::set<std::string> named;
    for (const AudioRange& r : manifest.ranges) named.insert(r.filename());
    std::error_code error;
    std::vector<fs::path> unnamed;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const fs::directory_entry& entry = *it;
        const std::string name = entry.path().filename().string();
        // Only the store's own range names: an upper-case UUID and ".sealed".
        constexpr std::string_view suffix = ".sealed";
        if (!name.ends_with(suffix) || named.contains(name)) continue;
        const std::string stem = name.substr(0, name.size() - suffix.size());
        const std::optional<UUID> id = UUID::parse(stem);
        if (!id || id->uppercase() != stem) continue;
        struct stat info {};
        if (::lstat(entry.path().c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
        const std::int64_t modified = std::int64_t(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
        // A file written after the last record may belong to a batch whose records are still to come.
        if (modified >= *last) continue;
        unnamed.push_back(entry.path());
    }
    // Best effort: a file that cannot be removed now is tried again at the next opening.
    for (const fs::path& file : unnamed) fs::remove(file, error);
}

RecordingManifest RecordingStore::removeLocalAudio(const UUID& recording) {
    RecordingLock lock = lockRecording(recording);
    RecordingManifest m = loadLocked(recording);
    // Audio of a capture that may still append stays: only a finished or interrupted recording loses it.
    if (m.capture != CaptureState::stopped && m.capture != CaptureState::interrupted)
        throw RecordingError(RecordingError::Kind::invalidTransition);
    if (!m.serverRecordingID) throw RecordingError(RecordingError::Kind::invalidTransition);
    for (const AudioRange& r : m.ranges)
        if (!m.durableRangeIDs.contains(r.id)) throw RecordingError(RecordingError::Kind::invalidTransition);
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
        throw RecordingError(RecordingError::Kind::invalidTransition);
    std::error_code error;
    fs::remove_all(recordingFolder(recording), error);
    if (error) throw FileError("remove", recordingFolder(recording), error.value());
    forgetCached(recording);
}

}  // namespace orvan
