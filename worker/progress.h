#pragma once

// Progress packets of worker protocol 2: stages, answer text and measurements, each checked before it is sent.

#include <cstdint>
#include <functional>
#include <string>

#include "worker/canonical_json.h"

namespace orvan::worker {

inline constexpr int kProgressVersion = 2;
inline constexpr std::size_t kDeltaBytes = 16'384;
inline constexpr std::size_t kPieceCharacters = 4'096;

// Throws WorkerError with the rule's message when the packet breaks the schema.
void validate_progress(const Value& packet);

// The JSON Schema (draft 2020-12) of a progress packet.
Value progress_schema();

class Progress {
public:
    Progress(Value work, std::function<void(const Value&)> send, bool enabled);

    void emit(const Value& event);
    void stage(const std::string& name);
    void diagnostics(const Value& metrics);
    void text(const std::string& delta);

private:
    Value work_;
    std::function<void(const Value&)> send_;
    bool enabled_;
    std::int64_t counter_ = 0;
};

}  // namespace orvan::worker
