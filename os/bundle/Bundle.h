#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace orvan {

// The running program's bundle: its information keys, its folder and its resources folder.
class Bundle {
public:
    // Information keys of every build.
    static constexpr std::string_view kEnvironmentKey = "OrvanEnvironment";
    static constexpr std::string_view kCommitKey = "OrvanCommit";
    static constexpr std::string_view kBuiltAtKey = "OrvanBuiltAt";
    static constexpr std::string_view kVersionKey = "CFBundleShortVersionString";
    static constexpr std::string_view kBuildNumberKey = "CFBundleVersion";
    static constexpr std::string_view kIdentifierKey = "CFBundleIdentifier";
    // The group whose shared folder the app and its share helper both use.
    static constexpr std::string_view kAppGroupKey = "OrvanAppGroup";

    // The app's group: its shared folder maps to one folder under the XDG data folder (AppPaths).
    static constexpr std::string_view kAppGroup = "group.ai.tallwick.orvan";

    Bundle(std::map<std::string, std::string> info, std::filesystem::path bundlePath, std::filesystem::path resources);

    // The bundle of this build: information keys from the build, the executable's folder, and the
    // resources folder (see resolveResources). A test bundle set with setMainForTesting takes its place.
    static const Bundle& main();
    // nullopt puts the build's own bundle back. References from main() taken before stay valid.
    static void setMainForTesting(std::optional<Bundle> bundle);

    // The bundle this build describes, made afresh from the build facts and the environment.
    static Bundle fromBuild();
    // $ORVAN_RESOURCES_DIR when set; otherwise <bundlePath>/resources when that folder exists; otherwise
    // the source tree's resources folder.
    static std::filesystem::path resolveResources(const std::filesystem::path& bundlePath);

    std::optional<std::string> infoValue(std::string_view key) const;
    const std::map<std::string, std::string, std::less<>>& info() const noexcept { return info_; }
    const std::filesystem::path& bundlePath() const noexcept { return bundlePath_; }
    const std::filesystem::path& resourcesPath() const noexcept { return resources_; }

private:
    std::map<std::string, std::string, std::less<>> info_;
    std::filesystem::path bundlePath_;
    std::filesystem::path resources_;
};

}  // namespace orvan
