/*
 * Turns refusals of the service into typed errors and reads the codes out of their bodies. The
 * readers are lenient: a body that is not a JSON object, or a member of the wrong type, gives an
 * empty result and no exception. Both laneCode and authorizationFailure start from code(), and
 * laneCode looks into the body a second time only for the one code that it refines.
 */
#include "recordings/service/ServiceError.h"

#include <array>

#include "base/Json.h"
#include "recordings/service/CaptureProtocol.h"

namespace orvan {

namespace {

// The body as a JSON object, or nothing (not JSON, or another top level).
std::optional<nlohmann::json> bodyObject(const Bytes& body) {
    auto parsed = tryParseJson(body);
    if (!parsed || !parsed->is_object()) return std::nullopt;
    return parsed;
}

// An absent member and one of another type look the same to the caller; nothing is converted, so a
// "code" of 5 gives none.
std::optional<std::string> textMember(const nlohmann::json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

// Only the payload that belongs to the kind is shown: rejected with 404 reads "recordings service:
// rejected (404)", while unavailable has no suffix.
std::string describe(ServiceError::Kind kind, int status, const std::string& code) {
    std::string out = "recordings service: " + std::string(toString(kind));
    if (kind == ServiceError::Kind::rejected) out += " (" + std::to_string(status) + ")";
    if (kind == ServiceError::Kind::checkpointRejected) out += " (" + code + ")";
    return out;
}

}  // namespace

namespace CaptureProtocol {

bool teamSignIn(std::string_view reason) noexcept {
    static constexpr std::array<std::string_view, 3> codes = {
        "organization_sso_required", "organization_sso_reauthentication_required", "organization_sso_unavailable"};
    for (auto code : codes)
        if (code == reason) return true;
    return false;
}

}  // namespace CaptureProtocol

// The base is initialised before the members, so describe reads `code` before it is moved into
// code_.
ServiceError::ServiceError(Kind kind, int status, std::string code)
    : Error(describe(kind, status, code)), kind_(kind), status_(status), code_(std::move(code)) {}

ServiceError ServiceError::rejected(int status) { return ServiceError(Kind::rejected, status); }

ServiceError ServiceError::checkpointRejected(std::string code) {
    // The status stays 0, and operator== compares it too, so two of these errors are equal exactly
    // when their codes are.
    return ServiceError(Kind::checkpointRejected, 0, std::move(code));
}

std::optional<std::string> ServiceError::code(const Bytes& body) {
    auto object = bodyObject(body);
    if (!object) return std::nullopt;
    auto detail = object->find("detail");
    if (detail == object->end()) return std::nullopt;
    if (detail->is_object()) return textMember(*detail, "code");
    if (detail->is_string()) return detail->get<std::string>();
    return std::nullopt;
}

std::optional<std::string> ServiceError::laneCode(const Bytes& body) {
    auto found = code(body);
    // Any other code, or none, is final; a reason in the body is then not looked at.
    if (!found || *found != "workspace_not_ready") return found;
    auto object = bodyObject(body);
    if (!object) return found;
    std::optional<std::string> reason;
    auto detail = object->find("detail");
    if (detail != object->end() && detail->is_object()) reason = textMember(*detail, "reason");
    // The second place counts only when the first has no text at all. A "detail" with the reason
    // "other" keeps "workspace_not_ready", even if "error" holds a sign-in reason. When "detail"
    // is itself the text "workspace_not_ready", the reason can come only from "error".
    if (!reason) {
        auto error = object->find("error");
        if (error != object->end() && error->is_object()) {
            auto inner = error->find("detail");
            if (inner != error->end() && inner->is_object()) reason = textMember(*inner, "reason");
        }
    }
    if (reason && CaptureProtocol::teamSignIn(*reason)) return reason;
    return found;
}

ServiceError ServiceError::authorizationFailure(const Bytes& body) {
    const auto found = code(body);
    // An empty optional equals no text, so a body without a code falls through to unauthorized.
    if (found == "native_authorization_expired") return validationRequired();
    if (found == "seat_required") return seatRequired();
    return unauthorized();
}

std::string_view toString(ServiceError::Kind kind) {
    // There is no default label, so a compiler that checks switches over enums can report a new
    // kind without a name here.
    switch (kind) {
        case ServiceError::Kind::rejected: return "rejected";
        case ServiceError::Kind::checkpointRejected: return "checkpointRejected";
        case ServiceError::Kind::unavailable: return "unavailable";
        case ServiceError::Kind::unauthorized: return "unauthorized";
        case ServiceError::Kind::validationRequired: return "validationRequired";
        case ServiceError::Kind::snapshotChanged: return "snapshotChanged";
        case ServiceError::Kind::libraryChanged: return "libraryChanged";
        case ServiceError::Kind::recordingUnavailable: return "recordingUnavailable";
        case ServiceError::Kind::insufficientCredit: return "insufficientCredit";
        case ServiceError::Kind::usageLimitReached: return "usageLimitReached";
        case ServiceError::Kind::seatRequired: return "seatRequired";
        case ServiceError::Kind::insecureEndpoint: return "insecureEndpoint";
    }
    return "unknown";
}

bool isLiveCaptureCode(std::string_view code) {
    // The array size must match the number of codes: a spare slot would hold an empty view, and an
    // empty code would then match.
    static constexpr std::array<std::string_view, 10> codes = {
        "stale_checkpoint",        "checkpoint_conflict",   "live_session_fenced",  "stale_writer",
        "durable_audio_required",  "live_writer_conflict",  "live_context_changed", "capture_budget_exceeded",
        "live_checkpoint_pending", "live_manifest_mismatch"};
    for (auto known : codes)
        if (known == code) return true;
    return false;
}

// The names with a trailing underscore are parameters here, not members. The message in the base
// is built from code_ before it is moved.
AssistantFailure::AssistantFailure(std::string code_, int status_)
    : Error("recordings service refused: " + code_ + " (" + std::to_string(status_) + ")"),
      code(std::move(code_)),
      status(status_) {}

}  // namespace orvan
