#pragma once

// Chat about a recording: asks the account backend for the chat that has the recording's transcript attached
// (made once per recording: the same idempotency key always) and hands back its id, or turns the failure into
// the recording screens' notice. Main loop only; its requests run in its own scope and end with it.

#include <functional>
#include <optional>
#include <string>

#include "base/UUID.h"
#include "base/async/Executor.h"
#include "base/async/Task.h"
#include "base/async/TaskScope.h"
#include "recordings/controller/ServiceAccess.h"

namespace orvan {

class RecordingChatOpener {
public:
    static constexpr const char* kConnect = "Connect to check your account.";
    static constexpr const char* kNothingTranscribed =
        "Nothing is transcribed yet. Chat about this opens once the first words are in.";
    static constexpr const char* kTooLong = "This transcript is too long for the models on your account.";
    static constexpr const char* kNotOpened = "Chat about this didn't open. Check your connection and try again.";

    // `notice` sets the recording screens' notice and clears its settings page. Of `access` it uses the token,
    // the backend base address and the transport.
    RecordingChatOpener(ServiceAccess access, std::function<void(std::string)> notice, Executor& main);

    // "orvan:recording-chat:" + the lower-case id.
    static std::string idempotencyKey(const UUID& recording);
    // The chat's id, or none (with the notice set) when it did not open. Never fails.
    Task<std::optional<std::string>> chatAbout(UUID recording);

private:
    Task<std::optional<std::string>> open(UUID recording);

    ServiceAccess access_;
    std::function<void(std::string)> notice_;
    TaskScope tasks_;  // last
};

}  // namespace orvan
