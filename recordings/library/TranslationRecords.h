#pragma once

// What the recordings service says about transcript translation batches (a batch's state, the receipt of an
// accepted request, a cancel's result), and the journal record of the one batch request of a recording that
// may still be in flight: its exact body bytes and operation id, written before anything is sent.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/Bytes.h"
#include "base/UUID.h"
#include "recordings/store/Identity.h"

namespace orvan {

struct TranslationBatch {
    struct Preview {
        UUID id;
        std::string targetLanguage;
        std::optional<std::string> partial;
        bool operator==(const Preview&) const = default;
    };
    struct Issue {
        std::string code;
        std::int64_t count = 0;
        bool operator==(const Issue&) const = default;
    };

    std::optional<std::vector<Preview>> previews;
    std::optional<std::string> chargedEur;
    UUID id;
    std::string status;
    std::int64_t total = 0;
    std::map<std::string, std::int64_t> counts;
    std::vector<Issue> errors;

    // Still in progress: the status is exactly "queued" or "running".
    bool pending() const { return status == "queued" || status == "running"; }
    bool operator==(const TranslationBatch&) const = default;
};

struct TranslationReceipt {
    UUID id;
    std::vector<UUID> runIds;
    bool operator==(const TranslationReceipt&) const = default;
};

struct TranslationCancelled {
    UUID id;
    std::int64_t cancelled = 0;
    bool operator==(const TranslationCancelled&) const = default;
};

// The journal record: body and operation id never change; batchID once the service named the batch.
struct TranslationSaved {
    Identity identity;
    UUID recordingID;
    UUID operationID;
    Bytes body;
    std::optional<UUID> batchID;
    bool rejected = false;
    bool operator==(const TranslationSaved&) const = default;
};

// Reply keys in snake case ("target_language", "charged_eur", "run_ids", ...).
void from_json(const nlohmann::json& json, TranslationBatch::Preview& preview);
void from_json(const nlohmann::json& json, TranslationBatch::Issue& issue);
void from_json(const nlohmann::json& json, TranslationBatch& batch);
void from_json(const nlohmann::json& json, TranslationReceipt& receipt);
void from_json(const nlohmann::json& json, TranslationCancelled& cancelled);

// The stored form: "identity", "recordingID", "operationID" (upper case), "body" (Base64), "batchID" only
// with a batch, "rejected".
void to_json(nlohmann::json& json, const TranslationSaved& saved);
void from_json(const nlohmann::json& json, TranslationSaved& saved);

}  // namespace orvan
