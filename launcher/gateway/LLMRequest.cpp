/*
 * Chooses the model an action runs on, derives follow-up requests from an existing one, and maps
 * requests, messages and models to and from JSON. The choice goes from the action to a text or
 * vision use, then to a wanted id, and without one to the first suitable model in the list.
 * Follow-up requests are altered copies, so the source request stays as it was. An unsuitable
 * model is reported as a PlatformError, and a value refused while reading JSON as a JsonError.
 */
#include "launcher/gateway/LLMRequest.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "base/Encoding.h"
#include "base/Json.h"
#include "launcher/foundation/LauncherAction.h"
#include "launcher/foundation/LauncherConfiguration.h"
#include "launcher/gateway/PlatformError.h"

namespace orvan {

namespace {

// Names the key in the error, so that a caller reading a nested object can put the outer key in
// front of it.
Bytes requireBase64(const nlohmann::json& json, std::string_view key) {
    const auto text = jsonRequire<std::string>(json, key);
    auto bytes = base64Decode(text);
    if (!bytes) throw JsonError::invalidValue(std::string(key), "not Base64 text");
    return std::move(*bytes);
}

// The one definition of a usable model, shared by the named choice, the search through the list
// and LLMModel::usable, so that they agree.
bool isUsableChatModel(const LLMModel& model) { return model.kind == "chat" && model.callable && !model.hidden; }

// The result points into `models` and holds only while that vector is alive and unchanged. Among
// duplicate ids the first wins.
const LLMModel* findModel(const std::vector<LLMModel>& models, std::string_view id) {
    const auto it = std::find_if(models.begin(), models.end(), [&](const LLMModel& m) { return m.id == id; });
    return it == models.end() ? nullptr : &*it;
}

// The checks shared by a named model choice and a model switch.
const LLMModel& checkNamedModel(const std::vector<LLMModel>& models, std::string_view id, ActionModelUse use) {
    const LLMModel* model = findModel(models, id);
    // An unknown id and an unusable model give the same code. This comes before the vision check,
    // so a hidden model without vision reports model_hidden.
    if (model == nullptr || !isUsableChatModel(*model)) throw PlatformError("model_hidden");
    if (use == ActionModelUse::vision && !model->supportsVision()) throw PlatformError("vision_model_required");
    return *model;
}

}  // namespace

std::string_view toString(LLMRole role) {
    switch (role) {
        case LLMRole::system: return "system";
        case LLMRole::user: return "user";
        case LLMRole::assistant: return "assistant";
    }
    // Reached only by a value that is none of the enumerators.
    return "user";
}

// The inverse of toString: a role added to one must be added to the other, or a written message
// could not be read back. Matching is case-sensitive.
std::optional<LLMRole> parseLLMRole(std::string_view rawValue) {
    if (rawValue == "system") return LLMRole::system;
    if (rawValue == "user") return LLMRole::user;
    if (rawValue == "assistant") return LLMRole::assistant;
    return std::nullopt;
}

// ---- LLMModel ----

bool LLMModel::hasCapability(std::string_view capability) const {
    return std::find(capabilities.begin(), capabilities.end(), capability) != capabilities.end();
}
bool LLMModel::usable() const { return isUsableChatModel(*this); }
bool LLMModel::supportsVision() const { return hasCapability("vision"); }
bool LLMModel::supportsSampling() const { return hasCapability("temperature"); }

bool accepts(ActionModelUse use, const LLMModel& model) {
    if (!isUsableChatModel(model)) return false;
    // A vision model also serves text use, but not the other way round.
    return use == ActionModelUse::text || model.supportsVision();
}

// ---- Model choice ----

bool needsImageInput(const Action& action) {
    // These inputs call for vision whether or not an image is there yet. Automatic input is left
    // to modelUse, which knows if there is one.
    return action.requiresVision || action.input == ActionInput::clipboardImage ||
           action.input == ActionInput::screenshot || action.input == ActionInput::image;
}

ActionModelUse modelUse(const Action& action, bool hasImage) {
    if (needsImageInput(action)) return ActionModelUse::vision;
    // hasImage counts for automatic input only; an action with a fixed non-image input keeps its
    // text model even when it is true.
    if (action.input == ActionInput::autoInput && hasImage) return ActionModelUse::vision;
    return ActionModelUse::text;
}

std::optional<std::string> defaultModelID(const AppConfig& config, ActionModelUse use) {
    // Neither default stands in for the other. With only a text model selected, a vision use gets
    // nothing here and resolveModel searches the list.
    return use == ActionModelUse::vision ? config.selectedVisionModelID : config.selectedModelID;
}

LLMModel resolveModel(const AppConfig& config, const Action& action, bool hasImage,
                      const std::vector<LLMModel>& models) {
    const ActionModelUse use = modelUse(action, hasImage);
    std::optional<std::string> wanted;
    // The override counts only if the action names no provider or this one. With another provider
    // it is ignored and the configured default applies.
    if (action.modelOverride && (!action.providerOverride || *action.providerOverride == "tallwick")) {
        wanted = action.modelOverride;
    } else {
        wanted = defaultModelID(config, use);
    }
    // A wanted model that fails the check throws. There is no fall back to the list, so a chosen
    // model is never silently replaced by another.
    if (wanted) return checkNamedModel(models, *wanted, use);
    for (const auto& model : models) {
        if (accepts(use, model)) return model;
    }
    // Also the result for an empty list.
    throw PlatformError(use == ActionModelUse::vision ? "vision_model_required" : "model_hidden");
}

// ---- LLMRequest ----

LLMRequest LLMRequest::retrying(std::string_view modelID, ActionModelUse use,
                                const std::vector<LLMModel>& models) const {
    if (models.empty()) throw PlatformError("model_hidden");
    // Called for its exceptions only. The same rules hold as for a first choice, so a switch
    // cannot reach a hidden model or lose needed vision.
    checkNamedModel(models, modelID, use);
    LLMRequest copy = *this;
    copy.model = std::string(modelID);
    return copy;
}

// Recognises the pair of messages that continuing() appends, an assistant answer followed by the
// continuation prompt, and returns that answer. An empty string means there is no such pair, or
// that its answer has no text.
std::string LLMRequest::continuationPrefix() const {
    // Also keeps the unsigned `size() - 2` below from wrapping round.
    if (messages.size() < 2) return {};
    const LLMMessage& last = messages.back();
    if (last.content.size() != 1) return {};
    const std::string* prompt = last.content.front().textValue();
    if (prompt == nullptr || *prompt != continuationPrompt) return {};
    const LLMMessage& answer = messages[messages.size() - 2];
    if (answer.role != LLMRole::assistant || answer.content.empty()) return {};
    const std::string* text = answer.content.front().textValue();
    return text != nullptr ? *text : std::string();
}

LLMRequest LLMRequest::continuing(std::string_view answer) const {
    LLMRequest copy = *this;
    // Replaces an earlier non-empty answer instead of stacking a second pair: question, "A",
    // prompt continued with "AB" becomes question, "AB", prompt. The caller therefore passes the
    // whole answer so far, as the old text is dropped.
    if (!copy.continuationPrefix().empty()) copy.messages.resize(copy.messages.size() - 2);
    copy.messages.emplace_back(LLMRole::assistant, std::string(answer));
    copy.messages.emplace_back(LLMRole::user, std::string(continuationPrompt));
    // The copy would otherwise carry the earlier token limit into the continuation.
    copy.maxTokens.reset();
    return copy;
}

// ---- JSON ----

void to_json(nlohmann::json& json, const ContentPart& part) {
    if (const auto* text = part.textValue()) {
        // The outer key tells the kind of part: the text "hi" becomes {"text":{"_0":"hi"}}.
        // from_json looks for these exact names, so both must change together.
        json = nlohmann::json{{"text", {{"_0", *text}}}};
    } else {
        // Relies on a part being either text or image: without text, the image pointer is taken to
        // be set.
        const auto& image = *part.imageValue();
        json = nlohmann::json{{"image", {{"data", base64Encode(image.data)}, {"mediaType", image.mediaType}}}};
    }
}

void from_json(const nlohmann::json& json, ContentPart& part) {
    requireJsonObject(json);
    const bool hasText = json.contains("text");
    const bool hasImage = json.contains("image");
    // Equal flags mean both keys or neither, and either way the kind of part would be unclear.
    if (hasText == hasImage) throw JsonError::invalidValue("", "a content part needs exactly one of text and image");
    if (hasText) {
        const auto& payload = json.at("text");
        try {
            part = ContentPart::text(jsonRequire<std::string>(payload, "_0"));
        } catch (const JsonError& e) {
            // The nested read knows only its own key; the prefix makes the error lead from "text"
            // to "_0".
            throw e.prefixedWithKey("text");
        }
        return;
    }
    const auto& payload = json.at("image");
    try {
        Bytes data = requireBase64(payload, "data");
        part = ContentPart::image(std::move(data), jsonRequire<std::string>(payload, "mediaType"));
    } catch (const JsonError& e) {
        throw e.prefixedWithKey("image");
    }
}

void to_json(nlohmann::json& json, const LLMMessage& message) {
    json = nlohmann::json{{"role", toString(message.role)}, {"content", message.content}};
}

void from_json(const nlohmann::json& json, LLMMessage& message) {
    const auto role = jsonRequire<std::string>(json, "role");
    const auto parsed = parseLLMRole(role);
    // Refused rather than mapped to a default, since a wrong role would change who is taken to
    // have said the message.
    if (!parsed) throw JsonError::invalidValue("role", "unknown role");
    message.role = *parsed;
    // Read after the role is set, so a failure here leaves the message half changed and not fit
    // for use.
    message.content = jsonRequire<std::vector<ContentPart>>(json, "content");
}

void to_json(nlohmann::json& json, const LLMModel& model) {
    json = nlohmann::json{
        {"id", model.id},
        {"display_name", model.display_name},
        {"kind", model.kind},
        {"callable", model.callable},
        {"hidden", model.hidden},
        {"capabilities", model.capabilities},
        {"max_input_bytes", model.max_input_bytes},
        {"max_output_tokens", model.max_output_tokens},
    };
    jsonPutOptional(json, "reason", model.reason);
    // Prices are kept as text, so no floating-point rounding touches them on the way in or out.
    jsonPutOptional(json, "retail_input_eur_per_million", model.retail_input_eur_per_million);
    jsonPutOptional(json, "retail_output_eur_per_million", model.retail_output_eur_per_million);
}

// Fields are assigned one by one, so an exception midway leaves the model partly filled. The
// optional ones are assigned too, which replaces what a reused object held.
void from_json(const nlohmann::json& json, LLMModel& model) {
    model.id = jsonRequire<std::string>(json, "id");
    model.display_name = jsonRequire<std::string>(json, "display_name");
    model.kind = jsonRequire<std::string>(json, "kind");
    model.callable = jsonRequire<bool>(json, "callable");
    model.hidden = jsonRequire<bool>(json, "hidden");
    model.reason = jsonOptional<std::string>(json, "reason");
    model.capabilities = jsonRequire<std::vector<std::string>>(json, "capabilities");
    model.max_input_bytes = jsonRequire<std::int64_t>(json, "max_input_bytes");
    model.max_output_tokens = jsonRequire<std::int64_t>(json, "max_output_tokens");
    model.retail_input_eur_per_million = jsonOptional<std::string>(json, "retail_input_eur_per_million");
    model.retail_output_eur_per_million = jsonOptional<std::string>(json, "retail_output_eur_per_million");
}

void to_json(nlohmann::json& json, const LLMRequest& request) {
    // Request keys such as maxTokens are camel case while model keys use underscores; the reader
    // below expects the same spelling.
    json = nlohmann::json{{"system", request.system}, {"messages", request.messages}, {"model", request.model}};
    jsonPutOptional(json, "maxTokens", request.maxTokens);
    jsonPutOptional(json, "temperature", request.temperature);
    jsonPutOptional(json, "stop", request.stop);
    jsonPutOptional(json, "effort", request.effort);
    // The schema is held as raw bytes, and Base64 carries them through a JSON string unchanged.
    if (request.outputSchema) json["outputSchema"] = base64Encode(*request.outputSchema);
}

void from_json(const nlohmann::json& json, LLMRequest& request) {
    request.system = jsonRequire<std::string>(json, "system");
    request.messages = jsonRequire<std::vector<LLMMessage>>(json, "messages");
    request.model = jsonRequire<std::string>(json, "model");
    request.maxTokens = jsonOptional<std::int64_t>(json, "maxTokens");
    request.temperature = jsonOptional<double>(json, "temperature");
    request.stop = jsonOptional<std::vector<std::string>>(json, "stop");
    request.effort = jsonOptional<std::string>(json, "effort");
    // Cleared first, because the block below assigns only when the key is present; a reused
    // request would otherwise keep its old schema.
    request.outputSchema.reset();
    if (const auto schema = jsonOptional<std::string>(json, "outputSchema")) {
        auto bytes = base64Decode(*schema);
        if (!bytes) throw JsonError::invalidValue("outputSchema", "not Base64 text");
        request.outputSchema = std::move(*bytes);
    }
}

}  // namespace orvan
