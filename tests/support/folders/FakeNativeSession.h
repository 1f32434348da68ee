/*
 * Answers the session's questions from values the test may change at any moment, also from another
 * thread: one mutex guards the token and the device, and the generation is an atomic. A query
 * reads the value current when its body runs, so a change made between two calls shows in the
 * second.
 */
#pragma once

// A native-work session for folder-work tests: a token, a device id and a generation the test sets.

#include <atomic>
#include <mutex>
#include <optional>
#include <string>

#include "folders/native/NativeClient.h"

namespace orvan::testing {

class FakeNativeSession : public NativeSession {
public:
    void setToken(std::optional<std::string> token) {
        std::lock_guard lock(mutex_);
        token_ = std::move(token);
    }
    void setDevice(std::optional<std::string> device) {
        std::lock_guard lock(mutex_);
        device_ = std::move(device);
    }
    void setGeneration(std::uint64_t generation) { generation_ = generation; }
    std::uint64_t currentGeneration() const { return generation_; }

    Task<std::optional<std::string>> token() override {
        std::optional<std::string> token;
        {
            // The lock lives only in this inner scope, so the mutex is already free when the
            // coroutine completes and its awaiter goes on.
            std::lock_guard lock(mutex_);
            token = token_;
        }
        co_return token;
    }
    Task<std::optional<std::string>> device() override {
        std::optional<std::string> device;
        {
            std::lock_guard lock(mutex_);
            device = device_;
        }
        co_return device;
    }
    Task<std::uint64_t> generation() override { co_return generation_.load(); }

private:
    std::mutex mutex_;
    std::optional<std::string> token_ = "device-token";
    std::optional<std::string> device_ = "device-1";
    std::atomic<std::uint64_t> generation_{1};
};

}  // namespace orvan::testing
