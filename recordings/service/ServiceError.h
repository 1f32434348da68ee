#pragma once

// The one error of the recordings service client: every refusal of the recordings service reaches callers as
// one of these cases. Transport failures, cancellation and decoding errors of successful replies are never
// turned into it. The readers of error bodies are shared with live delivery and the meeting feed.

#include <optional>
#include <string>
#include <string_view>

#include "base/Bytes.h"
#include "base/Error.h"

namespace orvan {

class ServiceError : public Error {
public:
    enum class Kind {
        rejected,            // status: the HTTP status (0: refused before sending)
        checkpointRejected,  // code: the live-capture code as received
        unavailable,
        unauthorized,
        validationRequired,
        snapshotChanged,
        libraryChanged,
        recordingUnavailable,
        insufficientCredit,
        usageLimitReached,
        seatRequired,
        insecureEndpoint,
    };

    static ServiceError rejected(int status);
    static ServiceError checkpointRejected(std::string code);
    static ServiceError unavailable() { return ServiceError(Kind::unavailable); }
    static ServiceError unauthorized() { return ServiceError(Kind::unauthorized); }
    static ServiceError validationRequired() { return ServiceError(Kind::validationRequired); }
    static ServiceError snapshotChanged() { return ServiceError(Kind::snapshotChanged); }
    static ServiceError libraryChanged() { return ServiceError(Kind::libraryChanged); }
    static ServiceError recordingUnavailable() { return ServiceError(Kind::recordingUnavailable); }
    static ServiceError insufficientCredit() { return ServiceError(Kind::insufficientCredit); }
    static ServiceError usageLimitReached() { return ServiceError(Kind::usageLimitReached); }
    static ServiceError seatRequired() { return ServiceError(Kind::seatRequired); }
    static ServiceError insecureEndpoint() { return ServiceError(Kind::insecureEndpoint); }

    Kind kind() const noexcept { return kind_; }
    int status() const noexcept { return status_; }             // rejected
    const std::string& code() const noexcept { return code_; }  // checkpointRejected

    // For tests and callers that match a case with its payload.
    bool operator==(const ServiceError& other) const noexcept {
        return kind_ == other.kind_ && status_ == other.status_ && code_ == other.code_;
    }

    // The service code of an error body: "detail"."code" when "detail" is an object (and nothing else then),
    // else "detail" itself when it is a text. None for a body that is not a JSON object.
    static std::optional<std::string> code(const Bytes& body);
    // The code that a live lane reports: the code, except that "workspace_not_ready" is refined by a team
    // sign-in reason found in "detail"."reason" or, when "detail" has no text reason, in
    // "error"."detail"."reason".
    static std::optional<std::string> laneCode(const Bytes& body);
    // The case of a 401 or 403 reply: validationRequired, seatRequired or unauthorized.
    static ServiceError authorizationFailure(const Bytes& body);

private:
    explicit ServiceError(Kind kind, int status = 0, std::string code = {});

    Kind kind_;
    int status_ = 0;
    std::string code_;
};

std::string_view toString(ServiceError::Kind kind);

// The ten codes of a refused live checkpoint (each with status 409).
bool isLiveCaptureCode(std::string_view code);

// The error of a refused generic call or event stream: the service's code and the HTTP status.
class AssistantFailure : public Error {
public:
    AssistantFailure(std::string code, int status);

    std::string code;
    int status = 0;

    bool operator==(const AssistantFailure& other) const noexcept {
        return code == other.code && status == other.status;
    }
};

}  // namespace orvan
