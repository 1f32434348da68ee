#pragma once

// The widget snapshot's file ("parvels-widget-snapshot.json" in a directory the client shares with its
// widgets): written atomically for the active identity only, removed when the identity changes, and read back
// only while valid on the wall clock and the uptime clock and only for the identity the reader expects. The
// folder is 0700 and the file 0600. When the old file cannot be removed, the change of identity stays
// pending (nothing is saved for the new identity) and the removal is tried again by the next activation or
// save.

#include <filesystem>
#include <mutex>
#include <optional>

#include <nlohmann/json_fwd.hpp>

#include "base/async/Clock.h"
#include "recordings/home/RecordingsWidgetSnapshot.h"

namespace orvan {

// The file's JSON form: camel-case keys, dates as seconds since 2001, upper-case UUIDs, absent fields left out.
nlohmann::ordered_json widgetSnapshotJSON(const RecordingsWidgetSnapshot& snapshot);
// Strict: a missing key, a wrong type, a bad UUID or state, or a fraction where a whole number belongs throws.
RecordingsWidgetSnapshot widgetSnapshotFromJSON(const nlohmann::json& json);

class RecordingsWidgetSnapshotStore {
public:
    static constexpr const char* fileName = "parvels-widget-snapshot.json";

    explicit RecordingsWidgetSnapshotStore(std::filesystem::path directory) : directory_(std::move(directory)) {}

    // A new identity (or none) removes the file; a failed removal throws FileError and leaves the change
    // pending.
    void activate(const std::optional<Identity>& identity);
    // False, writing nothing, unless the snapshot belongs to the active identity (exactly) and no removal is
    // pending; errors of the folder, the encoding and the write are thrown.
    bool save(const RecordingsWidgetSnapshot& snapshot);

    // The snapshot stored there when it is `expected`'s and valid at the clock's wall time and uptime.
    static std::optional<RecordingsWidgetSnapshot> read(const std::filesystem::path& directory,
                                                        const Identity& expected, const Clock& clock);

private:
    // Removes the file when a change of identity waits for it; false when it still cannot.
    bool settleRemoval();

    std::filesystem::path directory_;
    std::mutex lock_;
    std::optional<Identity> activeIdentity_;
    bool removalPending_ = false;
};

}  // namespace orvan
