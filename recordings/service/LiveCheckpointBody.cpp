/*
 * Writes a live checkpoint as JSON. The ordered_json type keeps keys in the order they are first
 * assigned, so the order of the statements is the order of the output, and moving a line changes
 * the body sent.
 */
#include "recordings/service/LiveCheckpointBody.h"

#include <nlohmann/json.hpp>

namespace orvan {

nlohmann::ordered_json checkpointJSON(const LiveCheckpointBody& body) {
    // Made an array from the start: a default-constructed value is null, so a checkpoint without
    // ranges would otherwise send null instead of []. The gaps need the same.
    nlohmann::ordered_json ranges = nlohmann::ordered_json::array();
    for (const auto& range : body.ranges) {
        nlohmann::ordered_json part;
        part["id"] = range.id.uppercase();
        part["sha256"] = range.sha256;
        part["start_sample"] = range.startSample;
        part["end_sample"] = range.endSample;
        ranges.push_back(std::move(part));
    }
    nlohmann::ordered_json gaps = nlohmann::ordered_json::array();
    for (const auto& gap : body.gaps) {
        nlohmann::ordered_json part;
        part["kind"] = gap.kind;
        part["start_sample"] = gap.startSample;
        part["end_sample"] = gap.endSample;
        gaps.push_back(std::move(part));
    }
    nlohmann::ordered_json out;
    out["revision"] = body.revision;
    out["ranges"] = std::move(ranges);
    out["gaps"] = std::move(gaps);
    out["paused"] = body.paused;
    out["vocabulary"] = body.vocabulary;
    out["writer_epoch"] = body.writerEpoch;
    out["from_sample"] = body.fromSample;
    out["total_samples"] = body.totalSamples;
    out["language_hints"] = body.languageHints;
    return out;
}

}  // namespace orvan
