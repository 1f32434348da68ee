/*
 * Keeps a small set of previews, all of one generation, and calls listeners on request. The State
 * methods take no lock, so on a shared store they belong inside withState(). They wake nobody
 * either: the caller runs notify() afterwards, and outside withState(), because notify() takes the
 * same non-recursive mutex.
 */
#include "folders/work/ProgressStore.h"

#include <algorithm>
#include <vector>

namespace orvan {

void ProgressStore::State::publish(const LocalPreview& preview) {
    for (const auto& [job, kept] : items)
        if (kept.generation > preview.generation) return;
    std::erase_if(items, [&](const auto& entry) { return entry.second.generation != preview.generation; });
    // A job already held is replaced even when the store is full. A new job needs a finished
    // preview to give way, the first by job id and not the oldest; with none, it is dropped
    // silently.
    if (!items.contains(preview.jobID) && items.size() >= kMaxPreviews) {
        auto finished =
            std::find_if(items.begin(), items.end(), [](const auto& entry) { return entry.second.finished; });
        if (finished == items.end()) return;
        items.erase(finished);
    }
    items[preview.jobID] = preview;
}

// Attempt and generation must match too, so a late call from an earlier attempt cannot mark its
// successor.
void ProgressStore::State::finish(const std::string& jobID, std::int64_t attempt, std::uint64_t generation) {
    auto it = items.find(jobID);
    if (it != items.end() && it->second.attempt == attempt && it->second.generation == generation)
        it->second.finished = true;
}

void ProgressStore::State::remove(const std::string& jobID, std::int64_t attempt, std::uint64_t generation) {
    auto it = items.find(jobID);
    if (it != items.end() && it->second.attempt == attempt && it->second.generation == generation) items.erase(it);
}

UUID ProgressStore::observe(std::function<void()> listener) {
    UUID id = UUID::random();
    std::lock_guard lock(mutex_);
    listeners_[id] = std::move(listener);
    return id;
}

void ProgressStore::stopObserving(const UUID& id) {
    // Declared outside the block so that the listener and its captures are destroyed after the
    // unlock; a destructor that calls the store would otherwise lock twice.
    std::function<void()> released;
    {
        std::lock_guard lock(mutex_);
        auto it = listeners_.find(id);
        if (it == listeners_.end()) return;
        released = std::move(it->second);
        listeners_.erase(it);
    }
}

void ProgressStore::notify() {
    // Listeners run from a copy, so they may call the store themselves. One removed by another
    // thread meanwhile can still be called once more.
    std::vector<std::function<void()>> listeners;
    {
        std::lock_guard lock(mutex_);
        listeners.reserve(listeners_.size());
        for (const auto& [id, listener] : listeners_) listeners.push_back(listener);
    }
    for (const auto& listener : listeners) listener();
}

JSON ProgressStore::state(std::uint64_t generation) {
    // The previews are copied once, straight into the page's object (the items are kept by job id, in order).
    JSON list = JSON::array();
    Delivery delivery;
    {
        std::lock_guard lock(mutex_);
        for (const auto& [job, preview] : state_.items)
            if (preview.generation == generation) list.append(preview.json());
        delivery = state_.delivery;
    }
    // Figures of another generation are shown as 0, not as stale counts.
    const bool current = delivery.generation == generation;
    return JSON::object({{"previews", list},
                         {"delivery", JSON::object({{"pending", current ? delivery.pending : 0},
                                                    {"conflicts", current ? delivery.conflicts : 0}})}});
}

std::string deliveryKey(const std::string& accountID, const std::string& jobID, std::int64_t attempt) {
    return accountID + ":" + jobID + ":" + std::to_string(attempt);
}

}  // namespace orvan
