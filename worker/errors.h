#pragma once

// The worker's failure types. Only a ProviderError carries its code to the app; every other failure of a
// run is reported as "LOCAL_WORK_NEEDS_ATTENTION" (index refusals excepted, see index_run.h).

#include <string>
#include <utility>

#include "base/Error.h"
#include "worker/ai/provider_error.h"
#include "worker/ai/source_error.h"

namespace orvan::worker {

// The runner's own refusals: one of "INVALID_HOST_PACKET", "UNSUPPORTED_PROTOCOL", "UNSUPPORTED_WORK",
// "DISPATCH_DENIED", "OPERATION_NOT_SAVED", "ANSWER_LIMIT", "INVALID_ANSWER", or a refusal text.
class WorkerError : public Error {
public:
    explicit WorkerError(std::string code) : Error(std::move(code)) {}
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
    enum class Kind { invalid_argument, entry_too_large, not_found, damaged, database };
    JournalError(Kind kind, std::string text) : Error(std::move(text)), kind_(kind) {}
    Kind kind() const noexcept { return kind_; }

private:
    Kind kind_;
};

}  // namespace orvan::worker
