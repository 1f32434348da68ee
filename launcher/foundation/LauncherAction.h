#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace orvan {

// Where the text or image that an action works on comes from.
enum class ActionInput { none, selectedText, clipboard, clipboardImage, screenshot, image, command, autoInput };
// The raw values: "none", "selectedText", "clipboard", "clipboardImage", "screenshot", "image", "command",
// "auto" (the case `auto` is spelled autoInput in C++).
std::string_view toString(ActionInput input);
// Exact, case-sensitive; any other text gives nullopt.
std::optional<ActionInput> parseActionInput(std::string_view rawValue);

// What happens with an action's answer.
enum class ActionOutputMode { dialogue, paste, replaceSelection, copy, inlineMode };
// "dialogue", "paste", "replaceSelection", "copy", "inline" (the case `inline` is spelled inlineMode).
std::string_view toString(ActionOutputMode mode);
std::optional<ActionOutputMode> parseActionOutputMode(std::string_view rawValue);

// The object form of a tint, read only: {"lightHex", "darkHex"}, both required texts.
struct TintDTO {
    std::string lightHex;
    std::string darkHex;

    bool operator==(const TintDTO&) const = default;
};

// One thing the launcher can do with what the user has in front of them.
//
// JSON: the field names are the keys. Reading is lenient (see from_json); writing puts every key except the
// absent optionals "alias", "assignedTabID", "modelOverride", "providerOverride" and "temperature".
struct Action {
    std::string id;
    std::string title;
    std::string subtitle;
    std::string iconName = "sparkles";
    std::string tint = "accent";
    std::optional<std::string> alias;
    ActionInput input = ActionInput::autoInput;
    std::string systemPrompt;
    std::string userPrompt = "{{input}}";
    ActionOutputMode outputMode = ActionOutputMode::dialogue;
    std::optional<std::string> assignedTabID;
    bool isEnabled = true;
    std::optional<std::string> modelOverride;
    std::optional<std::string> providerOverride;
    std::optional<double> temperature;
    bool requiresVision = false;
    std::vector<std::string> platforms = {"ios", "macos"};

    // The user message: every "{{input}}" of userPrompt replaced by `input`, left to right, without
    // overlap; nothing else is substituted or escaped.
    std::string renderedUserPrompt(std::string_view input) const;

    bool operator==(const Action&) const = default;
};

// Reads an action: "id" and "title" are required texts; every other key may be absent or null and then takes
// its default; a present key of the wrong type (or an unknown "input" / "outputMode") throws JsonError.
// "tint" never fails: a text, else a TintDTO object's darkHex, else "accent".
void from_json(const nlohmann::json& json, Action& action);
void to_json(nlohmann::json& json, const Action& action);

void from_json(const nlohmann::json& json, TintDTO& tint);

}  // namespace orvan
