#pragma once

#include <exception>
#include <string>
#include <utility>

namespace orvan {

// Base of every error type the system throws. Errors are copyable values, thrown by value and caught by
// const reference. what() is a log-safe description: it never carries a secret.
class Error : public std::exception {
public:
    Error() = default;
    explicit Error(std::string description) : description_(std::move(description)) {}
    const char* what() const noexcept override { return description_.c_str(); }
    const std::string& description() const noexcept { return description_; }

protected:
    void setDescription(std::string description) { description_ = std::move(description); }

private:
    std::string description_;
};

// The one cancellation error: thrown where a cancelled task stops waiting or working.
class CancellationError : public Error {
public:
    CancellationError() : Error("cancelled") {}
};

}  // namespace orvan
