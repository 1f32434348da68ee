/*
 * Keeps whole-number figures about a work run in one map, keyed by metric name and held between 0
 * and kMaxMetric. measured_text wraps one provider stream and updates the figures while events
 * arrive, splitting the time spent waiting for the provider from the time its caller takes over
 * the text. record_usage instead works afterwards, from a list with one usage entry per call. Both
 * pass token counts through usage_counts, so foreign or out-of-range values are dropped. snapshot
 * adds the total time and exports the map.
 */
#include "worker/measurements.h"

#include <algorithm>
#include <cmath>

#include "base/Text.h"

namespace orvan::worker {

bool is_metric(std::string_view name) { return std::find(kMetrics.begin(), kMetrics.end(), name) != kMetrics.end(); }

Value usage_counts(const Value& raw) {
    Value out = Value::object();
    if (!raw.is_object()) return out;
    for (auto it = raw.begin(); it != raw.end(); ++it) {
        const std::string& name = it.key();
        // The length test comes first because size() - 7 would wrap on a shorter name.
        // "input_tokens" passes; "tool_calls" is a metric without the suffix and is skipped.
        if (!is_metric(name) || name.size() < 7 || name.compare(name.size() - 7, 7, "_tokens") != 0) continue;
        const Value& v = it.value();
        // Unsigned values are compared as unsigned, so one beyond the signed 64-bit range cannot
        // turn negative and slip through.
        if (v.is_number_unsigned() && v.get<std::uint64_t>() <= static_cast<std::uint64_t>(kMaxMetric)) out[name] = v;
        else if (v.is_number_integer() && !v.is_number_unsigned() && v.get<std::int64_t>() >= 0 &&
                 v.get<std::int64_t>() <= kMaxMetric)
            out[name] = v;
    }
    return out;
}

std::int64_t to_milliseconds(double seconds) {
    // 0.0625 s is 62.5 ms and gives 62; 0.1875 s is 187.5 ms and gives 188.
    double ms = std::nearbyint(seconds * 1000.0);  // default rounding mode: halves to even
    // Written as a negation so that NaN gives 0 too.
    if (!(ms > 0)) return 0;
    // The cap must precede the cast: converting a double beyond the integer's range is undefined.
    if (ms >= static_cast<double>(kMaxMetric)) return kMaxMetric;
    return static_cast<std::int64_t>(ms);
}

// start_ calls clock_, so clock_ has to stay declared before it in the class.
Measurements::Measurements(std::function<double()> clock) : clock_(std::move(clock)), start_(clock_()) {}

void Measurements::elapsed(const std::string& name, double since) { values_[name] = to_milliseconds(now() - since); }

void Measurements::set(const std::string& name, std::int64_t value) {
    values_[name] = std::clamp<std::int64_t>(value, 0, kMaxMetric);
}

// A name not seen before starts at 0.
void Measurements::add(const std::string& name, std::int64_t amount) { set(name, values_[name] + amount); }

Value Measurements::snapshot() {
    elapsed("total_ms", start_);
    Value out = Value::object();
    for (const auto& [name, value] : values_) out[name] = value;
    return out;
}

void measured_text(Measurements& measurements,
                   const std::function<void(const std::function<bool(const StreamEvent&)>&)>& run,
                   const std::function<bool(const std::string&)>& on_text) {
    double start = measurements.now();
    measurements.add("provider_calls", 1);
    measurements.completion = Value();
    measurements.usage = Value::object();
    std::int64_t size = 0;
    // A first text recorded by an earlier call is kept; otherwise the time runs from the start of
    // this call.
    bool saw_text = measurements.values().count("first_text_ms") != 0;
    double waiting = 0;
    double wait_start = measurements.now();
    const auto earlier = measurements.values().find("provider_ms");
    // Copied now, because the record below writes this call's waiting on top of it.
    const std::int64_t earlier_waiting = earlier == measurements.values().end() ? 0 : earlier->second;
    // The destructor runs on return and on a throw alike, and reads waiting by reference, so it
    // sees the last addition.
    struct Finally {
        std::function<void()> f;
        ~Finally() { f(); }
    } record{[&] { measurements.set("provider_ms", earlier_waiting + to_milliseconds(waiting)); }};
    try {
        run([&](const StreamEvent& event) {
            waiting += measurements.now() - wait_start;
            bool more = true;
            if (event.kind == "completion") {
                measurements.completion = event.value;
            } else if (event.kind == "charge") {
                measurements.usage = usage_counts(event.value);
            } else if (event.kind == "tool_step") {
                measurements.add("tool_calls", 1);
            } else if (event.kind == "text" && event.value.is_string() &&
                       !event.value.get_ref<const std::string&>().empty()) {
                const auto& text = event.value.get_ref<const std::string&>();
                if (!saw_text) {
                    saw_text = true;
                    measurements.elapsed("first_text_ms", start);
                }
                size += static_cast<std::int64_t>(text::scalarCount(text));
                measurements.set("output_characters", size);
                more = on_text(text);
            }
            // Waiting resumes only here, which leaves the time spent in on_text out of
            // provider_ms.
            wait_start = measurements.now();
            return more;
        });
    } catch (...) {
        waiting += measurements.now() - wait_start;
        throw;
    }
    waiting += measurements.now() - wait_start;
}

void record_usage(Measurements& measurements, const std::vector<Value>& usage) {
    measurements.set("provider_calls", static_cast<std::int64_t>(usage.size()));
    if (usage.empty()) return;
    // The first entry's names are enough: a count it lacks cannot be in all entries. Input counts
    // 10, 10 and 30 give 50, while a name absent from one entry is not set.
    const Value first = usage_counts(usage[0]);
    for (auto it = first.begin(); it != first.end(); ++it) {
        std::int64_t sum = 0;
        bool everywhere = true;
        for (const auto& entry : usage) {
            const Value counts = usage_counts(entry);
            if (!counts.contains(it.key())) everywhere = false;
            else sum = std::min(sum + counts[it.key()].get<std::int64_t>(), kMaxMetric);
        }
        if (everywhere) measurements.set(it.key(), sum);
    }
}

}  // namespace orvan::worker
