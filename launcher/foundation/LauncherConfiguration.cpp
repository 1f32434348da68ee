/*
 * Turns the launcher configuration into JSON and back, and keeps it in the user defaults as one
 * document. On load the stored bytes are parsed, decoded by the from_json functions, brought to
 * the current schema if older, and stored again only in that case. The readers report bad input by
 * throwing JsonError; load catches it, puts a copy of the bytes aside and answers with the
 * defaults. On save the to_json functions build the document, which is written as text under a
 * single key. Reader and writer of a record must use the same key names, or a saved document will
 * not load again.
 */
#include "launcher/foundation/LauncherConfiguration.h"

#include "base/Json.h"
#include "base/Text.h"
#include "os/defaults/UserDefaults.h"

namespace orvan {

// ---- LauncherTab ----

const std::vector<LauncherTab>& LauncherTab::defaults() {
    // Built on the first call and shared afterwards, so the reference stays valid for callers.
    // "quick" is the one entry marked as system, which agrees with the rule migrated() applies to
    // stored tabs.
    static const std::vector<LauncherTab> tabs = {
        {"quick", "Quick", "sparkles", true},
        {"writing", "Writing", "pencil.line", false},
        {"code", "Code", "chevron.left.forwardslash.chevron.right", false},
        {"vision", "Vision", "photo", false},
        {"translate", "Translate", "character.bubble", false},
    };
    return tabs;
}

// All four keys are required, and nothing on the way up to load catches the error: one tab without
// "isSystem" makes the whole configuration document count as broken.
void from_json(const nlohmann::json& json, LauncherTab& value) {
    value.id = jsonRequire<std::string>(json, "id");
    value.title = jsonRequire<std::string>(json, "title");
    value.iconName = jsonRequire<std::string>(json, "iconName");
    value.isSystem = jsonRequire<bool>(json, "isSystem");
}

void to_json(nlohmann::json& json, const LauncherTab& value) {
    json = {{"id", value.id}, {"title", value.title}, {"iconName", value.iconName}, {"isSystem", value.isSystem}};
}

// ---- AppConfig records ----

const AppConfig::AppShortcuts& AppConfig::AppShortcuts::defaults() {
    static const AppShortcuts shortcuts{
        .insert = {"return", {"command"}},
        .replaceSelection = {"return", {"command", "shift"}},
        .retry = {"r", {"command"}},
        .back = {"[", {"command"}},
    };
    return shortcuts;
}

const AppConfig& AppConfig::defaults() {
    // A function-local static: the member initialisers call LauncherTab::defaults() and
    // AppShortcuts::defaults(), which are themselves built on first use, so no start-up order
    // between source files matters.
    static const AppConfig config;
    return config;
}

std::optional<CharacterKind> AppConfig::characterShortcut(std::string_view typed) const {
    // Only the typed text is trimmed; the aliases are just lower-cased. " EM " becomes "em" and
    // matches the alias "em", while an alias stored as " ab" keeps its space and cannot match.
    const std::string wanted = text::lowercased(text::trimWhitespace(typed), "");
    // This also makes an alias of any other length unreachable, since the comparisons below see
    // two-character text only.
    if (text::graphemeCount(wanted) != 2) return std::nullopt;
    if (wanted == text::lowercased(emojiAlias, "")) return CharacterKind::emoji;
    if (wanted == text::lowercased(symbolsAlias, "")) return CharacterKind::symbol;
    return std::nullopt;
}

void from_json(const nlohmann::json& json, AppConfig::ActionHotkey& value) {
    value.key = jsonRequire<std::string>(json, "key");
    value.modifiers = jsonRequire<std::vector<std::string>>(json, "modifiers");
}

void to_json(nlohmann::json& json, const AppConfig::ActionHotkey& value) {
    json = {{"key", value.key}, {"modifiers", value.modifiers}};
}

void from_json(const nlohmann::json& json, AppConfig::AppShortcuts& value) {
    value.insert = jsonRequire<AppConfig::ActionHotkey>(json, "insert");
    value.replaceSelection = jsonRequire<AppConfig::ActionHotkey>(json, "replaceSelection");
    value.retry = jsonRequire<AppConfig::ActionHotkey>(json, "retry");
    value.back = jsonRequire<AppConfig::ActionHotkey>(json, "back");
}

void to_json(nlohmann::json& json, const AppConfig::AppShortcuts& value) {
    json = {{"insert", value.insert},
            {"replaceSelection", value.replaceSelection},
            {"retry", value.retry},
            {"back", value.back}};
}

void from_json(const nlohmann::json& json, AppConfig::ActionOverride& value) {
    // Every key below is optional, so no missing key would turn away a value that is not an
    // object; this check does.
    requireJsonObject(json);
    value.isEnabled = jsonOptional<bool>(json, "isEnabled");
    value.assignedTabID = jsonOptional<std::string>(json, "assignedTabID");
    value.modelOverride = jsonOptional<std::string>(json, "modelOverride");
    value.providerOverride = jsonOptional<std::string>(json, "providerOverride");
    // Cleared first, because the branch below assigns only when the key is present; a reused
    // record would otherwise keep its earlier mode.
    value.outputModeOverride.reset();
    if (auto mode = jsonOptional<std::string>(json, "outputModeOverride")) {
        value.outputModeOverride = parseActionOutputMode(*mode);
        // An unknown mode is an error, not an absent override. It passes through the AppConfig
        // reader uncaught, so one bad override rejects the document.
        if (!value.outputModeOverride)
            throw JsonError::invalidValue("outputModeOverride", "unknown value for \"outputModeOverride\"");
    }
    value.hotkey = jsonOptional<AppConfig::ActionHotkey>(json, "hotkey");
}

void to_json(nlohmann::json& json, const AppConfig::ActionOverride& value) {
    // Starting from an object makes an override with no field set come out as {} and not as null,
    // which keeps it readable by the object check in from_json.
    json = nlohmann::json::object();
    jsonPutOptional(json, "isEnabled", value.isEnabled);
    jsonPutOptional(json, "assignedTabID", value.assignedTabID);
    jsonPutOptional(json, "modelOverride", value.modelOverride);
    jsonPutOptional(json, "providerOverride", value.providerOverride);
    if (value.outputModeOverride) json["outputModeOverride"] = std::string(toString(*value.outputModeOverride));
    if (value.hotkey) json["hotkey"] = *value.hotkey;
}

void from_json(const nlohmann::json& json, AppConfig& config) {
    requireJsonObject(json);
    // Everything is read into a local record that is moved into `config` at the very end, so an
    // exception part way leaves the caller's record unchanged.
    AppConfig read;
    read.schemaVersion = jsonRequire<int>(json, "schemaVersion");
    read.selectedProviderID = jsonRequire<std::string>(json, "selectedProviderID");
    read.selectedModelID = jsonOptional<std::string>(json, "selectedModelID");
    read.selectedVisionModelID = jsonOptional<std::string>(json, "selectedVisionModelID");
    const auto mode = jsonRequire<std::string>(json, "defaultOutputMode");
    const auto parsedMode = parseActionOutputMode(mode);
    // The spelling must match exactly: "Dialogue" for "dialogue" is refused.
    if (!parsedMode) throw JsonError::invalidValue("defaultOutputMode", "unknown value for \"defaultOutputMode\"");
    read.defaultOutputMode = *parsedMode;
    // Only an absent alias falls back; one of the wrong type, such as the number 1, still throws.
    // The fallback texts repeat the member initialisers in the header, so change both together.
    read.emojiAlias = jsonOptional<std::string>(json, "emojiAlias").value_or("em");
    read.symbolsAlias = jsonOptional<std::string>(json, "symbolsAlias").value_or("sy");
    // A list in the document but a set in memory: duplicates collapse, and the order of the list
    // is not kept.
    const auto hidden = jsonOptional<std::vector<std::string>>(json, "hiddenUtilityTabs");
    read.hiddenUtilityTabs = hidden ? std::set<std::string>(hidden->begin(), hidden->end()) : std::set<std::string>{};
    read.aliasFiresInstantly = jsonRequire<bool>(json, "aliasFiresInstantly");
    read.keycapStyle = jsonRequire<std::string>(json, "keycapStyle");
    read.accentLightHex = jsonRequire<std::string>(json, "accentLightHex");
    read.accentDarkHex = jsonRequire<std::string>(json, "accentDarkHex");
    read.appearance = jsonRequire<std::string>(json, "appearance");
    read.launchAtLogin = jsonRequire<bool>(json, "launchAtLogin");
    read.libraryEndpoint = jsonRequire<std::string>(json, "libraryEndpoint");
    read.autoSyncLibrary = jsonRequire<bool>(json, "autoSyncLibrary");
    read.tabs = jsonRequire<std::vector<LauncherTab>>(json, "tabs");
    read.actionOverrides = jsonRequire<std::map<std::string, AppConfig::ActionOverride>>(json, "actionOverrides");
    // These two never fail the document: anything that does not read falls back.
    try {
        // One bad entry is enough to lose them all: {"tallwick": 3} throws on the number, and the
        // map ends up empty.
        read.providerModelSelections = jsonOptional<std::map<std::string, std::string>>(json, "providerModelSelections")
                                           .value_or(std::map<std::string, std::string>{});
    } catch (const JsonError&) {
        read.providerModelSelections.clear();
    }
    // The shortcuts are taken as a set. If one of the four is missing or malformed, all four
    // return to their defaults, including those that could be read.
    try {
        read.appShortcuts =
            jsonOptional<AppConfig::AppShortcuts>(json, "appShortcuts").value_or(AppConfig::AppShortcuts::defaults());
    } catch (const JsonError&) {
        read.appShortcuts = AppConfig::AppShortcuts::defaults();
    }
    config = std::move(read);
}

void to_json(nlohmann::json& json, const AppConfig& config) {
    // Eighteen keys are written every time; the two optional model choices bring the count to at
    // most twenty.
    json = nlohmann::json::object();
    json["schemaVersion"] = config.schemaVersion;
    json["selectedProviderID"] = config.selectedProviderID;
    jsonPutOptional(json, "selectedModelID", config.selectedModelID);
    jsonPutOptional(json, "selectedVisionModelID", config.selectedVisionModelID);
    json["defaultOutputMode"] = std::string(toString(config.defaultOutputMode));
    // The set iterates in sorted order, so equal sets give the same list.
    json["hiddenUtilityTabs"] =
        std::vector<std::string>(config.hiddenUtilityTabs.begin(), config.hiddenUtilityTabs.end());
    json["emojiAlias"] = config.emojiAlias;
    json["symbolsAlias"] = config.symbolsAlias;
    json["aliasFiresInstantly"] = config.aliasFiresInstantly;
    json["keycapStyle"] = config.keycapStyle;
    json["accentLightHex"] = config.accentLightHex;
    json["accentDarkHex"] = config.accentDarkHex;
    json["appearance"] = config.appearance;
    json["launchAtLogin"] = config.launchAtLogin;
    json["libraryEndpoint"] = config.libraryEndpoint;
    json["autoSyncLibrary"] = config.autoSyncLibrary;
    json["tabs"] = config.tabs;
    nlohmann::json overrides = nlohmann::json::object();
    for (const auto& [id, value] : config.actionOverrides) overrides[id] = value;
    json["actionOverrides"] = std::move(overrides);
    nlohmann::json selections = nlohmann::json::object();
    for (const auto& [provider, model] : config.providerModelSelections) selections[provider] = model;
    json["providerModelSelections"] = std::move(selections);
    json["appShortcuts"] = config.appShortcuts;
}

// ---- ConfigStore ----

ConfigStore::ConfigStore(UserDefaults& defaults, std::function<TimePoint()> now)
    : defaults_(&defaults), now_(std::move(now)) {}

// Works on its own copy, so the caller's record stays as it was. The steps add up: a version 1
// record goes through both the reset and the tab rule, a version 3 record through the tab rule
// only.
std::optional<AppConfig> ConfigStore::migrated(AppConfig config) {
    if (config.schemaVersion >= AppConfig::currentSchemaVersion) return std::nullopt;
    // The vision model choice is not part of the reset, and the overrides keep their other fields,
    // such as isEnabled and hotkey.
    if (config.schemaVersion <= 1) {
        config.selectedProviderID = "tallwick";
        config.selectedModelID.reset();
        config.providerModelSelections.clear();
        for (auto& [id, entry] : config.actionOverrides) {
            entry.modelOverride.reset();
            entry.providerOverride.reset();
        }
    }
    // Sets the flag on every tab, so it is also taken away from a tab that wrongly carried it.
    for (auto& tab : config.tabs) tab.isSystem = tab.id == "quick";
    // Without the new number the next load would migrate and save the record again.
    config.schemaVersion = AppConfig::currentSchemaVersion;
    return config;
}

AppConfig ConfigStore::load() const {
    const auto data = defaults_->data(kKey);
    if (!data) return AppConfig::defaults();
    AppConfig config;
    try {
        // Parsing and decoding share one handler, so text that is not JSON and JSON that lacks a
        // required key are treated alike.
        config = jsonDecode<AppConfig>(parseJson(*data));
    } catch (const JsonError&) {
        keepBroken(*data);
        return AppConfig::defaults();
    }
    // Saving here makes the migration a one-time step. The caller gets the migrated record whether
    // or not the save could write it.
    if (auto updated = migrated(config)) {
        save(*updated);
        return *updated;
    }
    return config;
}

void ConfigStore::save(const AppConfig& config) const {
    std::string text;
    try {
        // The text is complete before the store is touched, so a failure here leaves the previous
        // document in place; the caller is not told.
        text = writeJson(nlohmann::json(config));
    } catch (const std::exception&) {
        return;
    }
    defaults_->set(kKey, Bytes(text.begin(), text.end()));
}

void ConfigStore::keepBroken(const Bytes& data) const {
    // The damaged value stays under the main key until the next save, so every load until then finds it
    // again: keep one copy of each distinct broken document, not one per load.
    const std::string prefix = std::string(kKey) + std::string(kBrokenInfix);
    // Copies are compared by content, not by time stamp, so the same bytes found again an hour
    // later add nothing.
    for (const auto& key : defaults_->keys()) {
        if (key.starts_with(prefix) && defaults_->data(key) == data) return;
    }
    std::string stamp = formatRFC3339(now_());
    // 2026-12-16T03:00:00Z becomes 2026-12-16T03-00-00Z in the key.
    for (char& c : stamp) {
        if (c == ':') c = '-';
    }
    // Two different broken documents within one second must not overwrite each other's copy.
    std::string key = prefix + stamp;
    // The first copy has the bare stamp, the next ones of that second end in "-2", "-3" and so on
    // until a free key is found.
    for (int attempt = 2; defaults_->contains(key); ++attempt) key = prefix + stamp + "-" + std::to_string(attempt);
    defaults_->set(key, data);
}

}  // namespace orvan
