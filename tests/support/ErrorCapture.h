#pragma once

// Runs a call that must fail with an error of type E and returns that error. Any other outcome records a
// test failure and returns fallback.

#include <exception>
#include <utility>

#include <gtest/gtest.h>

namespace orvan::testing {

template <class E, class F>
E errorOf(F&& call, E fallback) {
    try {
        std::forward<F>(call)();
    } catch (const E& error) {
        return error;
    } catch (const std::exception& other) {
        ADD_FAILURE() << "another error was thrown: " << other.what();
        return fallback;
    }
    ADD_FAILURE() << "nothing was thrown";
    return fallback;
}

}  // namespace orvan::testing
