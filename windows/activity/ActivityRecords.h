#pragma once

// The value records of the Activity section: one row of the list, what a row opens and how it is stopped,
// the filter and the categories, one job of the service's activity list, and the tables that turn a server
// job kind into its label, symbol, noun and running text. No Qt; ActivityModel derives from
// ActivityRecords, so the records read as ActivityModel::Row, ActivityModel::Target, ...

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/Time.h"
#include "base/UUID.h"
#include "core/jobs/CopyRef.h"
#include "core/jobs/ServerJobMapping.h"

namespace orvan {

class CopyTable;

struct ActivityRecords {
    enum class Section { mac, server };
    enum class Category { running, waiting, attention };

    // The cases' values are also the labels of the filter pills.
    enum class Filter { all, running, waiting, attention };
    static constexpr Filter kFilters[] = {Filter::all, Filter::running, Filter::waiting, Filter::attention};
    static std::string_view toString(Filter filter) noexcept;
    static std::optional<Filter> parseFilter(std::string_view text) noexcept;

    // What a row opens.
    struct Target {
        struct Recording {
            UUID id;
            bool operator==(const Recording&) const = default;
        };
        struct Canvas {
            std::optional<std::string> id;  // none: the canvas home
            bool operator==(const Canvas&) const = default;
        };
        struct Chat {
            std::string id;
            bool operator==(const Chat&) const = default;
        };
        struct Recorder {
            bool operator==(const Recorder&) const = default;
        };
        struct Clipboard {
            bool operator==(const Clipboard&) const = default;
        };
        std::variant<Recording, Canvas, Chat, Recorder, Clipboard> value;
        bool operator==(const Target&) const = default;
    };

    // A stop that waits for the user's confirmation: a job on the service, or a running chat turn.
    struct ServerStop {
        struct Job {
            std::string id;
            bool operator==(const Job&) const = default;
        };
        struct Chat {
            std::optional<std::string> chatID;
            std::optional<std::string> operationID;
            bool operator==(const Chat&) const = default;
        };
        using Route = std::variant<Job, Chat>;

        Route route;
        std::string kind;   // the service's job kind, or "chat_turn" / "research"; picks the wording
        std::string title;  // quoted in the confirmation
        bool canCancel = true;
        std::string rowID;
        bool operator==(const ServerStop&) const = default;
    };

    // How a row is stopped.
    struct Stop {
        struct Upload {
            UUID recording;
            bool operator==(const Upload&) const = default;
        };
        struct FolderIndex {
            std::string source;
            bool operator==(const FolderIndex&) const = default;
        };
        struct Clipboard {
            std::string clip;
            bool operator==(const Clipboard&) const = default;
        };
        struct FolderQuestion {
            std::string job;
            bool operator==(const FolderQuestion&) const = default;
        };
        struct ImportAudio {
            bool operator==(const ImportAudio&) const = default;
        };
        std::variant<Upload, FolderIndex, Clipboard, FolderQuestion, ServerStop, ImportAudio> value;
        bool operator==(const Stop&) const = default;
    };

    // One line of the list; rebuilt whenever it is needed, never stored.
    struct Row {
        std::string id;
        Section section = Section::mac;
        std::string symbol;
        std::string title;
        std::string subtitle;
        std::string tag;
        Category category = Category::waiting;
        bool live = false;
        std::optional<double> progress;
        bool notResponding = false;
        std::optional<Target> open;
        std::optional<Stop> stop;
        std::optional<UUID> retry;
        bool operator==(const Row&) const = default;
    };

    // One job as the activity list delivers it.
    struct ServerEntry {
        ServerJob job;
        std::optional<TimePoint> createdAt;
        std::optional<TimePoint> startedAt;
        std::optional<TimePoint> lastProgressAt;
        bool operator==(const ServerEntry&) const = default;

        // Throws JsonError when the object is unreadable: no "state", or a time member present and not text.
        static ServerEntry read(const nlohmann::json& object);
    };

    // One page of the list: the readable items in the reply's order (a bad item is skipped unreported).
    struct Page {
        std::vector<ServerEntry> entries;
        std::optional<std::string> nextCursor;
        // Throws JsonError when the reply is not an object with an "items" array.
        static Page read(const nlohmann::json& reply);
    };

    // Full internet date-time with fractions, without them, then with every ".digits" run removed.
    static std::optional<TimePoint> serverDate(const std::optional<std::string>& text);
    // "42 s ago", "3 min ago" (a time ahead of now is "0 s ago").
    static std::string age(TimePoint since, TimePoint now);
    // Whole minutes, at least 1: "1 min".
    static std::string durationText(double seconds);

    static std::string_view kindLabel(std::string_view kind) noexcept;
    static std::string_view kindSymbol(std::string_view kind) noexcept;
    static std::string_view kindNoun(std::string_view kind) noexcept;

    // The words of a status-text key with its parameters; while the table is absent, the key itself.
    static std::string words(const CopyTable* copy, std::string_view key,
                             const std::map<std::string, CopyValue>& params = {});

    // The status text of a running server job and its progress fraction; `copy` is the status-text table
    // (absent: each text is its key).
    static std::pair<std::string, std::optional<double>> workingText(std::string_view kind, const ServerJob& job,
                                                                     const ServerEntry& entry, TimePoint now,
                                                                     const CopyTable* copy);
};

}  // namespace orvan
