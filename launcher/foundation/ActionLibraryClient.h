#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/async/Task.h"
#include "launcher/foundation/ActionCatalog.h"
#include "launcher/foundation/LLMError.h"
#include "launcher/foundation/LauncherAction.h"
#include "launcher/foundation/LauncherConfiguration.h"
#include "launcher/foundation/OrvanEnvironment.h"

namespace orvan {

class HTTPTransport;

// Client of the shared action library that the account backend publishes. No state, no cache: every fetch
// sends a new request; calls may run at the same time.
class ActionLibraryClient {
public:
    // The path of the library under the backend's base address.
    static constexpr const char* kPath = "api/v1/action-library";
    // The time-out of the request, in seconds.
    static constexpr double kTimeoutSeconds = 60;

    // Over the process's shared HTTP session.
    ActionLibraryClient();
    explicit ActionLibraryClient(std::shared_ptr<HTTPTransport> transport);

    // GET of `endpoint` unchanged (no headers, no body), the whole body decoded as the library document.
    // Fails with LLMError: network "Bad endpoint URL" when the text is not an absolute address (nothing is
    // sent); network with a sentence for a failed transfer (cancellation included); http with the status and
    // an empty body outside 200...299; decoding when the body is not a library document.
    Task<ActionLibraryPayload> fetch(std::string endpoint) const;

    // The actions in the same order and number, each with its override's set fields applied (isEnabled,
    // assignedTabID, modelOverride, providerOverride, outputModeOverride → outputMode); ids match exactly.
    static std::vector<Action> merge(const std::vector<Action>& server,
                                     const std::map<std::string, AppConfig::ActionOverride>& overrides);

    // The address the launcher fetches: the environment's backend joined with kPath, then "?" (or "&" when
    // the address has a query already) and "platform=macos&_ts=" with `now` in whole seconds since 1970.
    static std::string endpoint(const OrvanEnvironment& environment, TimePoint now);
    // The document's actions offered on this system: those whose platforms contain "macos".
    static std::vector<Action> macOSActions(const ActionLibraryPayload& payload);

private:
    std::shared_ptr<HTTPTransport> transport_;
};

}  // namespace orvan
