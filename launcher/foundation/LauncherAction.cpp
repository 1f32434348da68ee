#include "launcher/foundation/LauncherAction.h"

#include "base/Json.h"

namespace orvan {

std::string_view toString(ActionInput input) {
    switch (input) {
        case ActionInput::none: return "none";
        case ActionInput::selectedText: return "selectedText";
        case ActionInput::clipboard: return "clipboard";
        case ActionInput::clipboardImage: return "clipboardImage";
        case ActionInput::screenshot: return "screenshot";
        case ActionInput::image: return "image";
        case ActionInput::command: return "command";
        case ActionInput::autoInput: return "auto";
    }
    return "auto";
}

std::optional<ActionInput> parseActionInput(std::string_view rawValue) {
    for (auto input :
         {ActionInput::none, ActionInput::selectedText, ActionInput::clipboard, ActionInput::clipboardImage,
          ActionInput::screenshot, ActionInput::image, ActionInput::command, ActionInput::autoInput}) {
        if (toString(input) == rawValue) return input;
    }
    return std::nullopt;
}

std::string_view toString(ActionOutputMode mode) {
    switch (mode) {
        case ActionOutputMode::dialogue: return "dialogue";
        case ActionOutputMode::paste: return "paste";
        case ActionOutputMode::replaceSelection: return "replaceSelection";
        case ActionOutputMode::copy: return "copy";
        case ActionOutputMode::inlineMode: return "inline";
    }
    return "dialogue";
}

std::optional<ActionOutputMode> parseActionOutputMode(std::string_view rawValue) {
    for (auto mode : {ActionOutputMode::dialogue, ActionOutputMode::paste, ActionOutputMode::replaceSelection,
                      ActionOutputMode::copy, ActionOutputMode::inlineMode}) {
        if (toString(mode) == rawValue) return mode;
    }
    return std::nullopt;
}

std::string Action::renderedUserPrompt(std::string_view input) const {
    static constexpr std::string_view placeholder = "{{input}}";
    std::string out;
    std::size_t from = 0;
    while (true) {
        const std::size_t at = userPrompt.find(placeholder, from);
        if (at == std::string::npos) break;
        out.append(userPrompt, from, at - from);
        out.append(input);
        from = at + placeholder.size();
    }
    out.append(userPrompt, from, std::string::npos);
    return out;
}

void from_json(const nlohmann::json& json, TintDTO& tint) {
    tint.lightHex = jsonRequire<std::string>(json, "lightHex");
    tint.darkHex = jsonRequire<std::string>(json, "darkHex");
}

namespace {

std::string readTint(const nlohmann::json& json) {
    const auto found = json.find("tint");
    if (found == json.end()) return "accent";
    if (found->is_string()) return found->get<std::string>();
    if (found->is_object()) {
        try {
            return jsonDecode<TintDTO>(*found).darkHex;
        } catch (const JsonError&) {}
    }
    return "accent";
}

template <class Enum>
Enum readEnum(const nlohmann::json& json, std::string_view key, Enum fallback,
              std::optional<Enum> (*parse)(std::string_view)) {
    const auto text = jsonOptional<std::string>(json, key);
    if (!text) return fallback;
    if (auto value = parse(*text)) return *value;
    throw JsonError::invalidValue(std::string(key), "unknown value for \"" + std::string(key) + "\"");
}

}  // namespace

void from_json(const nlohmann::json& json, Action& action) {
    requireJsonObject(json);
    Action read;
    read.id = jsonRequire<std::string>(json, "id");
    read.title = jsonRequire<std::string>(json, "title");
    read.subtitle = jsonOptional<std::string>(json, "subtitle").value_or("");
    read.iconName = jsonOptional<std::string>(json, "iconName").value_or("sparkles");
    read.tint = readTint(json);
    read.alias = jsonOptional<std::string>(json, "alias");
    read.input = readEnum(json, "input", ActionInput::autoInput, &parseActionInput);
    read.systemPrompt = jsonOptional<std::string>(json, "systemPrompt").value_or("");
    read.userPrompt = jsonOptional<std::string>(json, "userPrompt").value_or("{{input}}");
    read.outputMode = readEnum(json, "outputMode", ActionOutputMode::dialogue, &parseActionOutputMode);
    read.assignedTabID = jsonOptional<std::string>(json, "assignedTabID");
    read.isEnabled = jsonOptional<bool>(json, "isEnabled").value_or(true);
    read.modelOverride = jsonOptional<std::string>(json, "modelOverride");
    read.providerOverride = jsonOptional<std::string>(json, "providerOverride");
    read.temperature = jsonOptional<double>(json, "temperature");
    read.requiresVision = jsonOptional<bool>(json, "requiresVision").value_or(false);
    read.platforms =
        jsonOptional<std::vector<std::string>>(json, "platforms").value_or(std::vector<std::string>{"ios", "macos"});
    action = std::move(read);
}

void to_json(nlohmann::json& json, const Action& action) {
    json = nlohmann::json::object();
    json["id"] = action.id;
    json["title"] = action.title;
    json["subtitle"] = action.subtitle;
    json["iconName"] = action.iconName;
    json["tint"] = action.tint;
    jsonPutOptional(json, "alias", action.alias);
    json["input"] = std::string(toString(action.input));
    json["systemPrompt"] = action.systemPrompt;
    json["userPrompt"] = action.userPrompt;
    json["outputMode"] = std::string(toString(action.outputMode));
    jsonPutOptional(json, "assignedTabID", action.assignedTabID);
    json["isEnabled"] = action.isEnabled;
    jsonPutOptional(json, "modelOverride", action.modelOverride);
    jsonPutOptional(json, "providerOverride", action.providerOverride);
    jsonPutOptional(json, "temperature", action.temperature);
    json["requiresVision"] = action.requiresVision;
    json["platforms"] = action.platforms;
}

}  // namespace orvan
