/*
 * Answers how much space is free from a short-lived cache, and cuts the low-space banner's text to
 * its first part.
 */
#include "recordings/screens/StorageReading.h"

#include "core/jobs/CopyTable.h"
#include "os/monitors/SystemConditions.h"

namespace orvan {

StorageReading::StorageReading(FreeSpace& space, Clock& clock, std::filesystem::path folder)
    : space_(space), clock_(clock), folder_(std::move(folder)) {}

std::optional<std::int64_t> StorageReading::available() {
    const ContinuousTime now = clock_.continuousNow();
    // Without read_, the initial readAt_ could pass for a recent reading and return a value never
    // queried.
    if (read_ && now - readAt_ < std::chrono::seconds(10)) return value_;
    value_ = space_.availableBytes(folder_);
    readAt_ = now;
    read_ = true;
    return value_;
}

std::string lowDiskText(const CopyTable* table) {
    static constexpr std::string_view key = "banner.low_disk";
    const std::string text = table ? table->words(key, {}) : std::string(key);
    const auto cut = text.find(" \u00b7 ");
    return cut == std::string::npos ? text : text.substr(0, cut);
}

}  // namespace orvan
