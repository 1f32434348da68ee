/*
 * Runs the Tesseract engine over one grey picture and hands each non-empty text line to a
 * callback. An engine is built, loaded with its language data and torn down within the single
 * exported call, so no state passes from one page to the next. Failures and standard exceptions,
 * including one thrown by the callback, become a 0 result with a message.
 */
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <cstdio>
#include <memory>
#include <string>

#include "chat/documents/recognition/TextRecognitionModule.h"

namespace {

// Returns the failure value itself, so callers can write the message and leave in one statement.
int fail(char* error, std::size_t errorSize, const char* why) {
    if (error != nullptr && errorSize > 0) std::snprintf(error, errorSize, "%s", why);
    return 0;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int orvanRecognizeText(const std::uint8_t* pixels, int width,
                                                                         int height, int bytesPerRow, int resolution,
                                                                         OrvanRecognizedLineSink sink, void* context,
                                                                         char* error, std::size_t errorSize) {
    try {
        tesseract::TessBaseAPI api;
        api.SetVariable("debug_file", "/dev/null");  // the engine's warnings are not ours to print
        if (api.Init(nullptr, "eng", tesseract::OEM_DEFAULT) != 0)
            return fail(error, errorSize, "text recognition could not load its English language data");
        api.SetVariable("debug_file", "/dev/null");
        api.SetPageSegMode(tesseract::PSM_AUTO);
        // The 1 is bytes per pixel, for 8-bit grey; bytesPerRow lets rows carry padding.
        api.SetImage(pixels, width, height, 1, bytesPerRow);
        api.SetSourceResolution(resolution);
        if (api.Recognize(nullptr) != 0) return fail(error, errorSize, "text recognition failed on a page");

        std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
        if (it != nullptr) {
            do {
                // In a do-while loop, continue goes to the condition, so the iterator still moves
                // on to the next line.
                if (it->Empty(tesseract::RIL_TEXTLINE)) continue;
                // The engine allocates this text with new[] and leaves it to the caller to free.
                std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_TEXTLINE));
                std::string line = text != nullptr ? std::string(text.get()) : std::string();
                while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
                // The engine rates lines from 0 to 100, so 87 is passed on as 0.87.
                sink(context, line.data(), line.size(), it->Confidence(tesseract::RIL_TEXTLINE) / 100.0);
            } while (it->Next(tesseract::RIL_TEXTLINE));
        }
        api.End();
        return 1;
    } catch (const std::exception&) {
        return fail(error, errorSize, "text recognition failed on a page");
    }
}
