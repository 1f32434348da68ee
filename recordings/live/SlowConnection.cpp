/*
 * Judges a connection from a sliding window of observations. observe adds a sample, notes each
 * change into "offline" and drops what is too old; slow then tries three rules in turn: number of
 * drops, time spent behind, and upload rate under a backlog. Observations must come in time order,
 * as the spans are taken from the first and last samples.
 */
#include "recordings/live/SlowConnection.h"

#include <algorithm>

namespace orvan {

SlowConnection::SlowConnection() : SlowConnection(Options{}) {}

SlowConnection::SlowConnection(Options options) : options_(options) {}

void SlowConnection::observe(double at, std::string_view state, std::int64_t unsent, std::int64_t bytes, bool canSend) {
    if (!canSend) {
        samples_.clear();
        entries_.clear();
        // The state outlives the reset, so a lane still "offline" when sending resumes is not
        // counted as a new drop.
        lastState_ = std::string(state);
        return;
    }
    if (state == "offline" && lastState_ != "offline") entries_.push_back(at);
    lastState_ = std::string(state);
    samples_.push_back(Sample{at, std::string(state), unsent, bytes});
    const double cutoff = at - options_.window;
    // Observations come in time order, so the old ones are at the front.
    std::erase_if(samples_, [cutoff](const Sample& s) { return s.at < cutoff; });
    std::erase_if(entries_, [cutoff](double entry) { return entry < cutoff; });
}

bool SlowConnection::slow() const {
    if (samples_.size() < 2) return false;
    if (static_cast<std::int64_t>(entries_.size()) >= options_.offlineEntries) return true;
    const Sample& last = samples_.back();
    // With the default window, at least 108 s of history are needed, and more than 60 s of it
    // behind.
    if (last.at - samples_.front().at >= 0.9 * options_.window) {
        double behind = 0;
        for (std::size_t i = 0; i + 1 < samples_.size(); ++i) {
            const Sample& s = samples_[i];
            // A sample's state is taken to last until the next sample, so the newest one adds no
            // time.
            if (s.state == "behind" && s.unsent > options_.behindSamples) behind += samples_[i + 1].at - s.at;
        }
        if (behind > 0.5 * options_.window) return true;
    }
    const auto start = std::find_if(samples_.begin(), samples_.end(),
                                    [&](const Sample& s) { return s.at >= last.at - options_.throughput; });
    if (start == samples_.end()) return false;
    const double span = last.at - start->at;
    // By default 54 s must be covered, which also keeps the division below away from a zero span.
    if (span < 0.9 * options_.throughput) return false;
    const bool backlog = std::all_of(start, samples_.end(), [](const Sample& s) {
        return s.unsent > kBacklogSamples && (s.state == "behind" || s.state == "live");
    });
    if (!backlog) return false;
    return static_cast<double>(last.bytes - start->bytes) / span < options_.throughputBytesPerSecond;
}

}  // namespace orvan
