/*
 * Decodes action templates and their saved results through nlohmann's from_json hooks. Each
 * overload wraps its JSON in an AssistantObject and reads the fields from it as required or
 * optional. They build on each other: a result reads its item states and document through the
 * overloads here, and a document its steps.
 */
#include "recordings/assistant/AssistantTemplateRecords.h"

#include <nlohmann/json.hpp>

#include "recordings/assistant/AssistantReply.h"

namespace orvan {

// Fields are assigned straight into the target in this order. When a later read throws, the
// earlier ones have already changed, so a target whose decoding failed must not be used.
void from_json(const nlohmann::json& json, AssistantTemplate& value) {
    const AssistantObject o(json);
    value.scope = o.optional<std::string>("scope");
    value.canManage = o.optional<bool>("canManage");
    value.id = o.uuid("id");
    value.name = o.require<std::string>("name");
    value.prompt = o.require<std::string>("prompt");
    value.version = o.require<std::int64_t>("version");
    value.credentialId = o.optionalUUID("credentialId");
    value.model = o.optional<std::string>("model");
}

void from_json(const nlohmann::json& json, AssistantOutputDocument::Step& step) {
    const AssistantObject o(json);
    step.title = o.require<std::string>("title");
    step.owner = o.optional<std::string>("owner");
    step.dueDate = o.optional<std::string>("dueDate");
}

void from_json(const nlohmann::json& json, AssistantOutputDocument& document) {
    const AssistantObject o(json);
    document.summary = o.require<std::string>("summary");
    document.decisions = o.require<std::vector<std::string>>("decisions");
    document.nextSteps = o.require<std::vector<AssistantOutputDocument::Step>>("nextSteps");
}

void from_json(const nlohmann::json& json, AssistantResult::ItemState& state) {
    const AssistantObject o(json);
    state.stepIndex = o.require<std::int64_t>("stepIndex");
    state.completed = o.require<bool>("completed");
    state.assignedToMe = o.require<bool>("assignedToMe");
    state.version = o.require<std::int64_t>("version");
}

void from_json(const nlohmann::json& json, AssistantResult& result) {
    const AssistantObject o(json);
    // Kept optional so that a result without the field can be told from one with an empty list.
    result.itemStates = o.optional<std::vector<AssistantResult::ItemState>>("itemStates");
    result.id = o.uuid("id");
    result.templateId = o.uuid("templateId");
    result.authorId = o.require<std::string>("authorId");
    result.body = o.optional<std::string>("body");
    result.document = o.optional<AssistantOutputDocument>("document");
    result.createdAt = o.optional<std::string>("createdAt");
    result.successfulRunId = o.optionalUUID("successfulRunId");
    result.pendingRun = o.optional<AssistantRun>("pendingRun");
}

}  // namespace orvan
