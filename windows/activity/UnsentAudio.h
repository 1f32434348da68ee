#pragma once

// UnsentAudio: whether a recording kept on this computer holds audio the service does not hold durably yet.
// The answer is worked out in one walk over the recording's ranges and kept per recording with the recording's
// change stamp, so a reading of every recording walks only those that changed since the last one. Main thread
// only.

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "base/UUID.h"

namespace orvan {

class UnsentAudio {
public:
    // What moves whenever the answer may: a recording's ranges are added or dropped only with a new revision
    // or a new count, and its set of durable ranges only grows.
    struct Stamp {
        std::int64_t revision = 0;
        std::size_t ranges = 0;
        std::size_t durable = 0;
        bool operator==(const Stamp&) const = default;
    };

    // Whether some of the range ids is not in `durable`: the ids are sorted and walked beside the sorted set.
    static bool anyMissing(std::vector<UUID> ranges, const std::set<UUID>& durable);

    // Starts a reading of every recording, and forgets the recordings the reading before did not ask about.
    void startReading();
    // The answer for `recording`: the kept one while its stamp stays, else worked out over `rangeIDs()` (a
    // recording's range ids are unique, so fewer durable ids than ranges answers without them).
    template <class RangeIDs>
    bool unsent(const UUID& recording, Stamp stamp, const std::set<UUID>& durable, RangeIDs&& rangeIDs) {
        Entry& entry = kept_[recording];
        entry.reading = reading_;
        if (entry.known && entry.stamp == stamp) return entry.unsent;
        entry.stamp = stamp;
        entry.known = true;
        if (stamp.ranges == 0) {
            entry.unsent = false;
        } else if (stamp.durable < stamp.ranges) {
            entry.unsent = true;
        } else {
            ++walks_;
            entry.unsent = anyMissing(std::forward<RangeIDs>(rangeIDs)(), durable);
        }
        return entry.unsent;
    }

    // How many answers took a walk over a recording's ranges so far.
    std::int64_t walks() const noexcept { return walks_; }
    std::size_t keptCount() const noexcept { return kept_.size(); }

private:
    struct Entry {
        Stamp stamp;
        bool unsent = false;
        bool known = false;
        std::uint64_t reading = 0;
    };
    std::map<UUID, Entry> kept_;
    std::uint64_t reading_ = 0;
    std::int64_t walks_ = 0;
};

}  // namespace orvan
