/*
 * Checks the request type's operations and JSON forms against small hand-made model lists. The
 * builders at the top make models, actions and a request with its optional fields set, and
 * failureCode turns a thrown PlatformError into its code so that failures compare as strings. The
 * choice of a model comes first, through modelUse and resolveModel, then retrying and continuing a
 * request, then encoding and strict decoding. No state is shared: the tests build their own lists
 * and requests, so they can run in any order.
 */
#include "launcher/gateway/LLMRequest.h"

#include <functional>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/Json.h"
#include "launcher/foundation/LauncherAction.h"
#include "launcher/foundation/LauncherConfiguration.h"
#include "launcher/gateway/PlatformError.h"

namespace orvan {
namespace {

// With the defaults this is a usable chat model; the later arguments each take away one condition
// of being usable.
LLMModel model(std::string id, bool vision, std::string kind = "chat", bool callable = true, bool hidden = false) {
    LLMModel m;
    m.id = std::move(id);
    // Reads m.id because the parameter id was moved from on the line before.
    m.display_name = m.id;
    m.kind = std::move(kind);
    m.callable = callable;
    m.hidden = hidden;
    if (vision) m.capabilities.push_back("vision");
    m.max_input_bytes = 1000;
    m.max_output_tokens = 100;
    return m;
}

Action action(ActionInput input, bool requiresVision = false) {
    Action a;
    a.id = "a";
    a.title = "A";
    a.input = input;
    a.requiresVision = requiresVision;
    return a;
}

// Returns the code of the PlatformError the body throws. Another exception type passes through and
// fails the test, and a body that throws nothing yields a text that equals none of the expected
// codes.
std::string failureCode(const std::function<void()>& body) {
    try {
        body();
    } catch (const PlatformError& error) {
        EXPECT_TRUE(error.detail().empty());
        EXPECT_FALSE(error.retryAfter());
        return error.code();
    }
    return "(no error)";
}

TEST(ModelChoiceTest, ModelUseFollowsInputVisionAndImage) {
    EXPECT_EQ(modelUse(action(ActionInput::autoInput), false), ActionModelUse::text);
    EXPECT_EQ(modelUse(action(ActionInput::autoInput), true), ActionModelUse::vision);
    EXPECT_EQ(modelUse(action(ActionInput::screenshot), false), ActionModelUse::vision);
    EXPECT_EQ(modelUse(action(ActionInput::selectedText, true), false), ActionModelUse::vision);
    // The image flag matters for automatic input only: selected text stays a text use with an
    // image present, and the case before it is vision through requiresVision alone.
    EXPECT_EQ(modelUse(action(ActionInput::selectedText), true), ActionModelUse::text);
    EXPECT_TRUE(needsImageInput(action(ActionInput::clipboardImage)));
    EXPECT_TRUE(needsImageInput(action(ActionInput::image)));
    // This rule is not told about a present image, so automatic input is false here although
    // modelUse can still make it vision.
    EXPECT_FALSE(needsImageInput(action(ActionInput::autoInput)));
    EXPECT_TRUE(needsImageInput(action(ActionInput::clipboard, true)));
}

TEST(ModelChoiceTest, OverrideAndConfiguredDefault) {
    const std::vector<LLMModel> models{model("m1", false), model("m2", true), model("hidden", true, "chat", true, true),
                                       model("embed", true, "embedding")};
    AppConfig config;
    config.selectedModelID = "m1";
    config.selectedVisionModelID = "m2";

    Action a = action(ActionInput::selectedText);
    EXPECT_EQ(resolveModel(config, a, false, models).id, "m1");
    a.modelOverride = "m2";
    EXPECT_EQ(resolveModel(config, a, false, models).id, "m2");  // no provider: the override holds
    a.providerOverride = "tallwick";
    EXPECT_EQ(resolveModel(config, a, false, models).id, "m2");
    // Differs from the provider before it only in the case of one letter, which is enough to set
    // the override aside.
    a.providerOverride = "Tallwick";
    EXPECT_EQ(resolveModel(config, a, false, models).id, "m1");  // another provider: the default holds

    // A named model that is hidden, missing or no chat model fails even though others are usable.
    for (const char* id : {"hidden", "missing", "embed", "M1"}) {
        // "M1" shows that ids match by exact case. The provider must be reset, or the override
        // would be ignored as above and the default "m1" would run without a failure.
        a.modelOverride = id;
        a.providerOverride.reset();
        EXPECT_EQ(failureCode([&] { resolveModel(config, a, false, models); }), "model_hidden") << id;
    }
    // Automatic input with an image is a vision use. The override "m1" is usable but has no
    // vision, so the call fails rather than moving on to the configured "m2"; without the override
    // "m2" is chosen.
    Action imageAction = action(ActionInput::autoInput);
    imageAction.modelOverride = "m1";
    EXPECT_EQ(failureCode([&] { resolveModel(config, imageAction, true, models); }), "vision_model_required");
    imageAction.modelOverride.reset();
    EXPECT_EQ(resolveModel(config, imageAction, true, models).id, "m2");
}

TEST(ModelChoiceTest, WithoutAWantedIDTheFirstAcceptedModelRuns) {
    // The hidden model stands first and has vision, so both choices have to skip it; the
    // screenshot must also pass over "plain".
    const std::vector<LLMModel> models{model("hidden", true, "chat", true, true), model("plain", false),
                                       model("seeing", true)};
    const AppConfig config;  // no selections
    EXPECT_EQ(resolveModel(config, action(ActionInput::selectedText), false, models).id, "plain");
    EXPECT_EQ(resolveModel(config, action(ActionInput::screenshot), false, models).id, "seeing");

    // With no wanted id and nothing to accept, the code follows the use: text gives one code,
    // vision the other.
    EXPECT_EQ(failureCode([&] { resolveModel(config, action(ActionInput::selectedText), false, {}); }), "model_hidden");
    EXPECT_EQ(failureCode([&] { resolveModel(config, action(ActionInput::screenshot), false, {}); }),
              "vision_model_required");
    // "off" has vision but is not callable, so it does not count as a vision model.
    const std::vector<LLMModel> textOnly{model("plain", false), model("off", true, "chat", false)};
    EXPECT_EQ(failureCode([&] { resolveModel(config, action(ActionInput::image), false, textOnly); }),
              "vision_model_required");
}

// Sets every optional field, so that comparing whole requests also shows a field lost in copying.
LLMRequest sampleRequest() {
    LLMRequest request("Be brief.", {LLMMessage(LLMRole::user, "Hi")}, "m1", 500, 0.4);
    request.stop = std::vector<std::string>{"END"};
    request.effort = "low";
    request.outputSchema = Bytes{'{', '}'};
    return request;
}

TEST(LLMRequestTest, RetryingChangesOnlyTheModel) {
    const std::vector<LLMModel> models{model("m1", false), model("m2", true), model("off", true, "chat", false)};
    const LLMRequest request = sampleRequest();
    LLMRequest expected = request;
    expected.model = "m2";
    EXPECT_EQ(request.retrying("m2", ActionModelUse::vision, models), expected);
    EXPECT_EQ(failureCode([&] { request.retrying("m2", ActionModelUse::text, {}); }), "model_hidden");
    EXPECT_EQ(failureCode([&] { request.retrying("off", ActionModelUse::text, models); }), "model_hidden");
    // "m1" is present and usable, so only the vision use can refuse it.
    EXPECT_EQ(failureCode([&] { request.retrying("m1", ActionModelUse::vision, models); }), "vision_model_required");
}

TEST(LLMRequestTest, ContinuationsReplaceTheirPreviousPair) {
    const LLMRequest request = sampleRequest();
    EXPECT_EQ(request.continuationPrefix(), "");
    // The prompt alone makes no continuation; an assistant message has to stand before it.
    EXPECT_EQ(LLMRequest("", {LLMMessage(LLMRole::user, LLMRequest::continuationPrompt)}, "m").continuationPrefix(),
              "");

    const LLMRequest once = request.continuing("Part one");
    EXPECT_EQ(once.continuationPrefix(), "Part one");
    EXPECT_FALSE(once.maxTokens);
    const LLMRequest twice = once.continuing("Part one, part two");
    // The sample has one message, so the first continuation has 1 + 2 = 3 and the second still has
    // 3, not 5.
    ASSERT_EQ(twice.messages.size(), request.messages.size() + 2);
    EXPECT_EQ(twice.messages[1], LLMMessage(LLMRole::assistant, "Part one, part two"));
    EXPECT_EQ(twice.messages[2], LLMMessage(LLMRole::user, LLMRequest::continuationPrompt));
    EXPECT_EQ(twice.continuationPrefix(), "Part one, part two");
    EXPECT_EQ(twice.temperature, request.temperature);
    EXPECT_EQ(twice.stop, request.stop);
    EXPECT_EQ(twice.effort, request.effort);
    EXPECT_EQ(twice.outputSchema, request.outputSchema);
    EXPECT_EQ(twice.system, request.system);
    EXPECT_EQ(twice.model, request.model);

    // An empty answer makes no prefix, so the next continuation appends rather than replaces.
    const LLMRequest empty = request.continuing("");
    EXPECT_EQ(empty.continuationPrefix(), "");
    // Both pairs stay: 1 + 2 + 2 = 5 messages.
    EXPECT_EQ(empty.continuing("x").messages.size(), request.messages.size() + 4);
    // The assistant message must start with a text part.
    LLMRequest imageFirst = once;
    // The answer text is still there as the second part and the prompt is still last, so only the
    // part order changes the result.
    imageFirst.messages[1].content.insert(imageFirst.messages[1].content.begin(), ContentPart::image({1}, "image/png"));
    EXPECT_EQ(imageFirst.continuationPrefix(), "");
}

TEST(LLMRequestJsonTest, StoredFormRoundTripsAndLeavesOutAbsentFields) {
    LLMRequest request = sampleRequest();
    request.messages.push_back(
        LLMMessage(LLMRole::assistant, {ContentPart::text("look"), ContentPart::image({0, 1, 255}, "image/png")}));
    const nlohmann::json json = request;
    // The two bytes of "{}" in Base64. The object is const, and const operator[] needs the key to
    // exist.
    EXPECT_EQ(json["outputSchema"], "e30=");
    // The inner parentheses keep the macro from splitting the braced object at its commas. Bytes
    // 0, 1, 255 give "AAH/", whose slash belongs to the standard alphabet, not the URL one.
    EXPECT_EQ(json["messages"][1]["content"][1],
              (nlohmann::json{{"image", {{"data", "AAH/"}, {"mediaType", "image/png"}}}}));
    EXPECT_EQ(json["messages"][0]["content"][0], (nlohmann::json{{"text", {{"_0", "Hi"}}}}));
    EXPECT_EQ(jsonDecode<LLMRequest>(json), request);

    const LLMRequest plain("", {LLMMessage(LLMRole::user, "q")}, "m");
    const nlohmann::json plainJson = plain;
    for (const char* key : {"maxTokens", "temperature", "stop", "effort", "outputSchema"}) {
        EXPECT_FALSE(plainJson.contains(key)) << key;
    }
    EXPECT_EQ(jsonDecode<LLMRequest>(plainJson), plain);
}

TEST(LLMRequestJsonTest, StrictDecoding) {
    EXPECT_EQ(jsonDecode<ContentPart>(nlohmann::json::parse(R"({"text":{"_0":"hello"},"other":1})")),
              ContentPart::text("hello"));
    // In order: both keys, neither key, a wrong payload key, a payload that is no object, broken
    // Base64, and a missing media type beside valid Base64.
    const char* bad[] = {
        R"({"text":{"_0":"a"},"image":{"data":"","mediaType":"image/png"}})",
        R"({})",
        R"({"text":{"value":"a"}})",
        R"({"text":"a"})",
        R"({"image":{"data":"!!","mediaType":"image/png"}})",
        R"({"image":{"data":"AA=="}})",
    };
    for (const char* text : bad) {
        EXPECT_THROW(jsonDecode<ContentPart>(nlohmann::json::parse(text)), JsonError) << text;
    }
    EXPECT_THROW(jsonDecode<LLMMessage>(nlohmann::json::parse(R"({"role":"User","content":[]})")), JsonError);
    // The required "model" is absent here. In the next case an optional key has the wrong type,
    // which is an error and is not read as absent.
    EXPECT_THROW(jsonDecode<LLMRequest>(nlohmann::json::parse(R"({"system":"","messages":[]})")), JsonError);
    EXPECT_THROW(
        jsonDecode<LLMRequest>(nlohmann::json::parse(R"({"system":"","messages":[],"model":"m","maxTokens":"5"})")),
        JsonError);
}

TEST(LLMModelJsonTest, WireKeysAndDerivedValues) {
    // Leaves out "reason" and the output price, so the equality after encoding also proves that
    // unset optional keys are not written, not even as null.
    const auto json = nlohmann::json::parse(R"({"id":"m","display_name":"M","kind":"chat","callable":true,
        "hidden":false,"capabilities":["vision","temperature"],"max_input_bytes":100,"max_output_tokens":10,
        "retail_input_eur_per_million":"1.5"})");
    const auto m = jsonDecode<LLMModel>(json);
    EXPECT_TRUE(m.usable());
    EXPECT_TRUE(m.supportsVision());
    EXPECT_TRUE(m.supportsSampling());
    EXPECT_EQ(m.retail_input_eur_per_million, "1.5");
    EXPECT_FALSE(m.reason);
    EXPECT_EQ(nlohmann::json(m), json);
    // Plain auto drops the const of json, which makes this a copy that can be changed.
    auto missing = json;
    missing.erase("max_input_bytes");
    EXPECT_THROW(jsonDecode<LLMModel>(missing), JsonError);
    EXPECT_FALSE(model("x", true, "chat", true, true).usable());
    EXPECT_TRUE(accepts(ActionModelUse::text, model("x", false)));
    EXPECT_FALSE(accepts(ActionModelUse::vision, model("x", false)));
}

}  // namespace
}  // namespace orvan
