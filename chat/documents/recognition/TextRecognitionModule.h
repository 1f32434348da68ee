#pragma once

// The entry point of the text recognition module (liborvan_text_recognition.so), which TextRecognizer.cpp
// loads with dlopen the first time a page is recognised. Plain C types only across the boundary: the module
// links the engine and nothing of the app.

#include <cstddef>
#include <cstdint>

extern "C" {

// One recognised line, UTF-8 without its line break, and the engine's confidence from 0 to 1.
using OrvanRecognizedLineSink = void (*)(void* context, const char* text, std::size_t length, double confidence);

// Recognises the text of an 8-bit grey picture. On success returns 1, having handed each line to `sink`; on
// failure returns 0 and writes a sentence saying why into `error` (at most errorSize bytes, NUL included).
// Blocking; called from one thread at a time.
int orvanRecognizeText(const std::uint8_t* pixels, int width, int height, int bytesPerRow, int resolution,
                       OrvanRecognizedLineSink sink, void* context, char* error, std::size_t errorSize);

using OrvanRecognizeTextFunction = decltype(&orvanRecognizeText);
}

// The name the module exports its entry point under.
inline constexpr const char* kOrvanRecognizeTextSymbol = "orvanRecognizeText";
