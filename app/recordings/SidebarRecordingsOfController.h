#pragma once

// This computer's recordings as the main windows' sidebars reach them: the recordings controller's manifests
// (a recording made here under its local id and its service id), its running capture (the live row and the
// recording buttons) and its chat about a recording on the account. Main thread only.

#include <memory>
#include <optional>
#include <string>
#include <vector>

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
    Observable& changes() override { return changes_; }

private:
    std::shared_ptr<RecordingsModel> controller_;
    Observable changes_;
    std::vector<Observable::Subscription> following_;
    std::optional<long long> secondTold_;
};

}  // namespace orvan
