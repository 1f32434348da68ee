/*
 * Turns the service's JSON replies about chats and runs into the record structs, through overloads
 * the JSON library finds by argument type. Apart from the acknowledgement, they wrap the value in
 * an AssistantObject and copy the fields one at a time, so an error part way leaves the target
 * partly filled. The full chat asks the same reader for its attachment, recording, runs and
 * messages, whose own overloads here give the key names of each nested record.
 */
#include "recordings/assistant/AssistantChatRecords.h"

#include <nlohmann/json.hpp>

#include "recordings/assistant/AssistantReply.h"

namespace orvan {

void from_json(const nlohmann::json& json, AssistantThread& thread) {
    const AssistantObject o(json);
    thread.id = o.uuid("id");
    thread.title = o.require<std::string>("title");
    thread.authorId = o.require<std::string>("authorId");
}

void from_json(const nlohmann::json& json, AssistantMessage& message) {
    const AssistantObject o(json);
    message.id = o.uuid("id");
    message.role = o.require<std::string>("role");
    message.text = o.require<std::string>("text");
    message.snapshotId = o.optionalUUID("snapshotId");
    message.interrupted = o.optional<bool>("interrupted");
}

void from_json(const nlohmann::json& json, AssistantRun& run) {
    const AssistantObject o(json);
    run.id = o.uuid("id");
    // Taken as plain text without a check, so an unfamiliar status still decodes and pending()
    // then answers false.
    run.status = o.require<std::string>("status");
    run.errorCode = o.optional<std::string>("errorCode");
    run.kind = o.require<std::string>("kind");
    run.partial = o.optional<std::string>("partial");
    run.chargedEur = o.optional<std::string>("chargedEur");
}

void from_json(const nlohmann::json& json, ChatRecording& recording) {
    const AssistantObject o(json);
    recording.id = o.uuid("id");
    recording.title = o.require<std::string>("title");
    recording.phase = o.require<std::string>("phase");
}

void from_json(const nlohmann::json& json, AssistantChat::ChatAttachment& attachment) {
    const AssistantObject o(json);
    attachment.snapshotId = o.uuid("snapshotId");
    attachment.watermark = o.require<std::int64_t>("watermark");
    attachment.segments = o.require<std::int64_t>("segments");
    // A count of samples: 48000 here makes seconds() return 3.0.
    attachment.endSample = o.require<std::int64_t>("endSample");
}

void from_json(const nlohmann::json& json, AssistantChat& chat) {
    const AssistantObject o(json);
    chat.id = o.uuid("id");
    chat.title = o.require<std::string>("title");
    chat.draft = o.require<std::string>("draft");
    chat.model = o.optional<std::string>("model");
    chat.attachment = o.optional<AssistantChat::ChatAttachment>("attachment");
    chat.recording = o.optional<ChatRecording>("recording");
    // The two runs are read independently; nothing here compares them.
    chat.pendingRun = o.optional<AssistantRun>("pendingRun");
    chat.latestRun = o.optional<AssistantRun>("latestRun");
    chat.messages = o.require<std::vector<AssistantMessage>>("messages");
}

void from_json(const nlohmann::json& json, AssistantID& id) { id.id = AssistantObject(json).uuid("id"); }

void from_json(const nlohmann::json& json, AssistantChatHeader& header) {
    const AssistantObject o(json);
    header.id = o.uuid("id");
    header.title = o.require<std::string>("title");
}

// Looks at nothing in the value, so a reply of a different shape cannot fail here.
void from_json(const nlohmann::json&, AssistantAck&) {}

}  // namespace orvan
