#pragma once

// Whether an offline opening of a recording store runs the store's recovery pass or only lists what is stored.
// The recovery pass marks captures a crash interrupted, so it runs only while the caller is idle, and once per
// identity and root for as long as it keeps succeeding. A pure decision over the caller's last offline opening.

#include <filesystem>
#include <optional>

#include "recordings/store/Identity.h"

namespace orvan {

namespace StoreOpening {

// The last offline opening as its caller keeps it.
struct Offline {
    Identity identity;
    std::filesystem::path root;
    std::optional<bool> succeeded;  // none while that opening runs

    // The same identity, and the same root once both have their "." and ".." segments resolved.
    bool covers(const Identity& other, const std::filesystem::path& otherRoot) const;

    // The roots compare as given, not resolved.
    bool operator==(const Offline&) const = default;
};

enum class Read { recover, list };

// `idle`: the caller's word that the store is free for a recovery pass.
Read read(bool idle, const Identity& identity, const std::filesystem::path& root,
          const std::optional<Offline>& offline);

}  // namespace StoreOpening

}  // namespace orvan
