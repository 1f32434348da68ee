/*
 * Fetches the action library document over HTTP and prepares its actions for the launcher.
 * endpoint() builds the address, fetch() sends the request and decodes the reply, and
 * macOSActions() and merge() then work on plain copies of the actions without touching the
 * network. The failures that fetch() translates all leave it as LLMError, whether they come from
 * the address, the transfer, the status or the body.
 */
#include "launcher/foundation/ActionLibraryClient.h"

#include <algorithm>

#include "base/Json.h"
#include "base/URL.h"
#include "core/service/HTTPTransport.h"
#include "core/service/OrvanAPIError.h"

namespace orvan {
namespace {

std::string transferFailureSentence(const HTTPError& error) {
    switch (error.kind) {
        case HTTPError::Kind::timedOut: return "The request timed out.";
        case HTTPError::Kind::network: return "The network connection failed. Check your connection and try again.";
        case HTTPError::Kind::cancelled: return "The request was cancelled.";
        case HTTPError::Kind::notHTTP: return "The server's answer could not be read.";
    }
    // Reached only when the kind holds a value outside the listed cases; it falls back to the
    // sentence for a network failure.
    return "The network connection failed. Check your connection and try again.";
}

}  // namespace

ActionLibraryClient::ActionLibraryClient() : ActionLibraryClient(sharedTransport()) {}

ActionLibraryClient::ActionLibraryClient(std::shared_ptr<HTTPTransport> transport) : transport_(std::move(transport)) {}

Task<ActionLibraryPayload> ActionLibraryClient::fetch(std::string endpoint) const {
    // The parsed address is used only as a check; the request carries the caller's text unchanged.
    if (!URL::parse(endpoint)) throw LLMError::network("Bad endpoint URL");
    // The copy lives in the coroutine's frame and keeps the transport alive while the request is
    // suspended, even if the client goes away in the meantime.
    std::shared_ptr<HTTPTransport> transport = transport_;
    HTTPRequest request;
    request.method = "GET";
    request.url = endpoint;
    request.timeoutSeconds = kTimeoutSeconds;

    std::pair<Bytes, HTTPResponse> reply;
    // The call to send() is inside the block too, so a throw before the first suspension is
    // translated like one from the awaited task. Handlers are tried from top to bottom, so the
    // general std::exception one has to stay last.
    try {  // a catch of its own: each failure is told apart by its type
        auto sending = transport->send(std::move(request));
        reply = co_await std::move(sending);
    } catch (const LLMError&) {
        throw;
    } catch (const HTTPError& error) {
        throw LLMError::network(transferFailureSentence(error));
    } catch (const CancellationError&) {
        throw LLMError::network("The request was cancelled.");
    } catch (const std::exception&) {
        throw LLMError::network("The network connection failed. Check your connection and try again.");
    }

    const int status = reply.second.status;
    // The status is judged before the body is looked at: a 404 that carries a valid document still
    // fails. A 204 passes this line, but its empty body then fails to decode.
    if (status < 200 || status > 299) throw LLMError::http(status, "");
    try {
        co_return jsonDecode<ActionLibraryPayload>(parseJson(reply.first));
    } catch (const JsonError& error) {
        throw LLMError::decoding(std::string("The action library could not be read: ") + error.what() + ".");
    }
}

std::string ActionLibraryClient::endpoint(const OrvanEnvironment& environment, TimePoint now) {
    std::string address = environment.backend().appendingPath(kPath).str();
    // An address ending in "?v=1" would go on with "&platform=macos", one without a query with
    // "?platform=macos".
    address += address.find('?') == std::string::npos ? "?" : "&";
    // The cast drops the fraction: 1700000000.9 becomes 1700000000.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
    return address + "platform=macos&_ts=" + std::to_string(seconds);
}

std::vector<Action> ActionLibraryClient::macOSActions(const ActionLibraryPayload& payload) {
    std::vector<Action> offered;
    for (const Action& action : payload.actions) {
        // The name is compared exactly, and an action with an empty platform list is not offered.
        if (std::find(action.platforms.begin(), action.platforms.end(), "macos") != action.platforms.end())
            offered.push_back(action);
    }
    return offered;
}

// Works on a copy, so the server's list stays as it was. Actions sharing an id each get the same
// override, and an override whose id matches no action has no effect.
std::vector<Action> ActionLibraryClient::merge(const std::vector<Action>& server,
                                               const std::map<std::string, AppConfig::ActionOverride>& overrides) {
    std::vector<Action> merged = server;
    if (overrides.empty()) return merged;
    for (Action& action : merged) {
        const auto found = overrides.find(action.id);
        if (found == overrides.end()) continue;
        const AppConfig::ActionOverride& change = found->second;
        // isEnabled and outputMode are plain values and take the override's content; the other
        // three are optionals and are copied whole. Because unset fields are skipped, an override
        // can replace a value but cannot clear one.
        if (change.isEnabled) action.isEnabled = *change.isEnabled;
        if (change.assignedTabID) action.assignedTabID = change.assignedTabID;
        if (change.modelOverride) action.modelOverride = change.modelOverride;
        if (change.providerOverride) action.providerOverride = change.providerOverride;
        if (change.outputModeOverride) action.outputMode = *change.outputModeOverride;
    }
    return merged;
}

}  // namespace orvan
