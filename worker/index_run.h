#pragma once

// The index mode: reads one folder into a snapshot and seals it into the journal.

#include <functional>
#include <optional>
#include <string>

#include "worker/canonical_json.h"

namespace orvan::worker {

inline constexpr std::size_t kIndexMaxFiles = 20'000;
inline constexpr std::size_t kIndexMaxBytes = 33'554'432;
inline constexpr std::size_t kEstimateLimit = 1'000'000;
inline constexpr int kCaptureAttempts = 3;

using Send = std::function<void(const Value&)>;

// Why the folder cannot be examined, opened or listed: "FOLDER_NOT_FOUND", "FOLDER_ACCESS_DENIED" or
// "SOURCE_UNAVAILABLE"; nothing when it can.
std::optional<std::string> unavailable(const std::string& root);

// The whole mode. `clock` is the monotonic clock in seconds. Refusals are sent as "error" packets and the
// run returns normally; a malformed packet or bad key throws.
void index_run(const Value& packet, const Send& send, const std::function<double()>& clock);

}  // namespace orvan::worker
