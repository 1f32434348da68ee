#pragma once

// DeviceTokenHolder: the device token of the signed-in Mac, held in memory for the running process so that
// requests do not read the keychain. The account object owns the one holder and is its only writer; the
// platform token broker reads it as its DeviceCredentialProvider. An actor: reads and writes are
// serialised on its strand, so a reader gets the old or the new token, never a mixture. Its state lives in a
// shared_ptr that every task holds, so a task in flight never reaches a holder that is gone.

#include <memory>
#include <optional>
#include <string>

#include "base/async/Executor.h"
#include "base/async/Strand.h"
#include "base/async/Task.h"
#include "base/async/ThreadPool.h"
#include "core/service/TokenProviders.h"

namespace orvan {

class DeviceTokenHolder final : public DeviceCredentialProvider {
public:
    // The token starts absent. `executor` is what the holder's strand runs on.
    explicit DeviceTokenHolder(Executor& executor = threadPool());
    DeviceTokenHolder(const DeviceTokenHolder&) = delete;
    DeviceTokenHolder& operator=(const DeviceTokenHolder&) = delete;

    // The held token; absent while nobody is signed in and until the account has restored it.
    Task<std::optional<std::string>> token();
    // Sets the token; absent clears it.
    Task<void> setToken(std::optional<std::string> token);

    // As the broker's credential provider: the token held at the moment of the call. Never fails.
    Task<std::optional<std::string>> deviceToken() override;

private:
    struct State {
        explicit State(Executor& executor) : strand(executor) {}
        Strand strand;
        std::optional<std::string> token;
    };
    static Task<std::optional<std::string>> read(std::shared_ptr<State> state);
    static Task<void> write(std::shared_ptr<State> state, std::optional<std::string> token);

    std::shared_ptr<State> state_;
};

}  // namespace orvan
