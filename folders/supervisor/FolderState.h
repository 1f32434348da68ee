#pragma once

// The state of one attached folder as the canvas pages show it: which folder, where it is attached, where its
// snapshot stands, the seconds left while it is read, and the facts of its current snapshot.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "folders/registry/FolderIndexStore.h"
#include "folders/registry/FolderRegistry.h"

namespace orvan {

struct FolderState {
    struct Queued {
        bool operator==(const Queued&) const = default;
    };
    struct Counting {
        bool operator==(const Counting&) const = default;
    };
    struct Reading {
        std::int64_t files = 0;
        std::int64_t total = 0;
        bool operator==(const Reading&) const = default;
    };
    struct Indexed {
        bool operator==(const Indexed&) const = default;
    };
    struct Failed {
        std::string code;
        std::optional<std::int64_t> files;
        bool operator==(const Failed&) const = default;
    };
    using Phase = std::variant<Queued, Counting, Reading, Indexed, Failed>;

    std::string sourceID;
    std::string label;
    std::string path;
    std::optional<std::string> nodeID;
    std::optional<std::string> canvasID;
    Phase phase = Queued{};
    std::optional<FolderIndexInfo> info;
    std::optional<std::int64_t> secondsLeft;

    // A folder without a snapshot yet: queued, no facts, no estimate.
    static FolderState of(const FolderGrant& grant) {
        return FolderState{grant.id,       grant.label, grant.path,   grant.nodeID,
                           grant.canvasID, Queued{},    std::nullopt, std::nullopt};
    }

    bool operator==(const FolderState&) const = default;
};

// "queued", "counting", "reading", "indexed" or "failed".
std::string_view phaseName(const FolderState::Phase& phase);

// The states sorted by label the way a file manager lists names: case-insensitive, digit runs by value, in the
// collation of `locale`.
std::vector<FolderState> sortedByLabel(std::vector<FolderState> states, std::string_view locale);

// The whole seconds left of a read: ceil(elapsed / files * (total - files)) with elapsed in whole seconds; absent
// when there is no estimate to make (no file read yet, or none left).
std::optional<std::int64_t> secondsLeft(double elapsedSeconds, std::int64_t files, std::int64_t total);

}  // namespace orvan
