#pragma once

// The worker's failure types. Only a ProviderError carries its code to the app; every other failure of a
// run is reported as "LOCAL_WORK_NEEDS_ATTENTION" (index refusals excepted, see index_run.h).

#include <map>
#include <string>
#include <utility>

#include "base/Error.h"

namespace orvan::worker {

// The runner's own refusals: one of "INVALID_HOST_PACKET", "UNSUPPORTED_PROTOCOL", "UNSUPPORTED_WORK",
// "DISPATCH_DENIED", "OPERATION_NOT_SAVED", "ANSWER_LIMIT", "INVALID_ANSWER", or a refusal text.
class WorkerError : public Error {
public:
    explicit WorkerError(std::string code) : Error(std::move(code)) {}
    const std::string& code() const noexcept { return description(); }
};

// Folder and tool failures: "SOURCE_CHANGED", "SOURCE_LIMIT", "SOURCE_UNAVAILABLE", ...
class SourceError : public Error {
public:
    explicit SourceError(std::string code) : Error(std::move(code)) {}
    const std::string& code() const noexcept { return description(); }
};

// A system call that failed on the folder; errno is kept so callers can tell permission from the rest.
class SystemError : public Error {
public:
    SystemError(std::string what, int err) : Error(std::move(what)), errno_(err) {}
    int error() const noexcept { return errno_; }

private:
    int errno_;
};

// The journal's refusals of a state change; the text is the refusal ("LOCAL_STORAGE_LIMIT" for the budget).
class JournalConflict : public Error {
public:
    explicit JournalConflict(std::string text) : Error(std::move(text)) {}
};

// Invalid arguments, missing rows, undecryptable payloads and database failures of the journal.
class JournalError : public Error {
public:
    enum class Kind { invalidArgument, entryTooLarge, notFound, damaged, database };
    JournalError(Kind kind, std::string text) : Error(std::move(text)), kind_(kind) {}
    Kind kind() const noexcept { return kind_; }

private:
    Kind kind_;
};

// A platform failure whose code, detail and retryable flag reach the app unchanged.
class ProviderError : public Error {
public:
    ProviderError(std::string code, std::map<std::string, std::string> detail, bool retryable)
        : Error(code), code_(std::move(code)), detail_(std::move(detail)), retryable_(retryable) {}
    const std::string& code() const noexcept { return code_; }
    const std::map<std::string, std::string>& detail() const noexcept { return detail_; }
    bool retryable() const noexcept { return retryable_; }

private:
    std::string code_;
    std::map<std::string, std::string> detail_;
    bool retryable_;
};

}  // namespace orvan::worker
