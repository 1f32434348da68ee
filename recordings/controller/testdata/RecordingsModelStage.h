#pragma once

// Sets the recordings controller's published values directly, for tests, snapshots and benchmarks that need a
// state only a capture, the service or a store would make (a list of recordings, the recording being made and
// its level, a stop, a live lane's status, a running import, a grant), or that check a rule of the controller
// from a given start. Observers are told of every write, as by the controller's own. The app changes the
// controller through its operations only.

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "recordings/controller/RecordingsModel.h"

namespace orvan::testing {

class RecordingsModelStage {
public:
    explicit RecordingsModelStage(RecordingsModel& model) : model_(model) {}

    RecordingsModelStage& recordings(std::vector<RecordingManifest> list) {
        model_.rangeFacts_.clear();
        model_.recordings_.publish(std::move(list));
        return *this;
    }
    // Edits the listed recordings in place (a live manifest update); observers are told once.
    template <class F>
    RecordingsModelStage& editRecordings(F&& edit) {
        model_.rangeFacts_.clear();
        model_.recordings_.change(std::forward<F>(edit));
        return *this;
    }
    // Puts a listed recording's new manifest in place, as the controller applies one; gives back the one it
    // replaced.
    RecordingManifest replaceRecording(RecordingManifest manifest) {
        model_.rangeFacts_.erase(manifest.id);
        model_.recordings_.change([&](std::vector<RecordingManifest>& list) {
            for (RecordingManifest& listed : list)
                if (listed.id == manifest.id) std::swap(listed, manifest);
        });
        return manifest;
    }
    RecordingsModelStage& activeID(std::optional<UUID> id) {
        model_.activeID_.publish(std::move(id));
        return *this;
    }
    RecordingsModelStage& activeSources(std::vector<SourceKind> sources) {
        model_.activeSources_.publish(std::move(sources));
        return *this;
    }
    RecordingsModelStage& telemetry(std::optional<MacCapture::Telemetry> telemetry) {
        model_.telemetry_.publish(std::move(telemetry));
        return *this;
    }
    RecordingsModelStage& stops(std::map<UUID, RecorderStop> stops) {
        model_.stops_.publish(std::move(stops));
        return *this;
    }
    RecordingsModelStage& laneStatuses(std::map<UUID, LiveLane::Status> statuses) {
        model_.laneStatuses_.publish(std::move(statuses));
        return *this;
    }
    RecordingsModelStage& laneViews(std::map<UUID, MeetingView::Result> views) {
        model_.laneViews_.publish(std::move(views));
        return *this;
    }
    // The input a recording switched to, and when.
    RecordingsModelStage& switched(std::map<UUID, std::pair<std::string, TimePoint>> switched) {
        model_.switched_.publish(std::move(switched));
        return *this;
    }
    RecordingsModelStage& sleptAt(std::optional<TimePoint> at) {
        model_.sleptAt_.publish(std::move(at));
        return *this;
    }
    RecordingsModelStage& wokeAt(std::optional<TimePoint> at) {
        model_.wokeAt_.publish(std::move(at));
        return *this;
    }
    RecordingsModelStage& liveHolds(std::map<UUID, RemoteCoverage::LiveCheckpointInfo> holds) {
        model_.liveHolds_.publish(std::move(holds));
        return *this;
    }
    RecordingsModelStage& safetyUnavailable(std::map<UUID, std::string> states) {
        model_.safetyUnavailable_.publish(std::move(states));
        return *this;
    }
    RecordingsModelStage& importing(std::optional<RecordingsModel::ImportProgress> progress) {
        model_.importing_.publish(std::move(progress));
        return *this;
    }
    RecordingsModelStage& notice(std::optional<std::string> text) {
        model_.notice_.publish(std::move(text));
        return *this;
    }
    RecordingsModelStage& offerRecordOffline(std::optional<RecordOfflineOffer> offer) {
        model_.offerRecordOffline_.publish(std::move(offer));
        return *this;
    }
    RecordingsModelStage& sending(bool sending) {
        model_.sending_.publish(sending);
        return *this;
    }
    // What the network monitor last said, without what its change sets off.
    RecordingsModelStage& networkSatisfied(bool satisfied) {
        model_.networkSatisfied_ = satisfied;
        return *this;
    }
    RecordingsModelStage& networkAllowed(bool allowed) {
        model_.networkAllowed_.publish(allowed);
        return *this;
    }
    RecordingsModelStage& grant(std::optional<AccessGrant> grant) {
        model_.grant_.publish(std::move(grant));
        return *this;
    }
    RecordingsModelStage& now(TimePoint now) {
        model_.now_.publish(now);
        return *this;
    }
    RecordingsModelStage& library(std::shared_ptr<ServerLibrary> library) {
        model_.library_.publish(std::move(library));
        return *this;
    }

private:
    RecordingsModel& model_;
};

}  // namespace orvan::testing
