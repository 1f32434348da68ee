#pragma once

#include <string>
#include <variant>

#include "base/Error.h"

namespace orvan {

// The error of launcher requests that do not come from the platform's error table. The text payloads are
// complete sentences for the user, written by the code that raises the error; what() is the text the
// launcher shows (userMessage()).
class LLMError : public Error {
public:
    struct HTTP {
        int status = 0;
        std::string body;
        bool operator==(const HTTP&) const = default;
    };
    struct Decoding {
        std::string message;
        bool operator==(const Decoding&) const = default;
    };
    struct Network {
        std::string message;
        bool operator==(const Network&) const = default;
    };
    struct Unsupported {
        std::string message;
        bool operator==(const Unsupported&) const = default;
    };
    struct SignInRequired {
        bool operator==(const SignInRequired&) const = default;
    };
    using Value = std::variant<HTTP, Decoding, Network, Unsupported, SignInRequired>;

    explicit LLMError(Value value);

    static LLMError http(int status, std::string body) { return LLMError(HTTP{status, std::move(body)}); }
    static LLMError decoding(std::string message) { return LLMError(Decoding{std::move(message)}); }
    static LLMError network(std::string message) { return LLMError(Network{std::move(message)}); }
    static LLMError unsupported(std::string message) { return LLMError(Unsupported{std::move(message)}); }
    static LLMError signInRequired() { return LLMError(SignInRequired{}); }

    const Value& value() const noexcept { return value_; }

    // decoding, network and unsupported: their text unchanged; http: "Request failed (HTTP <status>).";
    // signInRequired: "Sign in with your Orvan Account to use this action.".
    std::string userMessage() const;

    bool operator==(const LLMError& other) const { return value_ == other.value_; }

private:
    Value value_;
};

}  // namespace orvan
