#pragma once

// The free-space reading behind the home list's storage banner: at most one query of the volume every ten
// seconds of the continuous clock, a failed query kept like a value. Main thread only.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "base/async/Clock.h"

namespace orvan {

class FreeSpace;
class CopyTable;

class StorageReading {
public:
    static constexpr std::int64_t kLowBytes = 10'000'000'000;

    StorageReading(FreeSpace& space, Clock& clock, std::filesystem::path folder);

    // Bytes available on the volume of the folder, or none; the last reading when it is under 10 s old.
    std::optional<std::int64_t> available();
    // Whether the banner shows: a reading below 10,000,000,000 bytes.
    bool low() { return available().value_or(kLowBytes) < kLowBytes; }

private:
    FreeSpace& space_;
    Clock& clock_;
    std::filesystem::path folder_;
    bool read_ = false;
    ContinuousTime readAt_{};
    std::optional<std::int64_t> value_;
};

// The banner's words: the text of "banner.low_disk" (the key without a table) up to its first " · ".
std::string lowDiskText(const CopyTable* table);

}  // namespace orvan
