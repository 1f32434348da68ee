/*
 * Builds, checks and sends the progress packets of one job attempt, and produces a JSON Schema for
 * the same packet shape. The stage, diagnostics and text methods wrap their input in an event and
 * hand it to emit, which adds the envelope with the next sequence number, runs validate_progress
 * and calls the send callback. When sending is disabled, emit returns before any of that, though
 * stage and diagnostics have already checked their argument. Validator and schema share the stage
 * list, metric names and limits but spell out each event's members separately, so a change of
 * members must be made in both.
 */
#include "worker/progress.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "base/Text.h"
#include "worker/errors.h"
#include "worker/measurements.h"

namespace orvan::worker {
namespace {

// Both is_stage and the schema's enum read this list, so a new stage goes in here, together with
// the array size.
constexpr std::array<std::string_view, 6> kStages = {"preparing_sources", "waiting_permission", "investigating",
                                                     "generating",        "validating",         "syncing"};

bool is_stage(const Value& name) {
    return name.is_string() &&
           std::find(kStages.begin(), kStages.end(), name.get_ref<const std::string&>()) != kStages.end();
}

// Unsigned values are tested first because is_number_integer is true for them too, and reading one
// beyond the int64 range as signed would turn it negative. The lower bound must not be negative,
// since it is cast to unsigned. Fractions and booleans fall through to false.
bool in_range(const Value& v, std::int64_t low) {
    if (v.is_number_unsigned())
        return v.get<std::uint64_t>() >= static_cast<std::uint64_t>(low) &&
               v.get<std::uint64_t>() <= static_cast<std::uint64_t>(kMaxMetric);
    if (v.is_number_integer()) return v.get<std::int64_t>() >= low && v.get<std::int64_t>() <= kMaxMetric;
    return false;
}

// Equal size plus the presence of each name leaves no room for an extra key, provided the names
// are distinct.
bool has_exactly(const Value& object, std::initializer_list<std::string_view> names) {
    if (!object.is_object() || object.size() != names.size()) return false;
    for (auto name : names)
        if (!object.contains(std::string(name))) return false;
    return true;
}

// Metrics may be any subset of the known names, so {} passes; one unknown name or one negative
// value fails the whole object.
bool valid_metrics(const Value& metrics) {
    if (!metrics.is_object() || metrics.size() > kMetrics.size()) return false;
    for (auto it = metrics.begin(); it != metrics.end(); ++it)
        if (!is_metric(it.key()) || !in_range(it.value(), 0)) return false;
    return true;
}

[[noreturn]] void refuse(const char* message) { throw WorkerError(message); }

}  // namespace

void validate_progress(const Value& packet) {
    // This must come first: the lookups below use operator[] on a const object, which requires the
    // key to exist.
    if (!has_exactly(packet, {"type", "version", "job_id", "attempt", "seq", "event"}))
        refuse("Invalid progress envelope");
    // The JSON library treats 2.0 as equal to 2, so it is the integer check that turns away a
    // floating-point version.
    if (packet["type"] != "progress" || !packet["version"].is_number_integer() || packet["version"] != kProgressVersion)
        refuse("Invalid progress version");
    const Value& job = packet["job_id"];
    if (!job.is_string() || text::scalarCount(job.get_ref<const std::string&>()) < 1 ||
        text::scalarCount(job.get_ref<const std::string&>()) > 36)
        refuse("Invalid job identity");
    if (!in_range(packet["attempt"], 1) || !in_range(packet["seq"], 1)) refuse("Invalid progress cursor");
    const Value& event = packet["event"];
    if (!event.is_object()) refuse("Invalid event");
    // A missing kind reads as null, matches no branch and leaves ok false.
    const Value kind = event.value("kind", Value());
    bool ok = false;
    if (kind == "stage") {
        ok = has_exactly(event, {"kind", "name"}) && is_stage(event["name"]);
    } else if (kind == "append") {
        if (has_exactly(event, {"kind", "delta"}) && event["delta"].is_string()) {
            const auto& delta = event["delta"].get_ref<const std::string&>();
            // This limit is in bytes, unlike the character limit by which text() cuts its pieces.
            ok = !delta.empty() && delta.size() <= kDeltaBytes && delta.find('\0') == std::string::npos;
        }
    } else if (kind == "diagnostics") {
        ok = has_exactly(event, {"kind", "metrics"}) && valid_metrics(event["metrics"]);
    }
    if (!ok) refuse("Invalid progress event");
}

Value progress_schema() {
    // Makes a closed object schema in which each given property is required. The keys are
    // collected before properties is moved from.
    auto object = [](Value properties) {
        Value schema = Value::object();
        schema["type"] = "object";
        Value required = Value::array();
        for (auto it = properties.begin(); it != properties.end(); ++it) required.push_back(it.key());
        schema["properties"] = std::move(properties);
        schema["required"] = std::move(required);
        schema["additionalProperties"] = false;
        return schema;
    };
    auto constant = [](Value v) {
        Value c = Value::object();
        c["const"] = std::move(v);
        return c;
    };
    auto integer = [](std::int64_t minimum) {
        Value v = Value::object();
        v["type"] = "integer";
        v["minimum"] = minimum;
        v["maximum"] = kMaxMetric;
        return v;
    };
    Value delta = Value::object();
    delta["type"] = "string";
    delta["minLength"] = 1;
    // JSON Schema counts characters while validate_progress counts bytes. A delta of 5,000
    // four-byte characters fits maxLength but is 20,000 bytes and is refused, which is why the
    // description states the byte rule.
    delta["maxLength"] = kDeltaBytes;
    delta["description"] = "Additionally bounded to 16384 UTF-8 bytes; no NUL or lone surrogates.";
    Value append = Value::object();
    append["kind"] = constant("append");
    append["delta"] = delta;
    Value stage_name = Value::object();
    stage_name["enum"] = Value::array();
    for (auto s : kStages) stage_name["enum"].push_back(std::string(s));
    Value stage = Value::object();
    stage["kind"] = constant("stage");
    stage["name"] = stage_name;
    // Sorting keeps the property order of the schema independent of the order of kMetrics.
    std::vector<std::string> names(kMetrics.begin(), kMetrics.end());
    std::sort(names.begin(), names.end());
    Value metric_properties = Value::object();
    for (const auto& name : names) metric_properties[name] = integer(0);
    Value metrics = Value::object();
    metrics["type"] = "object";
    metrics["properties"] = metric_properties;
    metrics["additionalProperties"] = false;
    Value diagnostics = Value::object();
    diagnostics["kind"] = constant("diagnostics");
    diagnostics["metrics"] = metrics;
    // Only the object schemas list every property as required; the metrics schema requires none.
    Value event_schemas = Value::array({object(append), object(stage), object(diagnostics)});
    Value job_id = Value::object();
    job_id["type"] = "string";
    job_id["minLength"] = 1;
    job_id["maxLength"] = 36;
    Value event = Value::object();
    event["oneOf"] = event_schemas;
    Value properties = Value::object();
    properties["type"] = constant("progress");
    properties["version"] = constant(kProgressVersion);
    properties["job_id"] = job_id;
    properties["attempt"] = integer(1);
    properties["seq"] = integer(1);
    properties["event"] = event;
    Value schema = Value::object();
    schema["$schema"] = "https://json-schema.org/draft/2020-12/schema";
    Value packet = object(properties);
    for (auto it = packet.begin(); it != packet.end(); ++it) schema[it.key()] = it.value();
    return schema;
}

Progress::Progress(Value work, std::function<void(const Value&)> send, bool enabled)
    : work_(std::move(work)), send_(std::move(send)), enabled_(enabled) {}

void Progress::emit(const Value& event) {
    if (!enabled_) return;
    // The first packet gets seq 1, the lowest value the validator takes. A packet that is then
    // refused has still used up its number.
    ++counter_;
    Value packet = Value::object();
    packet["type"] = "progress";
    packet["version"] = kProgressVersion;
    packet["job_id"] = work_.value("job_id", Value());
    packet["attempt"] = work_.value("attempt", Value());
    packet["seq"] = counter_;
    packet["event"] = event;
    validate_progress(packet);
    send_(packet);
}

void Progress::stage(const std::string& name) {
    // Checked here as well as in emit, so that a wrong name is reported even when sending is
    // disabled.
    if (!is_stage(name)) refuse("Invalid progress stage");
    Value event = Value::object();
    event["kind"] = "stage";
    event["name"] = name;
    emit(event);
}

void Progress::diagnostics(const Value& metrics) {
    if (!valid_metrics(metrics)) refuse("Invalid measurements");
    Value event = Value::object();
    event["kind"] = "diagnostics";
    event["metrics"] = metrics;
    emit(event);
}

// Cuts the text into append events of at most 4,096 characters without splitting a UTF-8 sequence.
// A character takes up to 4 bytes, so a full piece of valid UTF-8 is at most 16,384 bytes, exactly
// kDeltaBytes. Empty text sends nothing.
void Progress::text(const std::string& delta) {
    std::size_t start = 0;
    while (start < delta.size()) {
        std::size_t end = start;
        std::size_t characters = 0;
        while (end < delta.size() && characters < kPieceCharacters) {
            // Steps over the first byte, then over its continuation bytes (10xxxxxx). For "aé",
            // end goes from 0 to 1 for the "a", then to 2 and on to 3 for the two bytes of "é".
            // Advancing at least once per round also guarantees that the outer loop ends.
            ++end;
            while (end < delta.size() && (static_cast<unsigned char>(delta[end]) & 0xc0) == 0x80) ++end;
            ++characters;
        }
        Value event = Value::object();
        event["kind"] = "append";
        event["delta"] = delta.substr(start, end - start);
        emit(event);
        start = end;
    }
}

}  // namespace orvan::worker
