#pragma once

// The growing local answer of one folder-question run, and the rule by which each of the worker's progress
// packets is tested and applied; the per-run box that holds it.

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "base/Error.h"
#include "folders/native/JSON.h"

namespace orvan {

struct LocalPreview {
    // A rejected progress packet: "INVALID_PROGRESS" or "ANSWER_LIMIT".
    class Invalid : public Error {
    public:
        explicit Invalid(std::string code) : Error("progress packet refused: " + code), code(std::move(code)) {}
        std::string code;
    };

    static constexpr std::int64_t kMaxTextScalars = 1'000'000;
    static constexpr std::size_t kMaxDeltaBytes = 16'384;
    static constexpr std::int64_t kMaxCounter = 9'007'199'254'740'991;  // 2^53 - 1

    std::int64_t textLength = 0;
    bool finished = false;
    std::string jobID;
    std::int64_t attempt = 0;
    std::optional<std::string> answerID;
    std::optional<std::string> nodeID;
    std::optional<std::string> runID;
    std::string text;
    std::map<std::string, std::int64_t> metrics;
    std::string stage = "waiting_permission";
    std::int64_t sequence = 0;
    std::uint64_t generation = 0;

    // A run's first preview: ids from the claimed work and its "plan".
    static LocalPreview first(const JSON& work, std::int64_t attempt, std::uint64_t generation);

    // Tests `packet` against this preview and applies it whole, or throws Invalid and changes nothing.
    void apply(const JSON& packet, std::int64_t runAttempt);

    // What the page sees.
    JSON json() const;

    bool operator==(const LocalPreview&) const = default;
};

// Number of Unicode scalars in UTF-8 text.
std::int64_t scalarCount(std::string_view text);

// A run's current preview with a version that every applied packet raises by one.
class PreviewBox {
public:
    explicit PreviewBox(LocalPreview preview) : preview_(std::move(preview)) {}

    std::pair<LocalPreview, std::int64_t> snapshot() const {
        std::lock_guard lock(mutex_);
        return {preview_, version_};
    }

    // Applies `packet` to a copy; `check` (given the updated copy) may refuse it by throwing. Only when both
    // succeed is the copy stored and the version raised.
    template <class Check>
    void apply(const JSON& packet, std::int64_t attempt, Check&& check) {
        std::lock_guard lock(mutex_);
        LocalPreview copy = preview_;
        copy.apply(packet, attempt);
        check(copy);
        preview_ = std::move(copy);
        ++version_;
    }
    void apply(const JSON& packet, std::int64_t attempt) {
        apply(packet, attempt, [](const LocalPreview&) {});
    }

    // Changes the preview in place and raises the version.
    template <class Change>
    void update(Change&& change) {
        std::lock_guard lock(mutex_);
        change(preview_);
        ++version_;
    }

private:
    mutable std::mutex mutex_;
    LocalPreview preview_;
    std::int64_t version_ = 0;
};

}  // namespace orvan
