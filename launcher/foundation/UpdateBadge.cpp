#include "launcher/foundation/UpdateBadge.h"

#include <algorithm>
#include <cmath>

namespace orvan {

namespace {

constexpr const char* kDash = " \u2014 ";

}  // namespace

void UpdateBadge::found(std::string foundVersion) {
    version = std::move(foundVersion);
    phase = Phase::downloadingWith(std::nullopt);
}

void UpdateBadge::received(std::uint64_t receivedBytes, std::uint64_t total) {
    if (phase.kind != Phase::downloading) return;
    if (total == 0) {
        phase.progress = std::nullopt;
        return;
    }
    phase.progress = std::min(1.0, static_cast<double>(receivedBytes) / static_cast<double>(total));
}

void UpdateBadge::extracting() {
    if (phase.kind != Phase::downloading) return;
    phase.progress = std::nullopt;
}

UpdateBadge::Action UpdateBadge::ready() {
    phase = Phase{Phase::ready, std::nullopt};
    if (!installRequested) return Action::nothing;
    installRequested = false;
    if (busy) return Action::nothing;
    phase = Phase{Phase::installing, std::nullopt};
    return Action::install;
}

void UpdateBadge::installing() {
    phase = Phase{Phase::installing, std::nullopt};
    installRequested = false;
}

void UpdateBadge::failed() {
    installRequested = false;
    phase = Phase{version ? Phase::available : Phase::none, std::nullopt};
}

void UpdateBadge::reset() {
    phase = Phase{};
    version.reset();
    installRequested = false;
}

UpdateBadge::Action UpdateBadge::click() {
    if (busy) return Action::nothing;
    switch (phase.kind) {
        case Phase::ready:
        case Phase::installing: phase = Phase{Phase::installing, std::nullopt}; return Action::install;
        case Phase::available:
            installRequested = true;
            phase = Phase::downloadingWith(std::nullopt);
            return Action::download;
        case Phase::downloading: installRequested = true; return Action::nothing;
        case Phase::none: return Action::nothing;
    }
    return Action::nothing;
}

bool UpdateBadge::enabled() const {
    if (busy) return false;
    if (phase.kind == Phase::downloading) return !installRequested;
    return phase.kind != Phase::none;
}

bool UpdateBadge::visible() const {
    if (phase.kind == Phase::downloading) return installRequested;
    return phase.kind != Phase::none;
}

std::optional<double> UpdateBadge::progress() const {
    if (phase.kind == Phase::downloading) return phase.progress;
    return std::nullopt;
}

bool UpdateBadge::working() const {
    if (phase.kind == Phase::downloading) return installRequested;
    return phase.kind == Phase::installing;
}

std::string UpdateBadge::label() const {
    const std::string name = version ? "Orvan " + *version : std::string("the new Orvan");
    if (busy && phase.kind != Phase::installing) {
        return "Update to " + name + kDash + "waits for " + *busy + " to finish";
    }
    switch (phase.kind) {
        case Phase::none: return "";
        case Phase::available: return "Update to " + name + kDash + "downloads, installs and restarts";
        case Phase::downloading:
            if (phase.progress) {
                // Halves round away from zero; the value is never negative here.
                const auto percent = static_cast<long long>(std::round(*phase.progress * 100));
                return "Downloading " + name + " (" + std::to_string(percent) + " %)" + kDash +
                       "then installs and restarts";
            }
            return "Downloading " + name + kDash + "then installs and restarts";
        case Phase::ready: return "Update to " + name + kDash + "installs and restarts";
        case Phase::installing: return "Installing " + name + kDash + "Orvan restarts";
    }
    return "";
}

bool UpdateCheckSchedule::mayCheck(Check check, bool busy) { return check == Check::manual || !busy; }

bool UpdateCheckSchedule::checkOnActivation(std::optional<std::chrono::system_clock::time_point> lastCheck,
                                            std::chrono::system_clock::time_point now, bool automatic, bool checking,
                                            bool busy) {
    if (!automatic || checking || busy) return false;
    if (!lastCheck) return true;
    const double elapsed = std::chrono::duration<double>(now - *lastCheck).count();
    return elapsed >= interval;
}

}  // namespace orvan
