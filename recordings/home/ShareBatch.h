#pragma once

// How far the saving of a share's files has got: one entry per file with its state, the counts a progress
// display needs, and cancelling the files that have not started. A plain value; whoever saves sets the states.

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace orvan {

struct ShareBatch {
    struct State {
        struct Waiting {};
        struct Saving {
            std::optional<double> progress;
        };
        struct Saved {};
        struct Failed {
            std::string message;
        };
        struct Canceled {};

        std::variant<Waiting, Saving, Saved, Failed, Canceled> value;

        static State waiting() { return {Waiting{}}; }
        static State saving(std::optional<double> progress = std::nullopt) { return {Saving{progress}}; }
        static State saved() { return {Saved{}}; }
        static State failed(std::string message) { return {Failed{std::move(message)}}; }
        static State canceled() { return {Canceled{}}; }

        bool isPending() const {
            return std::holds_alternative<Waiting>(value) || std::holds_alternative<Saving>(value);
        }

        // A progress value that is not a number equals nothing, itself included.
        bool operator==(const State& other) const;
    };

    struct File {
        File(std::int64_t id, std::string name, State state, std::optional<std::int64_t> bytes = std::nullopt)
            : name(std::move(name)), bytes(bytes), state(std::move(state)), id_(id) {}

        std::int64_t id() const { return id_; }

        std::string name;
        std::optional<std::int64_t> bytes;
        State state;

    private:
        std::int64_t id_;
    };

    std::vector<File> files;

    std::int64_t savedCount() const;
    std::int64_t failedCount() const;
    std::int64_t pendingCount() const;
    bool finished() const { return pendingCount() == 0; }
    // Waiting files become canceled; saving that has begun goes on.
    void cancelPending();
};

}  // namespace orvan
