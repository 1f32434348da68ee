#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "launcher/foundation/OrvanEnvironment.h"
#include "os/defaults/DefaultsValue.h"
#include "os/loginitem/LoginItemService.h"

namespace orvan {

class UserDefaults;

// The rules of the one-time move from the app's former bundle identity, "com.bexil.app": whether to move,
// which settings to carry over and how the move is recorded, which later steps are still owed, when to ask
// for the permissions again, and which older copies of the app may be removed. Every rule is a static
// function of its inputs; the app shell does the work that needs the system.
struct IdentityMove {
    IdentityMove() = delete;

    static constexpr std::string_view previousBundleID = "com.bexil.app";
    // The record that the move happened: {"from": text, "at": date, "keys": integer}.
    static constexpr std::string_view markerKey = "orvan.identityMove.v1";
    // The raw values of the steps still owed; removed when none remains.
    static constexpr std::string_view pendingKey = "orvan.identityMove.pending";
    // True once the permissions window was answered.
    static constexpr std::string_view permissionsAnsweredKey = "orvan.identityMove.permissionsAnswered";

    // The settings the update controller keeps for itself: its feed address, and the date of its first failed
    // feed-signature check (the key and any key that begins with it). Neither moves to a new identity; the
    // update controller uses these names.
    static constexpr std::string_view updateFeedKey = "SUFeedURL";
    static constexpr std::string_view updateSignatureFailureKey = "SUFeedSignatureFailedDate";

    // The five keys that are never carried over: the update feed key, "orvan.recordings.meetingAudioAllowed"
    // and the three keys of the move itself.
    static const std::set<std::string, std::less<>>& excludedKeys();
    // Keys that begin with one of these are never carried over (exact, case-sensitive).
    static const std::vector<std::string>& excludedPrefixes();

    // The later steps of the move, in this order.
    enum class Step { login, copies, permissions };
    static std::string_view rawValue(Step step);
    static std::optional<Step> stepFromRawValue(std::string_view raw);

    enum class PermissionsWindow {
        show,            // show the window
        recordAnswered,  // do not show it, but record the permissions as answered
        none,            // nothing to do
    };

    // One copy of the former app found on disk.
    struct Copy {
        std::filesystem::path url;
        std::optional<std::uint32_t> owner;  // user id, when known
        bool onReadOnlyVolume = false;
        bool inTrash = false;

        bool operator==(const Copy&) const = default;
    };

    using Settings = DefaultsValue::Dictionary;

    // A move is due only in production, for an installed bundle with a known identifier other than the former
    // one, when no move record exists and the former settings hold at least one entry.
    static bool shouldMove(OrvanEnvironment environment, const std::optional<std::string>& bundleID, bool installed,
                           const UserDefaults& defaults, const std::optional<Settings>& previous);

    // When a move is due: writes the carried settings (overwriting), the owed steps and the move record, and
    // returns the number of settings carried over (0 when every one was excluded). nullopt, writing nothing,
    // when no move is due.
    static std::optional<std::int64_t> copySettings(OrvanEnvironment environment,
                                                    const std::optional<std::string>& bundleID, bool installed,
                                                    UserDefaults& into, const std::optional<Settings>& previous,
                                                    DefaultsValue::Date now);

    // The former settings without the excluded keys and prefixes.
    static Settings carried(const Settings& previous);

    // Whether the bundle lies inside one of the folders (both compared in standard form with symbolic links
    // resolved). A bundle that is itself one of the folders does not count.
    static bool isInstalled(const std::filesystem::path& bundle,
                            const std::vector<std::filesystem::path>& applicationFolders);
    // The folders apps are installed in on this system: the user's ~/Applications and the local /opt.
    static std::vector<std::filesystem::path> applicationFolders();

    // The steps still owed, in declared order (texts that name no step are ignored).
    static std::vector<Step> pending(const UserDefaults& defaults);
    // Removes the step from the owed list; removes the key when nothing remains.
    static void finish(Step step, UserDefaults& defaults);
    static PermissionsWindow permissionsWindow(const UserDefaults& defaults, bool allGranted);
    // Records the permissions as answered and finishes the permissions step.
    static void answerPermissions(UserDefaults& defaults);
    // Whether the move record exists.
    static bool moved(const UserDefaults& defaults);

    // The copies that may be removed, in their order and form: never the running bundle, a copy in the trash,
    // on a read-only volume, without an owner or owned by another user, nor a second copy resolving to the
    // same path.
    static std::vector<std::filesystem::path> removable(const std::vector<Copy>& copies,
                                                        const std::filesystem::path& running, std::uint32_t user);

    // The former identity's settings on this system: the defaults suite "com.bexil.app" in `configFolder`
    // (the folder UserDefaults::suite uses); nullopt when it was never written.
    static std::optional<Settings> previousSettings(const std::filesystem::path& configFolder);
};

// Reconciles the user's launch-at-login switch with what the system reports about the login item.
struct LoginItemAtLaunch {
    LoginItemAtLaunch() = delete;

    // True once the login item was checked at launch.
    static constexpr std::string_view checkedKey = "orvan.launchAtLogin.checked";

    using Status = LoginItemStatus;

    enum class Decision {
        registerItem,   // register the login item
        turnSwitchOff,  // the user removed it in the system's settings: the switch follows
        nothing,
    };

    static Decision decide(bool switchOn, Status status, bool checkedBefore);
};

}  // namespace orvan
