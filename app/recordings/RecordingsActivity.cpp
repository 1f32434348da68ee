#include "app/recordings/RecordingsActivity.h"

#include <algorithm>

#include "recordings/controller/RecordingsModel.h"

namespace orvan {

namespace {

using Capture = ActivityRecording::Capture;

Capture captureOf(CaptureState state) {
    switch (state) {
        case CaptureState::recording: return Capture::recording;
        case CaptureState::paused: return Capture::paused;
        case CaptureState::interrupted: return Capture::interrupted;
        case CaptureState::importing: return Capture::importing;
        case CaptureState::stopped: return Capture::stopped;
    }
    return Capture::stopped;
}

}  // namespace

void RecordingsActivity::read(const RecordingsModel& model, ActivityLocalWork& work) {
    unsent_.startReading();
    work.recorder.activeID = *model.activeID();
    const std::vector<SourceKind>& sources = *model.activeSources();
    work.recorder.meetingAudio = std::ranges::find(sources, SourceKind::meetingAudio) != sources.end();
    work.recordings.reserve(model.recordings()->size());
    for (const RecordingManifest& m : *model.recordings()) {
        ActivityRecording r;
        r.id = m.id;
        r.title = m.title;
        r.capture = captureOf(m.capture);
        r.recordedOffline = m.recordedOffline.value_or(false);
        r.liveCapture = m.isLive();
        r.deletedLocally = m.deletedLocally;
        r.localAudioRemoved = m.localAudioRemoved;
        r.queuedForTranscription = m.queuedForTranscription.value_or(false);
        r.parts = static_cast<std::int64_t>(m.ranges.size());
        const UnsentAudio::Stamp stamp{m.revision, m.ranges.size(), m.durableRangeIDs.size()};
        r.audioUnsent = unsent_.unsent(m.id, stamp, m.durableRangeIDs, [&m] {
            std::vector<UUID> ids;
            ids.reserve(m.ranges.size());
            for (const AudioRange& range : m.ranges) ids.push_back(range.id);
            return ids;
        });
        r.serverRecordingID = m.serverRecordingID;
        r.createdAt = m.createdAt;
        if (r.capture == Capture::stopped && !r.deletedLocally && r.audioUnsent) {
            // The delivery facts are read only for what still has audio to send.
            if (const auto job = model.localStatus(m).deliveryJob) {
                JobState state;
                state.phase = job->phase;
                state.reason = job->reason;
                r.deliveryJob = std::move(state);
            }
            r.uploadProgress = model.uploadProgress(m);
        }
        if (work.recorder.activeID == m.id) {
            work.recorder.elapsedSeconds = model.elapsedSeconds(m);
            const auto& lanes = *model.laneStatuses();
            if (auto lane = lanes.find(m.id); lane != lanes.end()) work.recorder.laneHeld = lane->second.held;
        }
        work.recordings.push_back(std::move(r));
    }
    if (const auto& importing = *model.importing())
        work.importing =
            ActivityLocalWork::Import{importing->id, importing->name, importing->fraction, importing->lastStep};
}

}  // namespace orvan
