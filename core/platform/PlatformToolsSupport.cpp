/*
 * Stores one yes or no per platform in a map guarded by a mutex, with writes and lookups both
 * going through key() so that they agree on an address's spelling.
 */
#include "core/platform/PlatformToolsSupport.h"

#include "base/Text.h"
#include "core/platform/ChatSessionInfo.h"

namespace orvan {

PlatformToolsSupport& PlatformToolsSupport::shared() {
    static PlatformToolsSupport table;
    return table;
}

std::string PlatformToolsSupport::key(const URL& baseURL) {
    const std::string lowered = text::asciiLowercased(baseURL.str());
    const auto first = lowered.find_first_not_of('/');
    // An address that is empty or all slashes gives the empty key. Past this line a non-slash
    // character exists, so last is valid too.
    if (first == std::string::npos) return {};
    const auto last = lowered.find_last_not_of('/');
    return lowered.substr(first, last - first + 1);
}

void PlatformToolsSupport::remember(const ChatSessionInfo& session, const URL& baseURL) {
    // The key and the answer are worked out before locking, which keeps the lock to the map
    // access.
    const std::string entry = key(baseURL);
    const bool answers = session.answersTools();
    std::lock_guard guard(lock_);
    seen_[entry] = answers;
}

std::optional<bool> PlatformToolsSupport::answersTools(const URL& baseURL) const {
    const std::string entry = key(baseURL);
    std::lock_guard guard(lock_);
    const auto found = seen_.find(entry);
    if (found == seen_.end()) return std::nullopt;
    return found->second;
}

void PlatformToolsSupport::forget() {
    std::lock_guard guard(lock_);
    seen_.clear();
}

}  // namespace orvan
