/*
 * Compares two file states and counts files by state; the counts are taken from the list on each
 * call, so they follow a state change at once.
 */
#include "recordings/home/ShareBatch.h"

#include <algorithm>

namespace orvan {

bool ShareBatch::State::operator==(const State& other) const {
    if (value.index() != other.value.index()) return false;
    if (const auto* saving = std::get_if<Saving>(&value)) {
        const auto& theirs = std::get<Saving>(other.value);
        // Two absent values are equal, while saving() and saving(0.5) differ; returning here also
        // keeps the dereferences below from touching an empty optional.
        if (!saving->progress || !theirs.progress) return !saving->progress && !theirs.progress;
        return *saving->progress == *theirs.progress;
    }
    if (const auto* failed = std::get_if<Failed>(&value))
        return failed->message == std::get<Failed>(other.value).message;
    // The indices match and the remaining alternatives (waiting, saved, canceled) carry no data,
    // so nothing is left to compare.
    return true;
}

std::int64_t ShareBatch::savedCount() const {
    return std::count_if(files.begin(), files.end(),
                         [](const File& f) { return std::holds_alternative<State::Saved>(f.state.value); });
}

std::int64_t ShareBatch::failedCount() const {
    return std::count_if(files.begin(), files.end(),
                         [](const File& f) { return std::holds_alternative<State::Failed>(f.state.value); });
}

std::int64_t ShareBatch::pendingCount() const {
    return std::count_if(files.begin(), files.end(), [](const File& f) { return f.state.isPending(); });
}

void ShareBatch::cancelPending() {
    for (File& file : files)
        if (std::holds_alternative<State::Waiting>(file.state.value)) file.state = State::canceled();
}

}  // namespace orvan
