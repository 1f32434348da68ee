/*
 * Converts the service's translation replies from JSON and the journal's record both ways.
 * Required fields throw when they are missing, optional ones become empty, and ids must parse as
 * UUIDs. The library calls these overloads by argument type, also for the previews and issues
 * nested in a batch.
 */
#include "recordings/library/TranslationRecords.h"

#include <nlohmann/json.hpp>

#include "base/Encoding.h"
#include "base/Json.h"

namespace orvan {

namespace {

UUID uuidOf(const nlohmann::json& json, std::string_view key) {
    const std::string text = jsonRequire<std::string>(json, key);
    const std::optional<UUID> id = UUID::parse(text);
    if (!id) throw JsonError::invalidValue(std::string(key), "not a UUID");
    return *id;
}

// A missing key and a null both give none, but text that is not a UUID throws, so a damaged id is
// not taken for an absent one.
std::optional<UUID> optionalUUIDOf(const nlohmann::json& json, std::string_view key) {
    const std::optional<std::string> text = jsonOptional<std::string>(json, key);
    if (!text) return std::nullopt;
    const std::optional<UUID> id = UUID::parse(*text);
    if (!id) throw JsonError::invalidValue(std::string(key), "not a UUID");
    return id;
}

}  // namespace

void from_json(const nlohmann::json& json, TranslationBatch::Preview& preview) {
    preview.id = uuidOf(json, "id");
    preview.targetLanguage = jsonRequire<std::string>(json, "target_language");
    preview.partial = jsonOptional<std::string>(json, "partial");
}

void from_json(const nlohmann::json& json, TranslationBatch::Issue& issue) {
    issue.code = jsonRequire<std::string>(json, "code");
    issue.count = jsonRequire<std::int64_t>(json, "count");
}

// Fields are filled one after another, so an error part way leaves `batch` partly assigned; a
// caller using get<TranslationBatch>() never receives that object.
void from_json(const nlohmann::json& json, TranslationBatch& batch) {
    batch.previews = jsonOptional<std::vector<TranslationBatch::Preview>>(json, "previews");
    batch.chargedEur = jsonOptional<std::string>(json, "charged_eur");
    batch.id = uuidOf(json, "id");
    batch.status = jsonRequire<std::string>(json, "status");
    batch.total = jsonRequire<std::int64_t>(json, "total");
    batch.counts = jsonRequire<std::map<std::string, std::int64_t>>(json, "counts");
    batch.errors = jsonRequire<std::vector<TranslationBatch::Issue>>(json, "errors");
}

void from_json(const nlohmann::json& json, TranslationReceipt& receipt) {
    receipt.id = uuidOf(json, "id");
    // The receipt passed in may already hold ids, and the loop only appends.
    receipt.runIds.clear();
    // One bad id rejects the whole receipt; it is not skipped.
    for (const std::string& text : jsonRequire<std::vector<std::string>>(json, "run_ids")) {
        const std::optional<UUID> id = UUID::parse(text);
        if (!id) throw JsonError::invalidValue("run_ids", "not a UUID");
        receipt.runIds.push_back(*id);
    }
}

void from_json(const nlohmann::json& json, TranslationCancelled& cancelled) {
    cancelled.id = uuidOf(json, "id");
    cancelled.cancelled = jsonRequire<std::int64_t>(json, "cancelled");
}

void to_json(nlohmann::json& json, const TranslationSaved& saved) {
    // The body can hold any bytes while JSON strings must be UTF-8, hence the Base64.
    json = {{"identity", {{"userID", saved.identity.userID}, {"workspaceID", saved.identity.workspaceID}}},
            {"recordingID", saved.recordingID.uppercase()},
            {"operationID", saved.operationID.uppercase()},
            {"body", base64Encode(saved.body)},
            {"rejected", saved.rejected}};
    // Added afterwards so that a record without a batch has no such key at all, rather than a
    // null.
    if (saved.batchID) json["batchID"] = saved.batchID->uppercase();
}

void from_json(const nlohmann::json& json, TranslationSaved& saved) {
    const nlohmann::json identity = jsonRequire<nlohmann::json>(json, "identity");
    saved.identity.userID = jsonRequire<std::string>(identity, "userID");
    saved.identity.workspaceID = jsonRequire<std::string>(identity, "workspaceID");
    saved.recordingID = uuidOf(json, "recordingID");
    saved.operationID = uuidOf(json, "operationID");
    const std::optional<Bytes> body = base64Decode(jsonRequire<std::string>(json, "body"));
    // Text that does not decode is an error, so a damaged body is not read as an empty one.
    if (!body) throw JsonError::invalidValue("body", "not Base64");
    saved.body = *body;
    saved.batchID = optionalUUIDOf(json, "batchID");
    // No default is assumed: a record without this flag fails to load.
    saved.rejected = jsonRequire<bool>(json, "rejected");
}

}  // namespace orvan
