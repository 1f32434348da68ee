#pragma once

// The one worker failure whose code reaches the app: a platform code, whether the call may be retried, and a
// filtered detail object that holds only short, content-free texts.

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/Error.h"

namespace orvan::worker {

class ProviderError : public Error {
public:
    // `code` that is not 1 to 80 letters, digits or underscores becomes "platform_unavailable"; `detail` keeps
    // only its allowed members whose values are texts of at most 100 characters.
    explicit ProviderError(std::string_view code = "platform_unavailable", bool retryable = false,
                           const nlohmann::json& detail = nlohmann::json::object());

    const std::string& code() const noexcept { return code_; }
    bool retryable() const noexcept { return retryable_; }
    const nlohmann::json& detail() const noexcept { return detail_; }

    // "auth_required", "session_revoked" or "invalid_token_context".
    bool is_sign_in() const;
    // The members the app receives: code, detail, retryable.
    nlohmann::json to_json() const;

private:
    std::string code_;
    bool retryable_;
    nlohmann::json detail_;
};

}  // namespace orvan::worker
