/*
 * Reads, makes and turns off a recording's public link through the service, and turns a failure
 * into a sentence for the user. The three requests follow one path: copy the access, ask it for an
 * admitted token, then call the same recording address with GET, POST or DELETE. Reading swallows
 * its failures, while the other two let them through to the caller, who can pass the exception to
 * publicLinkErrorText. Building the reader address sends nothing.
 */
#include "recordings/controller/PublicLinks.h"

#include <nlohmann/json.hpp>

#include "base/async/Attempt.h"
#include "base/async/Cancellation.h"
#include "os/http/HTTP.h"
#include "os/log/Log.h"
#include "recordings/service/ServiceError.h"

namespace orvan {

namespace {

// Built on first use, and initialised once even if several threads get here together.
const Logger& linksLog() {
    static const Logger logger("ai.tallwick.orvan", "recordings");
    return logger;
}

// The reply of turning a link off: {"revoked": a flag}, read and not used.
struct Revoked {
    bool revoked = false;
};

// nlohmann/json finds this by argument-dependent lookup, so it has to stay in the namespace of
// Revoked.
void from_json(const nlohmann::json& json, Revoked& reply) { reply.revoked = jsonRequire<bool>(json, "revoked"); }

// Both lengths are inclusive: 32 and 64 pass, 31 and 65 do not, and an empty token fails here too.
// The allowed characters leave out "/", "." and "%", so an accepted token stays a single path
// segment.
bool isReaderToken(std::string_view token) {
    if (token.size() < 32 || token.size() > 64) return false;
    for (char c : token) {
        const bool allowed =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!allowed) return false;
    }
    return true;
}

}  // namespace

Task<std::optional<MeetingPublicLink>> PublicLinks::loadPublicLink(UUID recording) const {
    // The copy lives in the coroutine's frame, so the request does not depend on this object's
    // member while it is awaited.
    ServiceAccess access = access_;
    auto token = access.admittedToken();
    if (!token || !access.service) co_return std::nullopt;
    Attempt<MeetingPublicLink> link = co_await attemptUnlessCancelled(
        access.service().assistant<MeetingPublicLink>(MeetingPublicLink::path(recording), *token, "GET"));
    // A member of a local is not moved implicitly, so without std::move the link would be copied.
    co_return std::move(link.value);
}

Task<MeetingPublicLink> PublicLinks::createPublicLink(UUID recording) const {
    ServiceAccess access = access_;
    auto token = access.admittedToken();
    // Thrown inside the coroutine, so it reaches whoever awaits the task.
    if (!token) throw ServiceError::unauthorized();
    const std::string body = MeetingPublicLinkSelection{.includeTranscript = true}.body();
    co_return co_await access.service().assistant<MeetingPublicLink>(MeetingPublicLink::path(recording), *token, "POST",
                                                                     toBytes(body));
}

Task<void> PublicLinks::turnOffPublicLink(UUID recording) const {
    ServiceAccess access = access_;
    auto token = access.admittedToken();
    if (!token) throw ServiceError::unauthorized();
    // The reply's value is dropped: returning without an exception is the success, also for
    // {"revoked": false}.
    co_await access.service().assistant<Revoked>(MeetingPublicLink::path(recording), *token, "DELETE");
}

std::optional<std::string> PublicLinks::publicLinkURL(std::string_view token) const {
    // Checked before the token becomes part of the address, so no other text can change the path.
    if (!isReaderToken(token)) return std::nullopt;
    auto address = access_.backend("v1/public/" + std::string(token));
    if (!address) return std::nullopt;
    return address->str();
}

// Rethrows the error to sort it by type in the catch clauses. `error` must hold an exception,
// since rethrowing a null pointer is undefined.
std::string PublicLinks::publicLinkErrorText(std::exception_ptr error, bool creating) {
    const std::string head = creating ? "The link couldn’t be made." : "The link couldn’t be turned off.";
    const std::string unreachable = head + " Orvan couldn’t be reached. Check the connection and try again.";
    try {
        std::rethrow_exception(error);
    } catch (const AssistantFailure& failure) {
        // Tested before the status, because this refusal may also come as a 403 and would then get
        // the sentence about owners and admins.
        if (failure.code == "public_links_disabled") return "Your workspace doesn’t allow public links.";
        if (failure.status == 403) return head + " Only the recording’s owner or a team admin can change its link.";
        if (failure.status == 404) return head + " This recording isn’t on your account yet.";
        // A code without words of its own is not shown: it goes to the log.
        linksLog().notice("public link refused: %{public}d %{public}s", failure.status, failure.code);
        return head + " Try again.";
    } catch (const ServiceError& service) {
        // Another kind, such as a rejected 418, returns nothing here and falls through to the last
        // line.
        if (service.kind() == ServiceError::Kind::unauthorized)
            return head + " Your sign-in was not accepted. Sign in again with your Orvan Account.";
        if (service.kind() == ServiceError::Kind::unavailable) return unreachable;
    } catch (const HTTPError&) {
        return unreachable;
    } catch (const OrvanAPIError& transport) {
        // The transport's own mapping of a failed transfer.
        if (transport.status() == 0) return unreachable;
    } catch (...) {}
    return head + " Try again.";
}

}  // namespace orvan
