/*
 * Decides and records a one-time move of settings from a former identity, and tracks the follow-up
 * work it leaves. copySettings asks shouldMove, filters the former settings through carried, then
 * stores them with a list of owed steps and a marker that makes later calls do nothing. pending
 * reads the owed list, finish shortens it, and answerPermissions also sets the flag that
 * permissionsWindow reads. The progress of the move lives in the UserDefaults passed in, not in
 * memory here. Questions about folders and copies compare resolved paths as text.
 */
#include "launcher/foundation/IdentityMove.h"

#include <unistd.h>

#include <cstdlib>
#include <system_error>

#include "os/defaults/UserDefaults.h"

namespace orvan {

namespace {

// The path in standard form ("." and ".." resolved) with symbolic links resolved as far as it exists, without
// a trailing slash. Empty for an empty path.
std::string resolvedPath(const std::filesystem::path& path) {
    if (path.empty()) return {};
    std::error_code error;
    std::filesystem::path absolute = path.is_absolute() ? path : std::filesystem::absolute(path, error);
    if (error) absolute = path;
    std::filesystem::path resolved = std::filesystem::weakly_canonical(absolute, error);
    // A failure does not throw; the path is then cleaned by its text alone, with links left
    // unresolved.
    if (error) resolved = absolute.lexically_normal();
    std::string text = resolved.string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// A value that is missing or not a list of texts counts as no owed steps.
std::vector<std::string> owedRawValues(const UserDefaults& defaults) {
    return defaults.stringArray(IdentityMove::pendingKey).value_or(std::vector<std::string>{});
}

}  // namespace

const std::set<std::string, std::less<>>& IdentityMove::excludedKeys() {
    // permissionsAnsweredKey stays behind so that permissionsWindow asks again under the new
    // identity; an answer carried over would silence it.
    static const std::set<std::string, std::less<>> keys{std::string(updateFeedKey),
                                                         "orvan.recordings.meetingAudioAllowed", std::string(markerKey),
                                                         std::string(pendingKey), std::string(permissionsAnsweredKey)};
    return keys;
}

const std::vector<std::string>& IdentityMove::excludedPrefixes() {
    static const std::vector<std::string> prefixes{std::string(updateSignatureFailureKey)};
    return prefixes;
}

// These texts are stored under pendingKey, so changing one orphans the steps already recorded with
// it.
std::string_view IdentityMove::rawValue(Step step) {
    switch (step) {
        case Step::login: return "login";
        case Step::copies: return "copies";
        case Step::permissions: return "permissions";
    }
    return "login";
}

std::optional<IdentityMove::Step> IdentityMove::stepFromRawValue(std::string_view raw) {
    // Goes through rawValue so the spellings stand in one place; a new step must join this list
    // and those in pending and copySettings.
    for (Step step : {Step::login, Step::copies, Step::permissions}) {
        if (rawValue(step) == raw) return step;
    }
    return std::nullopt;
}

bool IdentityMove::shouldMove(OrvanEnvironment environment, const std::optional<std::string>& bundleID, bool installed,
                              const UserDefaults& defaults, const std::optional<Settings>& previous) {
    if (environment != OrvanEnvironment::production || !installed || !bundleID) return false;
    if (*bundleID == previousBundleID) return false;
    if (defaults.contains(markerKey)) return false;
    return previous && !previous->empty();
}

std::optional<std::int64_t> IdentityMove::copySettings(OrvanEnvironment environment,
                                                       const std::optional<std::string>& bundleID, bool installed,
                                                       UserDefaults& into, const std::optional<Settings>& previous,
                                                       DefaultsValue::Date now) {
    if (!shouldMove(environment, bundleID, installed, into, previous)) return std::nullopt;
    const Settings kept = carried(*previous);
    for (const auto& [key, value] : kept) into.set(key, value);
    into.set(pendingKey,
             DefaultsValue::Array{DefaultsValue(rawValue(Step::login)), DefaultsValue(rawValue(Step::copies)),
                                  DefaultsValue(rawValue(Step::permissions))});
    const auto count = static_cast<std::int64_t>(kept.size());
    // The marker is written last: until it exists shouldMove still agrees, so a run that ended
    // earlier is repeated from the start. The count leaves out the two keys of the move itself.
    into.set(markerKey, DefaultsValue::Dictionary{{"from", DefaultsValue(previousBundleID)},
                                                  {"at", DefaultsValue(now)},
                                                  {"keys", DefaultsValue(count)}});
    return count;
}

IdentityMove::Settings IdentityMove::carried(const Settings& previous) {
    Settings kept;
    const auto& excluded = excludedKeys();
    const auto& prefixes = excludedPrefixes();
    for (const auto& [key, value] : previous) {
        if (excluded.count(key) > 0) continue;
        bool prefixed = false;
        // The prefix also matches the bare key, so one entry covers both forms.
        for (const auto& prefix : prefixes) prefixed = prefixed || startsWith(key, prefix);
        if (!prefixed) kept.emplace(key, value);
    }
    return kept;
}

bool IdentityMove::isInstalled(const std::filesystem::path& bundle,
                               const std::vector<std::filesystem::path>& applicationFolders) {
    const std::string bundlePath = resolvedPath(bundle);
    if (bundlePath.empty()) return false;
    for (const auto& folder : applicationFolders) {
        std::string prefix = resolvedPath(folder);
        if (prefix.empty()) continue;
        // The slash keeps "/opt" from matching "/optional/App"; the root already ends in one.
        if (prefix != "/") prefix += '/';
        // The size test matters for the root, where the bundle "/" would otherwise lie inside "/".
        if (startsWith(bundlePath, prefix) && bundlePath.size() > prefix.size()) return true;
    }
    return false;
}

std::vector<std::filesystem::path> IdentityMove::applicationFolders() {
    std::vector<std::filesystem::path> folders;
    // A relative HOME is ignored, since resolvedPath would tie it to the working directory.
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
        folders.push_back(std::filesystem::path(home) / "Applications");
    }
    folders.push_back("/opt");
    return folders;
}

std::vector<IdentityMove::Step> IdentityMove::pending(const UserDefaults& defaults) {
    const auto owed = owedRawValues(defaults);
    std::vector<Step> steps;
    // Walking the steps rather than the stored list gives the declared order and drops duplicates
    // and unknown texts: permissions, login, reboot yields login, permissions.
    for (Step step : {Step::login, Step::copies, Step::permissions}) {
        for (const auto& raw : owed) {
            if (raw == rawValue(step)) {
                steps.push_back(step);
                break;
            }
        }
    }
    return steps;
}

void IdentityMove::finish(Step step, UserDefaults& defaults) {
    DefaultsValue::Array remaining;
    // Works on the raw texts, so an entry that names no step survives, while every duplicate of
    // the finished one goes.
    for (const auto& raw : owedRawValues(defaults)) {
        if (raw != rawValue(step)) remaining.emplace_back(raw);
    }
    if (remaining.empty()) {
        defaults.remove(pendingKey);
    } else {
        defaults.set(pendingKey, std::move(remaining));
    }
}

IdentityMove::PermissionsWindow IdentityMove::permissionsWindow(const UserDefaults& defaults, bool allGranted) {
    // A missing answer is an empty optional, which is unequal to true, so it counts as not
    // answered.
    if (defaults.boolValue(permissionsAnsweredKey) == true) return PermissionsWindow::none;
    return allGranted ? PermissionsWindow::recordAnswered : PermissionsWindow::show;
}

void IdentityMove::answerPermissions(UserDefaults& defaults) {
    defaults.set(permissionsAnsweredKey, true);
    finish(Step::permissions, defaults);
}

bool IdentityMove::moved(const UserDefaults& defaults) { return defaults.contains(markerKey); }

std::vector<std::filesystem::path> IdentityMove::removable(const std::vector<Copy>& copies,
                                                           const std::filesystem::path& running, std::uint32_t user) {
    const std::string runningPath = resolvedPath(running);
    std::set<std::string> taken;
    std::vector<std::filesystem::path> result;
    for (const auto& copy : copies) {
        const std::string path = resolvedPath(copy.url);
        if (path.empty() || path == runningPath || copy.inTrash || copy.onReadOnlyVolume) continue;
        if (!copy.owner || *copy.owner != user) continue;
        // Only copies that passed the checks above claim a path, so a rejected entry does not hide
        // a later one with the same path. Among equals the first wins.
        if (!taken.insert(path).second) continue;
        result.push_back(copy.url);
    }
    return result;
}

std::optional<IdentityMove::Settings> IdentityMove::previousSettings(const std::filesystem::path& configFolder) {
    const auto file = configFolder / (std::string(previousBundleID) + ".json");
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) return std::nullopt;
    UserDefaults former{std::string(previousBundleID), file};
    return former.dictionaryRepresentation();
}

LoginItemAtLaunch::Decision LoginItemAtLaunch::decide(bool switchOn, Status status, bool checkedBefore) {
    if (!switchOn) return Decision::nothing;
    // An item waiting for approval counts as present and is left alone.
    if (status == Status::enabled || status == Status::requiresApproval) return Decision::nothing;
    // A missing item is registered at the first check, but after an earlier check it turns the
    // switch off. The caller has to keep that flag, as nothing is stored here.
    return checkedBefore ? Decision::turnSwitchOff : Decision::registerItem;
}

}  // namespace orvan
