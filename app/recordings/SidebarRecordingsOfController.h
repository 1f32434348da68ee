#pragma once

// This computer's recordings as the main windows' sidebars reach them: the recordings controller's manifests
// (a recording made here under its local id and its service id), its running capture (the live row and the
// recording buttons) and its chat about a recording on the account. Main thread only.

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/Observable.h"
#include "windows/views/SidebarServices.h"

namespace orvan {

class RecordingsModel;

class SidebarRecordingsOfController final : public SidebarRecordings {
public:
    // Follows the controller's list, capture and clock until this goes.
    explicit SidebarRecordingsOfController(std::shared_ptr<RecordingsModel> controller);
    ~SidebarRecordingsOfController() override;

    std::optional<UUID> localRecording(const UUID& serverID) const override;
    std::optional<UUID> serverRecording(const UUID& localID) const override;
    Task<std::optional<std::string>> chatAbout(UUID serverID) override;
    std::optional<Capture> activeCapture() const override;
    const Observable& changes() const override { return changes_; }
    const Observable& clockTicks() const override { return clockTicks_; }

private:
    // What the sidebar reads of the controller's list and capture, but for the clock: it is told only when this
    // changed, not at each update of a manifest (a capture's parts, twice a second) that leaves it as it was.
    struct Read {
        std::vector<std::pair<UUID, std::optional<UUID>>> ids;  // each recording's local and service id
        std::optional<std::string> title;                       // the running capture's
        bool recording = false;
        bool operator==(const Read&) const = default;
    };
    Read read() const;
    // The running capture's whole seconds, as its clock shows them; none without a capture.
    std::optional<long long> second() const;
    // Tells the clock's tick when its second moved on and nothing else was told.
    void tellClock(bool toldChanges);

    std::shared_ptr<RecordingsModel> controller_;
    Observable changes_;
    Observable clockTicks_;
    std::vector<Observable::Subscription> following_;
    std::optional<long long> secondTold_;
    ObservableValue<Read> told_;  // its observers hear only a change
};

}  // namespace orvan
