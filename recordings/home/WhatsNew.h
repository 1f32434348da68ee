#pragma once

// Whether a release's what's-new is due on this installation: which releases have one, and the record
// ("parvels.whats-new.installation") of the version that ran last and of an update to a release with one.

#include <optional>
#include <set>
#include <string>

namespace orvan {

class UserDefaults;

namespace WhatsNewRelease {

const std::set<std::string>& visibleVersions();
bool isUnseen(const std::string& version, const std::optional<std::string>& lastSeen);
// The newer of two; the first when neither is newer.
std::optional<std::string> newest(const std::optional<std::string>& a, const std::optional<std::string>& b);

}  // namespace WhatsNewRelease

struct WhatsNewInstallation {
    std::string observedVersion;
    std::optional<std::string> updateVersion;

    static WhatsNewInstallation fresh(std::string firstVersion) { return {std::move(firstVersion), std::nullopt}; }
    // A change to a newer version with a what's-new makes it due; any other change clears it.
    void observe(const std::string& version, const std::set<std::string>& visibleVersions);
    std::optional<std::string> candidate(const std::optional<std::string>& lastSeen, bool recording, bool fromShare,
                                         bool otherPresentation) const;
    // Reads the stored record (a fresh one when absent or unreadable), observes `version` and stores it.
    static WhatsNewInstallation launch(const std::string& version, UserDefaults& defaults);

    bool operator==(const WhatsNewInstallation&) const = default;
};

}  // namespace orvan
