#include "app/recordings/SidebarRecordingsOfController.h"

#include <cmath>
#include <utility>

#include "recordings/controller/RecordingsModel.h"

namespace orvan {

SidebarRecordingsOfController::SidebarRecordingsOfController(std::shared_ptr<RecordingsModel> controller)
    : controller_(std::move(controller)) {
    RecordingsModel& c = *controller_;
    told_.set(read());
    secondTold_ = second();
    following_.push_back(told_.observe([this] { changes_.notify(); }));
    const auto tell = [this] {
        Read now = read();
        const bool changed = !(now == told_.get());
        if (changed) told_.set(std::move(now));
        tellClock(changed);
    };
    following_.push_back(c.recordings().observe(tell));
    following_.push_back(c.activeID().observe(tell));
    // The live row's clock is the capture's own: it moves with the reports of the running capture, ten a second,
    // and shows whole seconds, so its tick comes once a second.
    following_.push_back(c.telemetry().observe([this] { tellClock(false); }));
}

SidebarRecordingsOfController::Read SidebarRecordingsOfController::read() const {
    Read now;
    const std::optional<UUID>& active = controller_->activeID().get();
    for (const RecordingManifest& m : controller_->recordings().get()) {
        now.ids.emplace_back(m.id, m.serverRecordingID);
        if (m.id != active) continue;
        now.title = m.title;
        now.recording = m.capture == CaptureState::recording;
    }
    return now;
}

std::optional<long long> SidebarRecordingsOfController::second() const {
    // The capture's reports tell its time as its manifest would (ten a second: the list is not searched for them).
    const auto& telemetry = controller_->telemetry().get();
    if (telemetry && controller_->activeID().get()) return static_cast<long long>(std::floor(telemetry->seconds));
    const RecordingManifest* m = controller_->activeManifest();
    if (!m) return std::nullopt;
    return static_cast<long long>(std::floor(controller_->elapsedSeconds(*m)));
}

void SidebarRecordingsOfController::tellClock(bool toldChanges) {
    const std::optional<long long> now = second();
    if (now == secondTold_) return;
    secondTold_ = now;
    // A change told already had its readers read the clock as it stands.
    if (!toldChanges) clockTicks_.notify();
}

SidebarRecordingsOfController::~SidebarRecordingsOfController() = default;

std::optional<UUID> SidebarRecordingsOfController::localRecording(const UUID& serverID) const {
    for (const RecordingManifest& m : controller_->recordings().get())
        if (m.serverRecordingID == serverID) return m.id;
    return std::nullopt;
}

std::optional<UUID> SidebarRecordingsOfController::serverRecording(const UUID& localID) const {
    for (const RecordingManifest& m : controller_->recordings().get())
        if (m.id == localID) return m.serverRecordingID;
    return std::nullopt;
}

namespace {

// The task holds the controller: a sidebar's menu may go before the answer comes.
Task<std::optional<std::string>> chatAboutOn(std::shared_ptr<RecordingsModel> controller, UUID serverID) {
    co_return co_await controller->chatAboutRecording(serverID);
}

}  // namespace

Task<std::optional<std::string>> SidebarRecordingsOfController::chatAbout(UUID serverID) {
    return chatAboutOn(controller_, serverID);
}

std::optional<SidebarRecordings::Capture> SidebarRecordingsOfController::activeCapture() const {
    // Read in place: the sidebar asks with every second of the capture, and the manifest grows all through it.
    const RecordingManifest* m = controller_->activeManifest();
    if (!m) return std::nullopt;
    return Capture{.title = m->title,
                   .recording = m->capture == CaptureState::recording,
                   .elapsedSeconds = controller_->elapsedSeconds(*m)};
}

}  // namespace orvan
