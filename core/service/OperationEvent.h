#pragma once

// The events and snapshots of an AI operation on the account platform, decoded from framed server-sent events
// (or from polled event records brought into the same form: the record's kind and its whole JSON text).
// Decoding never fails: a record that cannot be read in full gives its kind with default values; only the
// stream's own frames ("snapshot", "caught_up", "reconnect", "error") give no event.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/service/ServerEvent.h"

namespace orvan {

struct OperationEvent {
    // One cited source.
    struct Source {
        std::int64_t number = 0;
        std::string url;
        std::string title;
        std::optional<std::string> published;  // kept as received

        bool operator==(const Source&) const = default;
    };

    // What a research operation took in.
    struct ResearchInput {
        std::int64_t chars = 0;
        std::int64_t readChars = 0;
        bool truncated = false;

        bool operator==(const ResearchInput&) const = default;
    };

    struct Accepted {
        std::optional<ResearchInput> researchInput;
        bool operator==(const Accepted&) const = default;
    };
    struct Delta {
        std::string text;
        bool operator==(const Delta&) const = default;
    };
    struct ToolCall {
        std::string name;
        std::optional<std::string> summary;
        bool operator==(const ToolCall&) const = default;
    };
    struct ToolResult {
        std::string name;
        std::vector<Source> sources;
        std::optional<std::string> error;
        bool operator==(const ToolResult&) const = default;
    };
    struct Sources {
        std::vector<Source> sources;
        bool operator==(const Sources&) const = default;
    };
    struct Progress {
        std::string status;
        std::optional<std::int64_t> percent;
        bool operator==(const Progress&) const = default;
    };
    struct ToolStarted {
        std::string callID;
        std::string name;
        std::string label;
        bool operator==(const ToolStarted&) const = default;
    };
    struct FileReady {
        std::string callID;
        std::string file;  // the file's id
        std::string name;
        std::string mime;
        std::int64_t size = 0;  // bytes
        bool operator==(const FileReady&) const = default;
    };
    struct State {
        std::string execution;
        std::optional<std::string> funding;
        std::optional<std::string> reason;
        bool operator==(const State&) const = default;
    };
    struct Terminal {
        std::string reason;
        bool operator==(const Terminal&) const = default;
    };
    struct Funding {
        std::string chargedUnits;  // the charged amount, as text
        bool operator==(const Funding&) const = default;
    };
    // Any other kind, with the kind text as received.
    struct Other {
        std::string kind;
        bool operator==(const Other&) const = default;
    };

    // The tags, in the order of the alternatives of Value.
    enum class Kind {
        accepted,
        delta,
        toolCall,
        toolResult,
        sources,
        progress,
        toolStarted,
        fileReady,
        state,
        terminal,
        funding,
        other
    };

    using Value = std::variant<Accepted, Delta, ToolCall, ToolResult, Sources, Progress, ToolStarted, FileReady, State,
                               Terminal, Funding, Other>;

    Value value;

    Kind kind() const noexcept { return static_cast<Kind>(value.index()); }
    template <class T>
    const T* as() const noexcept {
        return std::get_if<T>(&value);
    }

    // Decodes one event; none for the stream's own frames. Never fails.
    static std::optional<OperationEvent> from(const ServerEvent& event);

    bool operator==(const OperationEvent&) const = default;
};

// The wire kind of a tag ("tool_call", ...); "other" for Kind::other.
std::string_view toString(OperationEvent::Kind kind);

void from_json(const nlohmann::json& j, OperationEvent::Source& source);
void to_json(nlohmann::json& j, const OperationEvent::Source& source);
void from_json(const nlohmann::json& j, OperationEvent::ResearchInput& input);
void to_json(nlohmann::json& j, const OperationEvent::ResearchInput& input);

// The state of an operation as a snapshot frame ({"operation": {...}}) or a polled operation record carries it.
struct OperationSnapshot {
    std::string execution;
    std::optional<std::string> funding;
    std::optional<std::string> errorCode;
    std::optional<std::string> stopReason;
    std::optional<std::string> delivery;

    // The snapshot of a snapshot frame's data text; none when the text does not decode.
    static std::optional<OperationSnapshot> fromSnapshot(std::string_view text);

    // The operation is over: its execution ended ("succeeded", "failed", "canceled", "outcome_unknown") and its
    // funding is closed ("settled", "released").
    bool isFinal() const;

    bool operator==(const OperationSnapshot&) const = default;
};

void from_json(const nlohmann::json& j, OperationSnapshot& snapshot);
void to_json(nlohmann::json& j, const OperationSnapshot& snapshot);

}  // namespace orvan

template <>
struct std::hash<orvan::OperationEvent::Source> {
    std::size_t operator()(const orvan::OperationEvent::Source& source) const noexcept;
};
