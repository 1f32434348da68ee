#include "launcher/foundation/LLMError.h"

namespace orvan {

LLMError::LLMError(Value value) : value_(std::move(value)) { setDescription(userMessage()); }

std::string LLMError::userMessage() const {
    struct Visitor {
        std::string operator()(const HTTP& http) const {
            return "Request failed (HTTP " + std::to_string(http.status) + ").";
        }
        std::string operator()(const Decoding& decoding) const { return decoding.message; }
        std::string operator()(const Network& network) const { return network.message; }
        std::string operator()(const Unsupported& unsupported) const { return unsupported.message; }
        std::string operator()(const SignInRequired&) const {
            return "Sign in with your Orvan Account to use this action.";
        }
    };
    return std::visit(Visitor{}, value_);
}

}  // namespace orvan
