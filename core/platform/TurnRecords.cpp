/*
 * Turns a chat turn request into JSON and reads the platform's replies back into records. The
 * readers nest: a turn answer reads its session and its operation through their own readers, so a
 * fault deep inside fails the whole answer. Fields are assigned one after another, so a reader
 * that throws can leave its target partly filled. Two methods derive answers from what was read:
 * whether an operation is over, and what one research run costs.
 */
#include "core/platform/TurnRecords.h"

#include <array>
#include <string_view>

#include "base/Encoding.h"
#include "base/Json.h"

namespace orvan {

nlohmann::json ChatTurnRequest::body() const {
    nlohmann::json object = nlohmann::json::object();
    object["expected_revision"] = expectedRevision;
    object["text"] = text;
    object["device_id"] = deviceID;
    jsonPutOptional(object, "model", model);
    jsonPutOptional(object, "search", search);
    jsonPutOptional(object, "effort", effort);
    // "mode" and "processor" are written together or not at all; the one optional decides both.
    if (research) {
        object["mode"] = "research";
        object["processor"] = *research;
    }
    // An empty image list leaves the key out, unlike tools below, where an empty list and an
    // absent one are told apart.
    if (!images.empty()) {
        nlohmann::json list = nlohmann::json::array();
        for (const auto& image : images) {
            list.push_back(nlohmann::json{{"mime_type", image.mimeType},
                                          {"width", image.width},
                                          {"height", image.height},
                                          {"data", base64Encode(image.data)}});
        }
        object["images"] = std::move(list);
    }
    if (tools) object["tools"] = nlohmann::json(*tools);  // an empty list is sent as []
    return object;
}

// Both conditions have to hold: "succeeded" with "released" is final, "running" with "settled" is
// not, and neither is "succeeded" while the funding is still open.
bool OperationInfo::isFinal() const {
    static constexpr std::array<std::string_view, 4> kEnded = {"succeeded", "failed", "canceled", "outcome_unknown"};
    static constexpr std::array<std::string_view, 2> kClosedFunding = {"settled", "released"};
    // An absent funding becomes an empty view, which equals neither closing word, so it needs no
    // branch of its own.
    const std::string_view fundingText = funding ? std::string_view(*funding) : std::string_view();
    bool ended = false;
    for (auto word : kEnded) ended = ended || execution == word;
    bool closed = false;
    for (auto word : kClosedFunding) closed = closed || fundingText == word;
    return ended && closed;
}

// Both a missing entry and unreadable text give none, so a caller cannot tell the two apart.
std::optional<Decimal> ToolPrices::researchPrice(const std::string& processor) const {
    const auto entry = researchEURPerThousand.find(processor);
    if (entry == researchEURPerThousand.end()) return std::nullopt;
    const auto perThousand = Decimal::parse(entry->second);
    if (!perThousand) return std::nullopt;
    // Moves the decimal point three places to get from 1,000 runs to one: "2.50" becomes 0.0025,
    // with no binary rounding.
    return perThousand->scaledByPowerOfTen(-3);
}

void from_json(const nlohmann::json& j, OperationInfo::ResearchInput& input) {
    requireJsonObject(j);
    input.chars = jsonRequire<std::int64_t>(j, "chars");
    input.readChars = jsonRequire<std::int64_t>(j, "read_chars");
    input.truncated = jsonRequire<bool>(j, "truncated");
}

// Only the id and the execution are required. An optional key may be missing, but one of the wrong
// type, such as a number for "funding", still fails the read.
void from_json(const nlohmann::json& j, OperationInfo& op) {
    requireJsonObject(j);
    op.id = jsonRequire<std::string>(j, "id");
    op.execution = jsonRequire<std::string>(j, "execution");
    op.funding = jsonOptional<std::string>(j, "funding");
    op.model = jsonOptional<std::string>(j, "model");
    op.errorCode = jsonOptional<std::string>(j, "error_code");
    op.stopReason = jsonOptional<std::string>(j, "stop_reason");
    op.researchInput = jsonOptional<OperationInfo::ResearchInput>(j, "research_input");
}

void from_json(const nlohmann::json& j, ChatTurnAnswer& answer) {
    requireJsonObject(j);
    answer.session = jsonRequire<ChatSessionInfo>(j, "session");
    answer.operation = jsonRequire<OperationInfo>(j, "operation");
    answer.messageID = jsonRequire<std::string>(j, "message_id");
    answer.search = jsonRequire<bool>(j, "search");
    answer.compacting = jsonRequire<bool>(j, "compacting");
    // Stays none when the key is missing or null, which keeps that case distinct from an empty
    // list.
    answer.tools = jsonOptional<std::vector<std::string>>(j, "tools");
}

void from_json(const nlohmann::json& j, ToolPrices& prices) {
    requireJsonObject(j);
    // Prices have to be JSON strings; a number fails here. The text itself is not checked until
    // researchPrice parses it, so one malformed price does not spoil the list.
    prices.researchEURPerThousand = jsonRequire<std::map<std::string, std::string>>(j, "research_eur_per_thousand");
    prices.researchInputChars = jsonRequire<std::int64_t>(j, "research_input_chars");
}

void from_json(const nlohmann::json& j, ChatMessagesPage& page) {
    requireJsonObject(j);
    page.items = jsonRequire<std::vector<ChatMessageInfo>>(j, "items");
    page.nextCursor = jsonOptional<std::string>(j, "next_cursor");
    // Required even when the page has no items.
    page.revision = jsonRequire<std::int64_t>(j, "revision");
}

}  // namespace orvan
