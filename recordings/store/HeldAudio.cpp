/*
 * Keeps bytes in a map keyed by range id, with the recording noted in each entry, so a range is
 * found directly while a recording's total needs a walk over the whole table.
 */
#include "recordings/store/HeldAudio.h"

namespace orvan {

HeldAudio& HeldAudio::shared() {
    // Never deleted, so code that runs while the process exits can still use it.
    static HeldAudio* table = new HeldAudio();  // kept for the life of the process
    return *table;
}

void HeldAudio::put(Bytes bytes, const UUID& range, const UUID& recording) {
    std::lock_guard guard(lock_);
    ranges_[range] = Entry{recording, std::move(bytes)};
}

std::optional<Bytes> HeldAudio::get(const UUID& range) const {
    std::lock_guard guard(lock_);
    auto it = ranges_.find(range);
    if (it == ranges_.end()) return std::nullopt;
    // Copies the bytes under the lock, so a release afterwards cannot pull them from under the
    // caller.
    return it->second.bytes;
}

bool HeldAudio::contains(const UUID& range) const {
    std::lock_guard guard(lock_);
    return ranges_.contains(range);
}

void HeldAudio::release(const std::vector<UUID>& ranges) {
    std::lock_guard guard(lock_);
    for (const UUID& id : ranges) ranges_.erase(id);
}

void HeldAudio::release(const std::set<UUID>& ranges) {
    std::lock_guard guard(lock_);
    for (const UUID& id : ranges) ranges_.erase(id);
}

void HeldAudio::removeAll() {
    std::lock_guard guard(lock_);
    ranges_.clear();
}

std::int64_t HeldAudio::bytes(const UUID& recording) const {
    std::lock_guard guard(lock_);
    std::int64_t total = 0;
    for (const auto& [id, entry] : ranges_)
        if (entry.recording == recording) total += static_cast<std::int64_t>(entry.bytes.size());
    return total;
}

}  // namespace orvan
