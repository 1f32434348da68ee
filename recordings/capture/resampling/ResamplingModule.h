#pragma once

// The entry point of the resampling module (liborvan_resampling.so), which Resampler.cpp loads with dlopen the
// first time a sound source needs converting: the converter library (libsoxr) is not loaded at the app's start.
// The module only adapts the library: one mono float converter, made for an input rate and the 16,000 Hz
// output at the library's default (high) quality. Plain C types only across the boundary.

#include <cstddef>

extern "C" {

struct OrvanResampler;

struct OrvanResamplingFunctions {
    int version;
    // A converter from `inputRate` to `outputRate`; null when the library refuses the rates.
    OrvanResampler* (*create)(double inputRate, double outputRate);
    // Converts `count` samples (none and null `input`: the end of the input) into at most `capacity`; writes
    // how many samples it made to `made`. 0 on success.
    int (*process)(OrvanResampler* converter, const float* input, std::size_t count, float* output,
                   std::size_t capacity, std::size_t* made);
    // A fresh start with no history.
    void (*clear)(OrvanResampler* converter);
    void (*destroy)(OrvanResampler* converter);
};

using OrvanResamplingFunctionsFunction = const OrvanResamplingFunctions* (*)();

inline constexpr const char* kOrvanResamplingFunctionsSymbol = "orvan_resampling_functions";
inline constexpr int kOrvanResamplingModuleVersion = 1;

}  // extern "C"
