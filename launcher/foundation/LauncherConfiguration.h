#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/Bytes.h"
#include "base/Time.h"
#include "launcher/foundation/LauncherAction.h"
#include "launcher/foundation/characters/CharacterRecords.h"

namespace orvan {

class UserDefaults;

// One tab of the launcher. JSON {"id", "title", "iconName", "isSystem"}, all required.
struct LauncherTab {
    std::string id;
    std::string title;
    std::string iconName;
    bool isSystem = false;

    // "quick" (the system tab), "writing", "code", "vision", "translate".
    static const std::vector<LauncherTab>& defaults();

    bool operator==(const LauncherTab&) const = default;
};

// The launcher configuration: the user's choices, kept as one JSON document (ConfigStore).
struct AppConfig {
    static constexpr int currentSchemaVersion = 4;

    // A keyboard shortcut: a key name ("return") or the key's character ("r", "["), and modifier names in the
    // order given. JSON {"key", "modifiers"}, both required.
    struct ActionHotkey {
        std::string key;
        std::vector<std::string> modifiers;

        bool operator==(const ActionHotkey&) const = default;
    };

    // The keys of the four in-panel commands. JSON {"insert", "replaceSelection", "retry", "back"}, all
    // required.
    struct AppShortcuts {
        ActionHotkey insert;
        ActionHotkey replaceSelection;
        ActionHotkey retry;
        ActionHotkey back;

        // ⌘↩, ⇧⌘↩, ⌘R, ⌘[.
        static const AppShortcuts& defaults();

        bool operator==(const AppShortcuts&) const = default;
    };

    // The user's changes to one action; an absent field leaves the action's own value. Every key optional,
    // written only when set.
    struct ActionOverride {
        std::optional<bool> isEnabled = std::nullopt;
        std::optional<std::string> assignedTabID = std::nullopt;
        std::optional<std::string> modelOverride = std::nullopt;
        std::optional<std::string> providerOverride = std::nullopt;
        std::optional<ActionOutputMode> outputModeOverride = std::nullopt;
        std::optional<ActionHotkey> hotkey = std::nullopt;

        bool operator==(const ActionOverride&) const = default;
    };

    int schemaVersion = currentSchemaVersion;
    std::string selectedProviderID = "tallwick";
    std::optional<std::string> selectedModelID;
    std::optional<std::string> selectedVisionModelID;
    ActionOutputMode defaultOutputMode = ActionOutputMode::dialogue;
    std::string emojiAlias = "em";
    std::string symbolsAlias = "sy";
    std::set<std::string> hiddenUtilityTabs;
    bool aliasFiresInstantly = true;
    std::string keycapStyle = "outline";
    std::string accentLightHex = "#1F6BFF";
    std::string accentDarkHex = "#2E83FF";
    std::string appearance = "dark";
    bool launchAtLogin = true;
    std::string libraryEndpoint = kDefaultLibraryEndpoint;
    bool autoSyncLibrary = true;
    std::vector<LauncherTab> tabs = LauncherTab::defaults();
    std::map<std::string, ActionOverride> actionOverrides;
    std::map<std::string, std::string> providerModelSelections;
    AppShortcuts appShortcuts = AppShortcuts::defaults();

    // The address of the deployment's shared action library service.
    static constexpr const char* kDefaultLibraryEndpoint = "https://actions.tallwick.ai/v1/library";

    // The default record.
    static const AppConfig& defaults();

    // Which picker a typed alias opens: the text trimmed and lower-cased must be exactly two characters and
    // equal an alias lower-cased; the emoji alias is tested first.
    std::optional<CharacterKind> characterShortcut(std::string_view typed) const;

    bool operator==(const AppConfig&) const = default;
};

// Strict on the required keys; see ConfigStore for the fallbacks of the optional ones.
void from_json(const nlohmann::json& json, AppConfig& config);
void to_json(nlohmann::json& json, const AppConfig& config);
void from_json(const nlohmann::json& json, AppConfig::ActionOverride& value);
void to_json(nlohmann::json& json, const AppConfig::ActionOverride& value);
void from_json(const nlohmann::json& json, AppConfig::ActionHotkey& value);
void to_json(nlohmann::json& json, const AppConfig::ActionHotkey& value);
void from_json(const nlohmann::json& json, AppConfig::AppShortcuts& value);
void to_json(nlohmann::json& json, const AppConfig::AppShortcuts& value);
void from_json(const nlohmann::json& json, LauncherTab& value);
void to_json(nlohmann::json& json, const LauncherTab& value);

// Keeps the launcher configuration in the user defaults under "bexil.config.v1" (in every environment,
// without the "orvan." prefix and the environment suffix). Holds no copy of the configuration. Used from one
// owner (the launcher state on the main thread); the user defaults themselves are thread-safe.
class ConfigStore {
public:
    static constexpr std::string_view kKey = "bexil.config.v1";
    // Broken documents are kept aside under kKey + kBrokenInfix + a time stamp.
    static constexpr std::string_view kBrokenInfix = ".broken.";

    // `defaults` must outlive the store. `now` (a Clock's wall time) stamps the copies of broken documents.
    ConfigStore(UserDefaults& defaults, std::function<TimePoint()> now);

    UserDefaults& defaults() const noexcept { return *defaults_; }
    std::string_view key() const noexcept { return kKey; }

    // The stored configuration, migrated (and then stored again); AppConfig::defaults() when nothing is
    // stored. A document that does not decode is kept aside as a ".broken." copy (one copy per distinct
    // broken document) and the defaults are returned; the main key is left as it was.
    AppConfig load() const;
    // Writes the whole record under the key.
    void save(const AppConfig& config) const;

    // The record brought to the current schema: version 1 or lower resets the provider, the model choices
    // and the overrides' models; up to 3, only the tab "quick" is the system tab. Nullopt when the record
    // is current already (version 4 or higher).
    static std::optional<AppConfig> migrated(AppConfig config);

private:
    void keepBroken(const Bytes& data) const;

    UserDefaults* defaults_;
    std::function<TimePoint()> now_;
};

}  // namespace orvan
