#pragma once

// The process-wide table of audio ranges held only in memory, never on disk: during a live capture with little
// free storage new ranges live here until the service confirms them. Every operation takes the table's one
// lock, so any thread may call it.

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include "base/Bytes.h"
#include "base/UUID.h"

namespace orvan {

class HeldAudio {
public:
    // The one table of the process, made on first use.
    static HeldAudio& shared();

    HeldAudio() = default;
    HeldAudio(const HeldAudio&) = delete;
    HeldAudio& operator=(const HeldAudio&) = delete;

    // Replaces an earlier entry of the range.
    void put(Bytes bytes, const UUID& range, const UUID& recording);
    std::optional<Bytes> get(const UUID& range) const;
    bool contains(const UUID& range) const;
    // Ids without an entry are ignored.
    void release(const std::vector<UUID>& ranges);
    void release(const std::set<UUID>& ranges);
    // Forgets every held range of every recording (the end of an account's access).
    void removeAll();
    // The bytes held for the recording's ranges, 0 for none.
    std::int64_t bytes(const UUID& recording) const;

private:
    struct Entry {
        UUID recording;
        Bytes bytes;
    };
    mutable std::mutex lock_;
    std::map<UUID, Entry> ranges_;
};

}  // namespace orvan
