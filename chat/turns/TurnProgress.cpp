/*
 * Converts between a stored checkpoint and the live progress of a turn, and derives the hosts
 * shown for it. The two directions are not mirror images: from() copies ids and tools out of the
 * checkpoint, while record() leaves those members of the checkpoint as they were.
 */
#include "chat/turns/TurnProgress.h"

#include <algorithm>
#include <utility>

#include "base/Text.h"

namespace orvan {

namespace {

// Keeps "no entries" in one form in a checkpoint, so recording an empty list equals never having
// set it.
template <class T>
std::optional<std::vector<T>> unlessEmpty(const std::vector<T>& list) {
    if (list.empty()) return std::nullopt;
    return list;
}

}  // namespace

TurnProgress TurnProgress::from(JobState state, const TurnCheckpoint& checkpoint) {
    TurnProgress progress;
    progress.state = std::move(state);
    progress.text = checkpoint.text;
    progress.steps = checkpoint.steps.value_or(std::vector<TurnStep>{});
    progress.sources = checkpoint.sources.value_or(std::vector<ChatSource>{});
    progress.researchTruncated = false;
    progress.sessionID = checkpoint.sessionID;
    progress.operationID = checkpoint.operationID;
    progress.messageID = checkpoint.messageID;
    progress.files = checkpoint.files.value_or(std::vector<ChatFile>{});
    progress.making = checkpoint.making;
    progress.tools = checkpoint.tools;
    return progress;
}

std::vector<std::string> TurnProgress::readHosts() const {
    std::vector<std::string> hosts;
    for (const TurnStep& step : steps) {
        if (step.kind != TurnStep::Kind::reading) continue;
        std::string host = text::lowercased(step.value, "en_US_POSIX");
        if (host.starts_with("www.")) host.erase(0, 4);
        if (host.empty() || std::find(hosts.begin(), hosts.end(), host) != hosts.end()) continue;
        hosts.push_back(std::move(host));
    }
    return hosts;
}

// Replaces the recorded values instead of merging, so a list that has become empty clears the
// stored one.
void TurnCheckpoint::record(const TurnProgress& progress) {
    text = progress.text;
    files = unlessEmpty(progress.files);
    steps = unlessEmpty(progress.steps);
    sources = unlessEmpty(progress.sources);
    making = progress.making;
}

}  // namespace orvan
