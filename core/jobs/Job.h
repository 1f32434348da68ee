#pragma once

// The records with which the job manager and its callers name and describe a long task.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/Error.h"
#include "base/Time.h"
#include "base/UUID.h"
#include "core/jobs/AccountKey.h"
#include "core/jobs/JobState.h"

namespace orvan {

void to_json(nlohmann::json& json, const AccountKey& account);
void from_json(const nlohmann::json& json, AccountKey& account);  // throws JsonError

// The library item a job works on.
struct ItemRef {
    std::string kind;  // "chat", "canvas" or "recording" (any other text is carried unchanged)
    std::string id;

    static ItemRef chat(std::string id) { return ItemRef{"chat", std::move(id)}; }
    static ItemRef canvas(std::string id) { return ItemRef{"canvas", std::move(id)}; }
    static ItemRef recording(std::string id) { return ItemRef{"recording", std::move(id)}; }

    bool operator==(const ItemRef&) const = default;
};

// "kind:id", e.g. "chat:42".
std::string toString(const ItemRef& item);

void to_json(nlohmann::json& json, const ItemRef& item);
void from_json(const nlohmann::json& json, ItemRef& item);  // throws JsonError

// Where the work of a job runs ("device", "platform", "backend"). Named JobExecutor because orvan::Executor
// is the async runtime's executor.
enum class JobExecutor { device, platform, backend };

std::string_view toString(JobExecutor executor) noexcept;
// Exact, case-sensitive: "device", "platform", "backend"; anything else gives nullopt.
std::optional<JobExecutor> parseJobExecutor(std::string_view text) noexcept;

void to_json(nlohmann::json& json, const JobExecutor& executor);
void from_json(const nlohmann::json& json, JobExecutor& executor);  // throws JsonError

// The kind texts of long tasks. A job's kind is plain text: other texts are carried unchanged.
struct JobKind {
    static constexpr std::string_view chatTurn = "chat_turn";
    static constexpr std::string_view research = "research";
    static constexpr std::string_view extraction = "attachment_extraction";
    static constexpr std::string_view chatAttach = "chat_attach";
    static constexpr std::string_view quickAction = "quick_action";
    static constexpr std::string_view insert = "insert";
    static constexpr std::string_view canvasRun = "canvas_run";
    static constexpr std::string_view folderQuestion = "folder_question";
    static constexpr std::string_view folderIndex = "folder_index";
    static constexpr std::string_view capture = "recording_capture";
    static constexpr std::string_view delivery = "recording_delivery";
    static constexpr std::string_view serverRecording = "recording_server";
    static constexpr std::string_view importAudio = "import_audio";
    static constexpr std::string_view clipboardSync = "clipboard_sync";
    static constexpr std::string_view timeSavedSync = "time_saved_sync";
    static constexpr std::string_view accountStream = "account_stream";
};

// The server-side identifiers a job has collected.
struct JobRemote {
    std::optional<std::string> operationID;  // "operationID"
    std::optional<std::string> sessionID;    // "sessionID"
    std::optional<std::string> recordingID;  // "recordingID"
    std::optional<std::string> runID;        // "runID"
    std::optional<std::int64_t> cursor;      // "cursor"
    std::vector<std::string> serverJobIDs;   // "serverJobIDs" (always written, required when read)
    std::optional<std::string> subjectID;    // "subjectID"

    bool operator==(const JobRemote&) const = default;
};

void to_json(nlohmann::json& json, const JobRemote& remote);
void from_json(const nlohmann::json& json, JobRemote& remote);  // throws JsonError

// One registered task. The job manager holds the authoritative copy; `endedAt` is present exactly when
// `state` is terminal. No JSON form.
struct Job {
    UUID id;
    std::string kind;
    std::optional<ItemRef> item;
    JobExecutor executor = JobExecutor::device;
    AccountKey account;
    std::int64_t epoch = 0;
    JobState state;
    TimePoint startedAt;
    TimePoint updatedAt;
    JobRemote remote;
    std::optional<TimePoint> endedAt;

    bool operator==(const Job&) const = default;
};

// The job manager's errors.
class JobError : public Error {
public:
    enum class Code {
        staleEpoch,   // the caller's epoch is not the current one, or a waiting claim was cut off by the epoch's end
        notSignedIn,  // a job is registered while no account is signed in
        unknownJob,   // the id is not registered, or a budget is claimed for a job that has ended
        ended,        // a waiting claim was cut off because its job reached a terminal phase
    };

    explicit JobError(Code code);
    static JobError staleEpoch() { return JobError(Code::staleEpoch); }
    static JobError notSignedIn() { return JobError(Code::notSignedIn); }
    static JobError unknownJob() { return JobError(Code::unknownJob); }
    static JobError ended() { return JobError(Code::ended); }

    Code code() const noexcept { return code_; }
    bool operator==(const JobError& other) const noexcept { return code_ == other.code_; }

private:
    Code code_;
};

std::string_view toString(JobError::Code code) noexcept;

// One change notice of the job manager.
struct JobEvent {
    struct Changed {
        Job job;
        bool operator==(const Changed&) const = default;
    };
    struct Removed {
        UUID id;
        bool operator==(const Removed&) const = default;
    };
    struct EpochChanged {
        std::int64_t epoch = 0;
        bool operator==(const EpochChanged&) const = default;
    };

    std::variant<Changed, Removed, EpochChanged> value;

    static JobEvent changed(Job job) { return JobEvent{Changed{std::move(job)}}; }
    static JobEvent removed(UUID id) { return JobEvent{Removed{id}}; }
    static JobEvent epochChanged(std::int64_t epoch) { return JobEvent{EpochChanged{epoch}}; }

    const Job* changedJob() const noexcept {
        auto* c = std::get_if<Changed>(&value);
        return c ? &c->job : nullptr;
    }
    const UUID* removedID() const noexcept {
        auto* r = std::get_if<Removed>(&value);
        return r ? &r->id : nullptr;
    }
    std::optional<std::int64_t> newEpoch() const noexcept {
        auto* e = std::get_if<EpochChanged>(&value);
        return e ? std::optional<std::int64_t>(e->epoch) : std::nullopt;
    }

    bool operator==(const JobEvent&) const = default;
};

}  // namespace orvan

template <>
struct std::hash<orvan::AccountKey> {
    std::size_t operator()(const orvan::AccountKey& key) const noexcept;
};

template <>
struct std::hash<orvan::ItemRef> {
    std::size_t operator()(const orvan::ItemRef& item) const noexcept;
};
