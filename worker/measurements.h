#pragma once

// Whole-number measurements of one work run, with durations on the monotonic clock.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "worker/ai/stream_event.h"
#include "worker/canonical_json.h"

namespace orvan::worker {

inline constexpr std::int64_t kMaxMetric = 9'007'199'254'740'991;  // 2^53 - 1

inline constexpr std::array<std::string_view, 15> kMetrics = {
    "tool_ms",        "total_ms",         "permit_ms",         "prepare_ms",        "tool_calls",
    "provider_ms",    "input_tokens",     "checkpoint_ms",     "first_text_ms",     "output_tokens",
    "provider_calls", "reasoning_tokens", "cache_read_tokens", "output_characters", "cache_write_tokens"};

bool is_metric(std::string_view name);

// The members of a usage object whose name is a token measurement and whose value is an integer in range.
Value usage_counts(const Value& raw);

// Milliseconds from seconds, rounded half to even and held within 0 and kMaxMetric.
std::int64_t to_milliseconds(double seconds);

class Measurements {
public:
    explicit Measurements(std::function<double()> clock);

    double now() const { return clock_(); }
    double start() const { return start_; }
    void elapsed(const std::string& name, double since);
    void set(const std::string& name, std::int64_t value);
    void add(const std::string& name, std::int64_t amount);
    // Records total_ms and returns a copy of the values.
    Value snapshot();
    const std::map<std::string, std::int64_t>& values() const { return values_; }

    Value completion;  // the value of the "completion" event of the last measured_text call; null until then
    Value usage = Value::object();  // usage_counts of that call's "charge" event; empty when none came

private:
    std::function<double()> clock_;
    double start_;
    std::map<std::string, std::int64_t> values_;
};

// Reads one event stream (as produced by `run`, which calls its argument for each event until the argument
// returns false) and hands each non-empty text piece to `on_text`, which returns false to stop reading.
// Records provider_calls, tool_calls, first_text_ms (at the run's first text), output_characters and
// provider_ms (summed over the calls, on every way out); keeps the call's completion and usage.
void measured_text(Measurements& measurements,
                   const std::function<void(const std::function<bool(const StreamEvent&)>&)>& run,
                   const std::function<bool(const std::string&)>& on_text);

// Records the platform calls of a run from their usage entries, one per call: provider_calls is their number,
// and every token count that all entries carry is summed under its name.
void record_usage(Measurements& measurements, const std::vector<Value>& usage);

}  // namespace orvan::worker
