#pragma once

// PlatformToolsSupport: the process-wide memory of whether each platform answers tools, keyed by the
// platform's base address. Filled from every single session record decoded from a platform reply (session
// read and creation, update, restore, turn and regeneration); turns consult it before they send tool names.
// Held in memory only. Every lookup, store and clear holds the lock for that one step and nothing else.

#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "base/URL.h"

namespace orvan {

struct ChatSessionInfo;

class PlatformToolsSupport {
public:
    // The one table of the process, made empty on first use (safely when several threads ask at once).
    static PlatformToolsSupport& shared();

    // Records the session's tool answer under the address's key, replacing any earlier value.
    void remember(const ChatSessionInfo& session, const URL& baseURL);
    // Yes, no, or none when nothing has been recorded for the address's key.
    std::optional<bool> answersTools(const URL& baseURL) const;
    // Empties the table (the signed-in account changed).
    void forget();

    // The platform address key: the address's absolute text in lower case with every "/" removed from both
    // ends, so "https://P.example/base/" and "https://p.example/base" share one entry.
    static std::string key(const URL& baseURL);

    PlatformToolsSupport(const PlatformToolsSupport&) = delete;
    PlatformToolsSupport& operator=(const PlatformToolsSupport&) = delete;

private:
    PlatformToolsSupport() = default;

    mutable std::mutex lock_;
    std::map<std::string, bool> seen_;
};

}  // namespace orvan
