#include "chat/documents/TextRecognizer.h"

#include <dlfcn.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>

#include "chat/documents/recognition/TextRecognitionModule.h"

namespace orvan {
namespace {

constexpr const char* kModuleName = "liborvan_text_recognition.so";

// The module's entry point, loaded once per process; it stays loaded. Throws TextRecognitionError when the
// module cannot be found or loaded.
OrvanRecognizeTextFunction recognizeTextFunction() {
    static std::mutex mutex;
    static OrvanRecognizeTextFunction function = nullptr;
    std::lock_guard lock(mutex);
    if (function != nullptr) return function;
    // The app's own library folder beside its program folder, then the build's (tests and benchmarks run from
    // folders of their own).
    std::vector<std::filesystem::path> candidates;
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) candidates.push_back(program.parent_path().parent_path() / "lib" / kModuleName);
#ifdef ORVAN_TEXT_RECOGNITION_MODULE
    candidates.emplace_back(ORVAN_TEXT_RECOGNITION_MODULE);
#endif
    std::string why = "no copy of " + std::string(kModuleName) + " was found";
    for (const auto& candidate : candidates) {
        if (!std::filesystem::exists(candidate, error)) continue;
        void* module = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr) {
            const char* message = dlerror();
            why = message != nullptr ? message : "it could not be loaded";
            continue;
        }
        function = reinterpret_cast<OrvanRecognizeTextFunction>(dlsym(module, kOrvanRecognizeTextSymbol));
        if (function != nullptr) return function;
        why = candidate.string() + " has no text recognition entry point";
        dlclose(module);
    }
    throw TextRecognitionError("text recognition is not installed (" + why + "); reinstall the app");
}

// Recognition through the module, loaded with the first page.
class ModuleRecognizer final : public TextRecognizer {
public:
    std::vector<RecognizedLine> recognize(const PageImage& image) override {
        if (image.width <= 0 || image.height <= 0 || image.bytesPerRow < image.width ||
            image.pixels.size() < static_cast<std::size_t>(image.bytesPerRow) * static_cast<std::size_t>(image.height))
            throw TextRecognitionError("text recognition was given no picture");
        const OrvanRecognizeTextFunction recognizeText = recognizeTextFunction();
        std::vector<RecognizedLine> lines;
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
