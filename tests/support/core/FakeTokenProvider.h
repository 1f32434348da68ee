#pragma once

// A scripted platform token provider: hands out "tok-1", "tok-2", ... (a new one after each invalidate()),
// records the validity each caller asked for, or fails with the error set by failWith().

#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "base/async/Task.h"
#include "core/service/TokenProviders.h"

namespace orvan::testing {

class FakeTokenProvider final : public PlatformTokenProvider {
public:
    Task<std::string> accessToken(double minimumValidity) override {
        asked.push_back(minimumValidity);
        if (failure) std::rethrow_exception(failure);
        co_return "tok-" + std::to_string(generation);
    }
    Task<void> invalidate() override {
        ++invalidated;
        ++generation;
        co_return;
    }

    // Every later accessToken() throws `error`.
    template <class E>
    void failWith(E error) {
        failure = std::make_exception_ptr(std::move(error));
    }
    void succeed() { failure = nullptr; }

    int generation = 1;         // the number in the next token
    int invalidated = 0;        // invalidate() calls so far
    std::vector<double> asked;  // the minimum validity of each accessToken() call, in order
    std::exception_ptr failure;
};

}  // namespace orvan::testing
