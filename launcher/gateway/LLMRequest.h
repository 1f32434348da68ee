#pragma once

// One launcher request to a model and the few rules that act on it: roles, content parts and messages, the
// request record, the platform's model entry, and the choice of the model that runs a launcher action.
// Plain values with pure operations.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/Bytes.h"

namespace orvan {

struct Action;
struct AppConfig;

// The author of a message. Coded as its raw value; any other text fails to decode.
enum class LLMRole { system, user, assistant };
// "system", "user", "assistant".
std::string_view toString(LLMRole role);
std::optional<LLMRole> parseLLMRole(std::string_view rawValue);

// One piece of a message: a text, or an image (its encoded bytes and MIME type).
// Stored form: {"text": {"_0": text}} or {"image": {"data": Base64, "mediaType": type}}; exactly one of the
// two keys must be present (other keys are ignored) and every payload key is required.
struct ContentPart {
    struct Text {
        std::string text;
        bool operator==(const Text&) const = default;
    };
    struct Image {
        Bytes data;
        std::string mediaType;
        bool operator==(const Image&) const = default;
    };

    std::variant<Text, Image> value;

    static ContentPart text(std::string text) { return ContentPart{Text{std::move(text)}}; }
    static ContentPart image(Bytes data, std::string mediaType) {
        return ContentPart{Image{std::move(data), std::move(mediaType)}};
    }

    // The text of a text part, nullptr for an image.
    const std::string* textValue() const noexcept {
        const Text* text = std::get_if<Text>(&value);
        return text != nullptr ? &text->text : nullptr;
    }
    // The payload of an image part, nullptr for a text.
    const Image* imageValue() const noexcept { return std::get_if<Image>(&value); }

    bool operator==(const ContentPart&) const = default;
};

// One message of a conversation. JSON {"role", "content"}, both required.
struct LLMMessage {
    LLMRole role = LLMRole::user;
    std::vector<ContentPart> content;

    LLMMessage() = default;
    LLMMessage(LLMRole role, std::vector<ContentPart> content) : role(role), content(std::move(content)) {}
    // A message whose content is one text part.
    LLMMessage(LLMRole role, std::string text) : role(role), content{ContentPart::text(std::move(text))} {}

    bool operator==(const LLMMessage&) const = default;
};

// One model as the platform lists it; its JSON keys are the platform's wire keys. The three optional keys
// are written only when they hold a value.
struct LLMModel {
    std::string id;
    std::string display_name;
    std::string kind;
    bool callable = false;
    bool hidden = false;
    std::optional<std::string> reason;
    std::vector<std::string> capabilities;
    std::int64_t max_input_bytes = 0;
    std::int64_t max_output_tokens = 0;
    std::optional<std::string> retail_input_eur_per_million;
    std::optional<std::string> retail_output_eur_per_million;

    // kind "chat", callable and not hidden.
    bool usable() const;
    // capabilities contain "vision".
    bool supportsVision() const;
    // capabilities contain "temperature".
    bool supportsSampling() const;
    bool hasCapability(std::string_view capability) const;

    bool operator==(const LLMModel&) const = default;
};

// What an action needs from a model.
enum class ActionModelUse { text, vision };

// One request to a model. Stored form (with a pending run): the field names are the keys; "system",
// "messages" and "model" always, the others only when set; "outputSchema" as Base64.
struct LLMRequest {
    std::string system;
    std::vector<LLMMessage> messages;
    std::string model;
    std::optional<std::int64_t> maxTokens;
    std::optional<double> temperature;
    std::optional<std::vector<std::string>> stop;
    std::optional<std::string> effort;
    std::optional<Bytes> outputSchema;

    LLMRequest() = default;
    LLMRequest(std::string system, std::vector<LLMMessage> messages, std::string model,
               std::optional<std::int64_t> maxTokens = std::nullopt, std::optional<double> temperature = std::nullopt)
        : system(std::move(system)),
          messages(std::move(messages)),
          model(std::move(model)),
          maxTokens(maxTokens),
          temperature(temperature) {}

    static constexpr char continuationPrompt[] =
        "Continue exactly where the previous reply stopped. Do not repeat the existing text.";

    // The same request on another model. Throws PlatformError "model_hidden" when the list is empty or the
    // model is missing, not a chat model, not callable or hidden; "vision_model_required" when the use is
    // vision and the model lacks "vision". Only `model` changes.
    LLMRequest retrying(std::string_view modelID, ActionModelUse use, const std::vector<LLMModel>& models) const;

    // The text already received before this continuation, or "" when this request is no continuation.
    std::string continuationPrefix() const;
    // The request that asks the model to go on after `answer` (the whole answer so far). A continuation of a
    // continuation replaces the previous pair of messages; maxTokens is cleared.
    LLMRequest continuing(std::string_view answer) const;

    bool operator==(const LLMRequest&) const = default;
};

// Whether a model is fit for the use: a usable chat model, with "vision" for the use vision.
bool accepts(ActionModelUse use, const LLMModel& model);

// Action.needsImageInput: requiresVision, or input clipboardImage, screenshot or image.
bool needsImageInput(const Action& action);
// Action.modelUse(hasImage:): vision for requiresVision, image inputs, or input auto with an image.
ActionModelUse modelUse(const Action& action, bool hasImage);
// AppConfig.defaultModelID(for:): selectedVisionModelID for vision, selectedModelID for text.
std::optional<std::string> defaultModelID(const AppConfig& config, ActionModelUse use);
// AppConfig.resolveModel(for:hasImage:models:): the model that runs the action. Throws PlatformError
// "model_hidden" or "vision_model_required" (empty detail, no retry-after).
LLMModel resolveModel(const AppConfig& config, const Action& action, bool hasImage,
                      const std::vector<LLMModel>& models);

void to_json(nlohmann::json& json, const ContentPart& part);
void from_json(const nlohmann::json& json, ContentPart& part);
void to_json(nlohmann::json& json, const LLMMessage& message);
void from_json(const nlohmann::json& json, LLMMessage& message);
void to_json(nlohmann::json& json, const LLMModel& model);
void from_json(const nlohmann::json& json, LLMModel& model);
void to_json(nlohmann::json& json, const LLMRequest& request);
void from_json(const nlohmann::json& json, LLMRequest& request);

}  // namespace orvan
