/*
 * Builds the error from platform data while limiting what gets through: the code must look like an
 * identifier, and the detail object is rebuilt from a fixed list of members instead of being
 * copied. The description is made from the checked code_, not from the argument.
 */
#include "worker/ai/provider_error.h"

#include <array>

#include "base/Text.h"

namespace orvan::worker {

namespace {

bool valid_code(std::string_view code) {
    if (code.empty() || code.size() > 80) return false;
    for (char c : code) {
        const bool ok = text::isASCIIAlphanumeric(c) || c == '_';
        if (!ok) return false;
    }
    return true;
}

constexpr std::array<std::string_view, 6> kDetailMembers = {"usage_type", "limit_units", "needed_units",
                                                            "resets_at",  "stop_reason", "account_id"};

}  // namespace

ProviderError::ProviderError(std::string_view code, bool retryable, const nlohmann::json& detail)
    : code_(valid_code(code) ? std::string(code) : std::string("platform_unavailable")),
      retryable_(retryable),
      detail_(nlohmann::json::object()) {
    if (detail.is_object()) {
        for (std::string_view name : kDetailMembers) {
            const auto it = detail.find(std::string(name));
            // A member of the wrong type is left out without an error, so a number under
            // "resets_at" does not appear.
            if (it == detail.end() || !it->is_string()) continue;
            const auto& text = it->get_ref<const std::string&>();
            // The limit counts characters, not bytes. A longer text is dropped whole, not
            // shortened.
            if (text::scalarCount(text) <= 100) detail_[std::string(name)] = text;
        }
    }
    setDescription("platform error " + code_ + (retryable_ ? " (retryable)" : ""));
}

bool ProviderError::is_sign_in() const {
    return code_ == "auth_required" || code_ == "session_revoked" || code_ == "invalid_token_context";
}

nlohmann::json ProviderError::to_json() const {
    return {{"code", code_}, {"detail", detail_}, {"retryable", retryable_}};
}

}  // namespace orvan::worker
