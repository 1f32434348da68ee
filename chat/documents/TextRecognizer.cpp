/*
 * Recognises the text of a page image through a separately loaded shared library. The recogniser
 * checks the picture's geometry, fetches the library's entry point and hands over raw pixels with
 * a plain callback that gathers lines in a local vector. The entry point is one function pointer
 * kept for the whole process; a mutex guards both the load and later lookups, so concurrent first
 * calls load it once.
 */
#include "chat/documents/TextRecognizer.h"

#include <unistd.h>

#include <array>
#include <filesystem>
#include <mutex>
#include <string>

#include "chat/documents/recognition/TextRecognitionModule.h"
#include "os/paths/AppModules.h"

namespace orvan {
namespace {

constexpr const char* kRecognitionModuleName = "liborvan_text_recognition.so";

// The module's entry point, loaded once per process; it stays loaded. Throws TextRecognitionError when the
// module cannot be found or loaded.
OrvanRecognizeTextFunction recognizeTextFunction() {
    static std::mutex mutex;
    static OrvanRecognizeTextFunction function = nullptr;
    std::lock_guard lock(mutex);
    if (function != nullptr) return function;
#ifdef ORVAN_TEXT_RECOGNITION_MODULE
    constexpr std::string_view buildCopy = ORVAN_TEXT_RECOGNITION_MODULE;
#else
    constexpr std::string_view buildCopy;
#endif
    std::string why;
    const bool loaded = loadAppModule(
        kRecognitionModuleName, buildCopy, kOrvanRecognizeTextSymbol,
        [](void* found, std::string& refused) {
            function = reinterpret_cast<OrvanRecognizeTextFunction>(found);
            // Written before the outcome is known; the text is used only when loading fails, as
            // part of the exception's message.
            refused += " has no text recognition entry point";
            return function != nullptr;
        },
        why);
    if (!loaded) throw TextRecognitionError("text recognition is not installed (" + why + "); reinstall the app");
    return function;
}

// Recognition through the module, loaded with the first page.
class ModuleRecognizer final : public TextRecognizer {
public:
    std::vector<RecognizedLine> recognize(const PageImage& image) override {
        // The module gets a bare pointer, so the buffer must cover every row: 104 bytes per row
        // and 50 rows need 5,200 bytes. The product is taken in size_t, since two large ints could
        // overflow.
        if (image.width <= 0 || image.height <= 0 || image.bytesPerRow < image.width ||
            image.pixels.size() < static_cast<std::size_t>(image.bytesPerRow) * static_cast<std::size_t>(image.height))
            throw TextRecognitionError("text recognition was given no picture");
        const OrvanRecognizeTextFunction recognizeText = recognizeTextFunction();
        std::vector<RecognizedLine> lines;
        // Captures nothing, so it converts to the plain function pointer the module takes; the
        // vector travels through context instead.
        const auto sink = [](void* context, const char* text, std::size_t length, double confidence) {
            static_cast<std::vector<RecognizedLine>*>(context)->push_back({std::string(text, length), confidence});
        };
        std::array<char, 256> error{};
        if (recognizeText(image.pixels.data(), image.width, image.height, image.bytesPerRow, image.resolution, sink,
                          &lines, error.data(), error.size()) == 0) {
            throw TextRecognitionError(error[0] != '\0' ? error.data() : "text recognition failed on a page");
        }
        return lines;
    }
};

}  // namespace

std::shared_ptr<TextRecognizer> makeTextRecognizer() { return std::make_shared<ModuleRecognizer>(); }

}  // namespace orvan
