/*
 * Decides at launch whether an update has made a release's news due, and keeps that decision
 * across relaunches. launch() loads the stored record, lets observe() compare it with the running
 * version and writes the result back; candidate() later weighs the record against what the user
 * has seen and what else is going on.
 */
#include "recordings/home/WhatsNew.h"

#include <nlohmann/json.hpp>

#include "base/Bytes.h"
#include "base/Json.h"
#include "os/defaults/UserDefaults.h"
#include "recordings/home/ReleaseVersions.h"

namespace orvan {

namespace WhatsNewRelease {

const std::set<std::string>& visibleVersions() {
    static const std::set<std::string> versions{"0.1.0"};
    return versions;
}

// Strictly older counts as unseen, so a user who last saw 0.10.0 is not shown 0.1.0.
bool isUnseen(const std::string& version, const std::optional<std::string>& lastSeen) {
    return !lastSeen || compareVersions(*lastSeen, version) == std::strong_ordering::less;
}

std::optional<std::string> newest(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    if (!a) return b;
    if (!b) return a;
    return newerVersion(*a, *b);
}

}  // namespace WhatsNewRelease

// With 0.1.0 visible, going from 0.0.9 to 0.1.0 sets updateVersion, while 0.2.0 to 0.1.0 clears
// it. The same version returns early, so a pending update survives relaunches. observedVersion is
// replaced last because the comparison needs the old value.
void WhatsNewInstallation::observe(const std::string& version, const std::set<std::string>& visibleVersions) {
    if (version == observedVersion) return;
    if (compareVersions(observedVersion, version) == std::strong_ordering::less && visibleVersions.contains(version))
        updateVersion = version;
    else updateVersion.reset();
    observedVersion = version;
}

std::optional<std::string> WhatsNewInstallation::candidate(const std::optional<std::string>& lastSeen, bool recording,
                                                           bool fromShare, bool otherPresentation) const {
    if (recording || fromShare || otherPresentation || !updateVersion) return std::nullopt;
    if (lastSeen && compareVersions(*updateVersion, *lastSeen) != std::strong_ordering::greater) return std::nullopt;
    return updateVersion;
}

WhatsNewInstallation WhatsNewInstallation::launch(const std::string& version, UserDefaults& defaults) {
    static constexpr const char* key = "parvels.whats-new.installation";
    // A fresh record already names the running version, so observe() finds no change and a first
    // installation has nothing due.
    WhatsNewInstallation record = fresh(version);
    if (const std::optional<Bytes> data = defaults.data(key)) {
        try {
            const nlohmann::json json = parseJson(*data);
            // Filled apart from `record`, so an exception halfway through leaves the fresh record
            // whole.
            WhatsNewInstallation stored{json.at("observedVersion").get<std::string>(), std::nullopt};
            if (json.contains("updateVersion") && !json["updateVersion"].is_null())
                stored.updateVersion = json["updateVersion"].get<std::string>();
            record = std::move(stored);
        } catch (const std::exception&) {}
    }
    record.observe(version, WhatsNewRelease::visibleVersions());
    nlohmann::ordered_json json;
    json["observedVersion"] = record.observedVersion;
    if (record.updateVersion) json["updateVersion"] = *record.updateVersion;
    // A failed write does not stop the launch; the caller still gets the observed record.
    try {
        defaults.set(key, toBytes(json.dump()));
    } catch (const std::exception&) {}
    return record;
}

}  // namespace orvan
